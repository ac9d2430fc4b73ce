"""The build step of setup.py: one run of the project's CMake for the
interpreter that runs setup.py, which builds the two extension modules (and
the simulated SDK, unless the builder turns it off) and installs the package
tree into setuptools' build folder, from where the wheel or the install
takes it."""

import os
import shutil
import subprocess
import sys

from setuptools import Extension
from setuptools.command.build_ext import build_ext

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIMULATOR_VARIABLE = "QZ_BUILD_SIMULATOR"
PACKAGE_ROOT = "orvane"


class CMakeExtension(Extension):
    """An extension module that the project's CMake build makes."""

    def __init__(self, name):
        Extension.__init__(self, name, sources=[])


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


class CMakeBuild(build_ext):
    """build_ext through CMake: both modules in one CMake build."""

    def run(self):
        build_lib = os.path.abspath(self.build_lib)
        tree = os.path.join(build_lib, PACKAGE_ROOT)
        # A tree left by an earlier build (with the simulator, say) would
        # otherwise go into the wheel too.
        shutil.rmtree(tree, ignore_errors=True)
        if not shutil.which("cmake"):
            raise SystemExit("building %s needs CMake 3.18 or newer on PATH" % self.distribution.get_name())
        build_dir = os.path.join(os.path.abspath(self.build_temp), "cmake")
        # Ninja when it is there, for a new build folder only: CMake refuses
        # to change the generator of an existing one.
        fresh = not os.path.exists(os.path.join(build_dir, "CMakeCache.txt"))
        ninja = fresh and shutil.which("ninja") and "CMAKE_GENERATOR" not in os.environ
        probe = "probe"
        commands = cmake_commands(
            sys.platform, build_dir, build_lib, sys.executable, simulator_wanted(os.environ),
            self.get_ext_filename(probe)[len(probe):], generator="Ninja" if ninja else None, jobs=os.cpu_count())
        for argv in commands:
            print(" ".join(argv))
            sys.stdout.flush()
            subprocess.check_call(argv)
        files = [os.path.join(top, name) for top, _, names in os.walk(tree) for name in names]
        for ext in self.extensions:
            made = module_file(files, ext.name.rsplit(".", 1)[-1])
            expected = os.path.abspath(self.get_ext_fullpath(ext.name))
            if made != expected:
                os.replace(made, expected)
                files[files.index(made)] = expected
        # As setuptools names them: below build_lib as it is given.
        self._installed = sorted(os.path.join(self.build_lib, os.path.relpath(f, build_lib)) for f in files)

    def get_outputs(self):
        # Every file of the tree, so that `setup.py install --record` (the
        # way pip 9 and 18 install) records what pip uninstall removes.
        return getattr(self, "_installed", None) or build_ext.get_outputs(self)
