"""A malformed fleet file: the start that would load it fails with
IPC_EC_GENERAL after exactly one line on standard error, which names the file
and the field and never shows a value."""

import json
import os

import pytest

SECRET = "pw-must-not-show"


def _devices(mod):
    with open(os.path.join(mod.__DLL_DIR__, "fleet.json")) as f:
        data = json.load(f)
    for device in data["devices"]:
        device["password"] = SECRET
    return data


def _set(path, value):
    def change(data):
        target = data
        for step in path[:-1]:
            target = target[step]
        target[path[-1]] = value
    return change


def _drop(path):
    def change(data):
        del data["devices"][0][path]
    return change


# (label, change to the parsed file or None, change to its text, expected part of the line)
CASES = [
    ("number out of range", None, lambda t: t.replace('"port": 80', '"port": 1e400', 1),
     "devices[0].port: is a number out of range"),
    ("nested too deep", None, lambda t: t.replace('"port": 80', '"port": ' + "[" * 70 + "]" * 70, 1),
     "devices[0].port...(57 more)...[0][0][0][0]: is nested deeper than 64 levels (at line"),
    ("key with a newline", _set(["devices", 0, "col\nour"], "red"), None,
     "devices[0].col\\x0aour: is not a field of the format"),
    ("key with a line separator", _set(["devices", 1, u"a\u2028b"], 1), None,
     "devices[1].a\\xe2\\x80\\xa8b: is not a field of the format"),
    ("port out of range", _set(["devices", 0, "port"], 70000), None,
     "devices[0].port: must be a whole number from 1 to 65535"),
    ("password not text", _set(["devices", 0, "password"], 1234), None, "devices[0].password: must be a string"),
    ("field missing", _drop("user"), None, "devices[0].user: is missing"),
    ("syntax error next to a password", None, lambda t: t.replace('"%s",' % SECRET, '"%s"' % SECRET, 1),
     "not valid JSON (syntax error at line"),
]


@pytest.mark.parametrize("label,change,edit,expected", CASES, ids=[c[0] for c in CASES])
def test_malformed_file_fails_the_start_with_one_line(Q, mod, sim, tmp_path, monkeypatch, capfd, label, change,
                                                      edit, expected):
    data = _devices(mod)
    if change:
        change(data)
    text = json.dumps(data, indent=1, separators=(",", ": "))
    if edit:
        edited = edit(text)
        assert edited != text, "the case must change the file"
        text = edited
    path = tmp_path / "fleet.json"
    path.write_text(text, encoding="utf-8")
    monkeypatch.setenv("QZSIM_FLEET", str(path))
    capfd.readouterr()
    assert Q.SDKAppReqStart() == Q.IPC_EC_GENERAL
    err = capfd.readouterr().err
    assert err.count("\n") == 1 and err.endswith("\n"), err
    assert str(path) in err and expected in err, err
    assert SECRET not in err and "1e400" not in err, err
    assert sim.threads() == 0, "a failed start starts nothing"
