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

from build_support.cmake_commands import PACKAGE_ROOT, cmake_commands, module_file, simulator_wanted


class CMakeExtension(Extension):
    """An extension module that the project's CMake build makes."""

    def __init__(self, name):
        Extension.__init__(self, name, sources=[])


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
