"""Builds and installs the package orvane (orvane.sdk.QZOpenNative,
orvane.sdk.NetcamProxy, the stubs and, unless QZ_BUILD_SIMULATOR=0, the
simulated SDK in orvane/dll) for the interpreter that runs it, through the
project's CMake build. `pip install .` and `pip wheel .` run it; pip 9 runs
it directly, without reading pyproject.toml."""

import os
import sys

from setuptools import setup

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from build_support.cmake_build import CMakeBuild, CMakeExtension  # noqa: E402
from build_support.cmake_commands import project_version  # noqa: E402

setup(
    name="orvane-sdk",
    version=project_version(),
    description="Python access to the QZOpenSDK_C camera SDK, with a simulated SDK",
    python_requires=">=3.6",
    packages=[],  # the CMake build installs the whole tree (and no discovery)
    ext_modules=[CMakeExtension("orvane.sdk.QZOpenNative"), CMakeExtension("orvane.sdk.NetcamProxy")],
    cmdclass={"build_ext": CMakeBuild},
    # Apart from the CMake build folder `build/` of the project's commands.
    options={"build": {"build_base": "build-pip"}},
    zip_safe=False,
)
