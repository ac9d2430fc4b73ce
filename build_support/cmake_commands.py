"""The command lines of setup.py's build step and the choices behind them,
kept apart from setuptools so that they can be checked where setuptools is
not installed (the Windows interpreter of the tests)."""

import os
import re

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIMULATOR_VARIABLE = "QZ_BUILD_SIMULATOR"
PACKAGE_ROOT = "orvane"
VERSION_FILE = os.path.join("python", "orvane", "sdk", "__init__.py")


def project_version():
    """The project's version, from the one place it is written (the line
    `__version__ = "X.Y.Z"` of orvane/sdk/__init__.py)."""
    with open(os.path.join(SOURCE_DIR, VERSION_FILE), encoding="utf-8") as f:
        found = re.search(r'^__version__ = "([^"]+)"', f.read(), re.M)
    if not found:
        raise SystemExit("no __version__ line in %s" % VERSION_FILE)
    return found.group(1)


def simulator_wanted(environ):
    """Whether the build ships the simulated SDK: the environment variable
    QZ_BUILD_SIMULATOR, 1 (the default) or 0. pip 9 and 18 pass no build
    settings, so the switch is the environment."""
    value = environ.get(SIMULATOR_VARIABLE, "").strip() or "1"
    if value not in ("0", "1"):
        raise SystemExit("%s must be 0 or 1, not %r" % (SIMULATOR_VARIABLE, value))
    return value == "1"


def cmake_commands(platform, build_dir, prefix, python, simulator, suffix, generator=None, jobs=None):
    """The command lines that configure, build and install the package tree
    into `prefix`: on Windows with CMake's default generator there, Visual
    Studio, for x64 and the Release configuration; elsewhere a Release
    build with `generator` (None: CMake's default)."""
    configure = ["cmake", "-S", SOURCE_DIR, "-B", build_dir,
                 "-DPython3_EXECUTABLE=%s" % python,
                 "-DQZ_BUILD_TESTS=OFF",
                 "-DQZ_BUILD_SIMULATOR=%s" % ("ON" if simulator else "OFF"),
                 "-DQZ_EXTENSION_SUFFIX=%s" % suffix]
    build = ["cmake", "--build", build_dir]
    install = ["cmake", "--install", build_dir, "--prefix", prefix]
    if platform == "win32":
        configure += ["-A", "x64"]
        build += ["--config", "Release"]
        install += ["--config", "Release"]
    else:
        if generator:
            configure += ["-G", generator]
        configure += ["-DCMAKE_BUILD_TYPE=Release"]
    if jobs:
        build += ["--parallel", str(jobs)]
    return [configure, build, install]


def module_file(files, module):
    """The one file among `files` that CMake made for the extension module
    `module` (a name such as QZOpenNative): QZOpenNative.<suffix>, whatever
    the suffix (the type stub aside)."""
    made = [f for f in files
            if os.path.basename(f).startswith(module + ".") and not f.endswith(".pyi")]
    if len(made) != 1:
        raise SystemExit("the CMake build installed %s for %s" % (made or "no file", module))
    return made[0]
