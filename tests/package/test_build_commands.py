"""setup.py's build step: the CMake command lines for each platform, the
simulator switch, and which built file is whose module."""

import os
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, ROOT)
from build_support.cmake_commands import SOURCE_DIR, cmake_commands, module_file, simulator_wanted  # noqa: E402


def test_windows_commands_drive_visual_studio_for_x64_release():
    python = r"C:\Python36\python.exe"
    configure, build, install = cmake_commands(
        "win32", r"C:\b\cmake", r"C:\b\lib", python, True, ".cp36-win_amd64.pyd", generator="Ninja", jobs=4)
    assert configure == ["cmake", "-S", SOURCE_DIR, "-B", r"C:\b\cmake", "-DPython3_EXECUTABLE=" + python,
                         "-DQZ_BUILD_TESTS=OFF", "-DQZ_BUILD_SIMULATOR=ON",
                         "-DQZ_EXTENSION_SUFFIX=.cp36-win_amd64.pyd", "-A", "x64"]
    assert build == ["cmake", "--build", r"C:\b\cmake", "--config", "Release", "--parallel", "4"]
    assert install == ["cmake", "--install", r"C:\b\cmake", "--prefix", r"C:\b\lib", "--config", "Release"]


@pytest.mark.parametrize("generator, simulator, expected_tail", [
    ("Ninja", False, ["-DQZ_BUILD_SIMULATOR=OFF", "-DQZ_EXTENSION_SUFFIX=.so", "-G", "Ninja",
                      "-DCMAKE_BUILD_TYPE=Release"]),
    (None, True, ["-DQZ_BUILD_SIMULATOR=ON", "-DQZ_EXTENSION_SUFFIX=.so", "-DCMAKE_BUILD_TYPE=Release"]),
])
def test_linux_commands_build_release(generator, simulator, expected_tail):
    configure, build, install = cmake_commands("linux", "/b/cmake", "/b/lib", "/usr/bin/python3", simulator,
                                               ".so", generator=generator)
    assert configure[:6] == ["cmake", "-S", SOURCE_DIR, "-B", "/b/cmake", "-DPython3_EXECUTABLE=/usr/bin/python3"]
    assert configure[7:] == expected_tail
    assert build == ["cmake", "--build", "/b/cmake"]
    assert install == ["cmake", "--install", "/b/cmake", "--prefix", "/b/lib"]


@pytest.mark.parametrize("environ, wanted", [
    ({}, True), ({"QZ_BUILD_SIMULATOR": ""}, True), ({"QZ_BUILD_SIMULATOR": "1"}, True),
    ({"QZ_BUILD_SIMULATOR": " 0 "}, False),
])
def test_simulator_switch(environ, wanted):
    assert simulator_wanted(environ) is wanted


@pytest.mark.parametrize("value", ["OFF", "no", "2"])
def test_simulator_switch_refuses_other_values(value):
    with pytest.raises(SystemExit, match="QZ_BUILD_SIMULATOR must be 0 or 1, not '%s'" % value):
        simulator_wanted({"QZ_BUILD_SIMULATOR": value})


def test_module_file_is_the_one_built_file_of_the_module():
    files = ["/l/orvane/sdk/QZOpenNative.pyi", "/l/orvane/sdk/QZOpenNative.pyd",
             "/l/orvane/sdk/NetcamProxy.pyd", "/l/orvane/sdk/QZOpenNativeX.pyd"]
    assert module_file(files, "QZOpenNative") == "/l/orvane/sdk/QZOpenNative.pyd"
    with pytest.raises(SystemExit, match="no file for IPCDevice"):
        module_file(files, "IPCDevice")
