"""The package of the extension modules QZOpenNative and NetcamProxy.

An interpreter finds an extension module only under a file name with one of
its own suffixes (importlib.machinery.EXTENSION_SUFFIXES), so modules built
for another interpreter would end in a bare "No module named". The check
below says instead which interpreter they were built for and how to build
them for this one."""

# The project's version: the one place it is written (setup.py, the wheels'
# metadata and the package checks read it from here).
__version__ = "1.0.0"


def _check_modules_are_for_this_interpreter():
    import importlib.machinery
    import os
    import re
    import sys

    here = os.path.dirname(os.path.abspath(__file__))
    try:
        names = set(os.listdir(here))
    except OSError:
        return
    for module in ("QZOpenNative", "NetcamProxy"):
        built = sorted(n for n in names if n.startswith(module + ".") and not n.endswith((".py", ".pyi", ".pyc")))
        if not built or any(module + suffix in names for suffix in importlib.machinery.EXTENSION_SUFFIXES):
            continue
        tag = re.search(r"\.(?:cpython-|cp)(\d)(\d+)", built[0])
        made_for = "CPython %s.%s" % tag.groups() if tag else "another interpreter"
        found = "orvane.sdk was built for %s (%s), not for this interpreter, CPython %s at %s, which loads %s: " % (
            made_for, built[0], sys.version.split()[0], sys.executable,
            module + importlib.machinery.EXTENSION_SUFFIXES[0])
        raise ImportError(found + _how_to_install(here))


def _how_to_install(here):
    """What gives this interpreter modules of its own: in a build folder's
    staged tree a build for it, elsewhere (an installed package) its own
    wheel or a build from the sdist, into a virtual environment where the
    interpreter is the system's own and refuses pip's installs."""
    import os
    import sys
    import sysconfig

    python = sys.executable
    if os.path.isfile(os.path.join(here, os.pardir, os.pardir, os.pardir, "CMakeCache.txt")):
        return ("build it for this one with `QZ_PYTHON=%s bash scripts/demo.sh` in the source tree, "
                "or install it into this one with `%s -m pip install <source tree>`" % (python, python))
    managed = sys.prefix == getattr(sys, "base_prefix", sys.prefix) and os.path.isfile(
        os.path.join(sysconfig.get_paths()["stdlib"], "EXTERNALLY-MANAGED"))
    where = ""
    if managed:
        where = ("into a virtual environment (this interpreter is the system's: make one with "
                 "`%s -m venv ENV` and use ENV's python) " % python)
        python = "ENV/bin/python"
    return ("install the package made for this interpreter %swith `%s -m pip install orvane-sdk` "
            "(the wheel whose tag names this version, or the sdist, which builds the modules)" % (where, python))


_check_modules_are_for_this_interpreter()
del _check_modules_are_for_this_interpreter, _how_to_install
