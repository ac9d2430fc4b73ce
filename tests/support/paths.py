"""Where the suite finds what it tests.

The package is the staged tree of a build folder (QZ_STAGE_DIR, by default
build/python); or, with QZ_PACKAGE=installed, the one the interpreter imports
as it is (installed from the wheels), which must not come from the source
tree. tests/conftest.py puts STAGE and TESTS on sys.path."""

import os
import sys

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROOT = os.path.dirname(TESTS)
INSTALLED = os.environ.get("QZ_PACKAGE", "staged") == "installed"


def _installed_package_root():
    """The folder holding the package orvane that the interpreter imports."""
    import importlib.util
    spec = importlib.util.find_spec("orvane")
    if spec is None or not spec.submodule_search_locations:
        raise RuntimeError("QZ_PACKAGE=installed, but %s imports no package orvane" % sys.executable)
    root = os.path.dirname(os.path.abspath(list(spec.submodule_search_locations)[0]))
    if os.path.normcase(root + os.sep).startswith(os.path.normcase(ROOT + os.sep)):
        raise RuntimeError("QZ_PACKAGE=installed, but orvane comes from the source tree (%s)" % root)
    return root


if INSTALLED:
    STAGE = _installed_package_root()  # the folder that holds orvane/, as for a staged tree
else:
    STAGE = os.path.abspath(os.environ.get("QZ_STAGE_DIR", os.path.join(ROOT, "build", "python")))
    if not os.path.isdir(os.path.join(STAGE, "orvane", "sdk")):
        raise RuntimeError("no staged package in %s: build the project first (see README)" % STAGE)
