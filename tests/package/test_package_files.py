"""What the package files do at import, and what stops a build."""

import importlib.machinery
import os
import runpy
import shutil
import subprocess
import sys

import pytest

from support.paths import ROOT

sys.path.insert(0, ROOT)
from build_support.cmake_commands import project_version  # noqa: E402

INIT = os.path.join(ROOT, "python", "orvane", "sdk", "__init__.py")
OWN_SUFFIX = importlib.machinery.EXTENSION_SUFFIXES[0]


def import_package_with(folder, files):
    """Runs the package's __init__.py in a folder that holds `files`."""
    folder.mkdir(parents=True, exist_ok=True)
    for name in files:
        (folder / name).write_bytes(b"")
    shutil.copy(INIT, str(folder / "__init__.py"))
    runpy.run_path(str(folder / "__init__.py"))


def staged_tree(tmp_path):
    """orvane/sdk of a build folder's staged tree, <build>/python/orvane/sdk."""
    (tmp_path / "CMakeCache.txt").write_text("")
    return tmp_path / "python" / "orvane" / "sdk"


@pytest.mark.parametrize("built, made_for", [
    ("QZOpenNative.cpython-399-x86_64-linux-gnu.so", "CPython 3.99"),
    ("QZOpenNative.cp39-win_amd64.pyd", "CPython 3.9"),
    ("QZOpenNative.weird", "another interpreter"),
])
@pytest.mark.parametrize("layout, hint, not_hint", [
    # in a build folder: build for this interpreter
    (staged_tree, ["QZ_PYTHON=", "bash scripts/demo.sh", "-m pip install <source tree>"], "orvane-sdk"),
    # installed: no source tree to point at, but the package to install
    (lambda tmp_path: tmp_path / "site-packages" / "orvane" / "sdk", ["-m pip install orvane-sdk", "sdist"],
     "scripts/"),
])
def test_modules_built_for_another_interpreter_explain_themselves(tmp_path, built, made_for, layout, hint, not_hint):
    with pytest.raises(ImportError) as raised:
        import_package_with(layout(tmp_path), [built, "QZOpenNative.pyi"])
    message = str(raised.value)
    assert "\n" not in message
    assert message.startswith("orvane.sdk was built for %s (%s), not for this interpreter" % (made_for, built))
    assert "which loads QZOpenNative%s" % OWN_SUFFIX in message
    assert all(h in message for h in hint) and not_hint not in message, message


@pytest.mark.parametrize("files", [
    ["QZOpenNative" + OWN_SUFFIX, "NetcamProxy" + OWN_SUFFIX, "QZOpenNative.cpython-399-x86_64-linux-gnu.so"],
    ["QZOpenNative.pyi", "NetcamProxy.pyi", "IPCDevice.py"],  # nothing built: the usual import error follows
])
def test_modules_for_this_interpreter_or_none_import_quietly(tmp_path, files):
    import_package_with(tmp_path, files)


@pytest.mark.skipif(shutil.which("cmake") is None, reason="needs CMake on PATH, which the Windows run under wine has not")
def test_missing_simulator_dependency_names_the_switch(tmp_path):
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    out = subprocess.run(["cmake", "-S", ROOT, "-B", str(tmp_path), "-DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON",
                          "-DQZ_BUILD_TESTS=OFF"], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         universal_newlines=True, timeout=120)
    assert out.returncode != 0
    assert "the simulated SDK needs JPEG, which CMake did not find" in out.stdout
    assert "QZ_BUILD_SIMULATOR=0" in out.stdout


def test_the_package_has_the_projects_version():
    import orvane.sdk
    assert orvane.sdk.__version__ == project_version()


KIT = os.environ.get("QZ_WINDOWS_KIT", os.path.join(ROOT, os.pardir, "shared", "windows"))
CROSS = ["-DCMAKE_TOOLCHAIN_FILE=%s" % os.path.join(ROOT, "cmake", "toolchains", "mingw-w64-x86_64.cmake"),
         "-DQZ_WINDOWS_PYTHON=%s" % os.path.join(KIT, "python36")]


@pytest.mark.skipif(shutil.which("cmake") is None, reason="needs CMake on PATH, which the Windows run under wine has not")
@pytest.mark.parametrize("options, suffix, headers", [
    ([], ".cpython-39-x86_64-linux-gnu.so", "CPython %d.%d" % sys.version_info[:2]),
    (CROSS, ".cp37-win_amd64.pyd", "CPython 3.6"),
    (CROSS, ".cp36-win32.pyd", "CPython 3.6"),
])
def test_modules_named_for_another_interpreter_stop_the_build(tmp_path, options, suffix, headers):
    if options and not (shutil.which("x86_64-w64-mingw32-g++-posix") and os.path.isdir(os.path.join(KIT, "python36"))):
        pytest.skip("needs mingw-w64 and the Windows CPython kit")
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    out = subprocess.run(["cmake", "-S", ROOT, "-B", str(tmp_path), "-DQZ_BUILD_TESTS=OFF", "-DQZ_BUILD_SIMULATOR=OFF",
                          "-DPython3_EXECUTABLE=%s" % sys.executable, "-DQZ_EXTENSION_SUFFIX=%s" % suffix] + options,
                         env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True, timeout=120)
    assert out.returncode != 0
    assert "The extension modules' suffix %s is not that of %s" % (suffix, headers) in " ".join(out.stdout.split())
