"""simulated_fleet(): the simulator's own fleet, as the layer reports it."""

import json

import pytest

from support.children import run_python

from orvane.sdk.client import DeviceType, Session, simulated_fleet


def test_entries_are_what_the_devices_report(sim):
    fleet = simulated_fleet()
    assert len(fleet) == 4
    with Session() as session:
        for entry in fleet:
            with session.device(entry.address, entry.port) as device:
                device.login(entry.user, entry.password).result(10)
                device.connect().result(10)
                info = device.info
                assert (info.alias, info.model, info.type, info.video_port) == (
                    entry.alias, entry.model, entry.type, entry.video_port)
                assert (info.software_version, info.hardware_version) == (
                    entry.software_version, entry.hardware_version)
                assert tuple(info.capabilities().names()) == entry.capabilities
                assert [tuple(info.capabilities(c).names()) for c in range(len(entry.channels))] == list(
                    entry.channels)
                assert str(device) == entry.endpoint
    assert {e.type for e in fleet} == {DeviceType.IPC, DeviceType.NVR}


def test_credentials_stay_out_of_repr_and_str_and_errors(tmp_path, monkeypatch):
    device = {"address": "2001:db8::99", "port": 8081, "user": "someone", "password": "pass-4711", "type": "ipc",
              "alias": "Lab", "model": "M", "software_version": "1", "hardware_version": "2", "video_port": 554,
              "capabilities": {"motor": False, "ptz": False, "calibrate": True, "lens_mask": False,
                               "manual_alarm": False}}
    path = tmp_path / "fleet.json"
    path.write_text(json.dumps({"devices": [device]}))
    monkeypatch.setenv("QZSIM_FLEET", str(path))
    entry, = simulated_fleet()
    assert (entry.endpoint, entry.capabilities, entry.password) == ("[2001:db8::99]:8081", ("calibration",),
                                                                    "pass-4711")
    for text in (repr(entry), str(entry), repr([entry])):
        assert "[2001:db8::99]:8081" in text and "pass-4711" not in text and "someone" not in text
    del device["alias"]
    path.write_text(json.dumps({"devices": [device]}))
    with pytest.raises(ValueError, match="is not a fleet file") as raised:
        simulated_fleet()
    assert "pass-4711" not in str(raised.value)


def test_without_a_simulator_it_says_so(package_copy, tmp_path):
    (package_copy / "orvane" / "dll" / "fleet.json").unlink()
    code = """
        from orvane.sdk.client import simulated_fleet
        try:
            simulated_fleet()
        except FileNotFoundError as e:
            print(e)
    """
    out = run_python(code, env={"PYTHONPATH": str(package_copy), "QZSIM_FLEET": None})
    assert "no simulated SDK is installed" in out.stdout, out.stderr
    out = run_python(code, env={"PYTHONPATH": str(package_copy), "QZSIM_FLEET": str(tmp_path / "none.json")})
    assert "the fleet file is missing" in out.stdout and "none.json" in out.stdout, out.stderr
