"""Module start-up: what importing the binding does, once per process."""

import ctypes
import json
import os
import sys
import textwrap

import pytest

from support.children import exec_on_another_module, run_python

WINDOWS = sys.platform == "win32"
# The library's file name and the search-path variable, as the binding uses them.
LIBRARY = "QZOpenSDK_C.dll" if WINDOWS else "libQZOpenSDK_C.so"
PATH_VARIABLE = "path" if WINDOWS else "PATH"


def test_module_namespace_in_order(mod):
    names = list(vars(mod))
    body = names[names.index("__builtins__") + 1:]
    ctypes_names = [n for n in vars(ctypes) if not n.startswith("_")]
    prototypes = ["_SDKReqCallback"] + ["_SDKPlayer%sCallback" % e for e in (
        "PlayStart", "PlayStop", "PlayPaused", "PlayTime", "Snapshot", "RecordStart",
        "RecordStop", "RecordDuration", "ChangeQuality", "ReceiveData")]
    aliases = [p[1:] for p in prototypes]
    assert body == (["os"] + ctypes_names + ["Callable", "Any", "__DLL_DIR__", "__DLL_PATH__",
                                             "SDKIPCReqResponse"] + prototypes
                    + ["_SDKPlayerCallbackContext"] + aliases
                    + ["SDKPlayerCallbackContext", "QZOpenNative", "__test__"])
    import typing
    assert mod.os is os and mod.Callable is typing.Callable and mod.Any is typing.Any
    assert mod.cdll is ctypes.cdll and mod.Structure is ctypes.Structure
    assert mod.__doc__ is None and mod.__test__ == {}
    assert mod.__builtins__ is sys.modules["builtins"]
    assert mod.__name__ == "orvane.sdk.QZOpenNative"


def test_library_location_and_object(mod, Q):
    here = os.path.dirname(os.path.abspath(mod.__file__))
    assert mod.__DLL_DIR__ == os.path.join(os.path.dirname(here), "dll")
    assert not mod.__DLL_DIR__.endswith(os.sep)
    assert mod.__DLL_PATH__ == os.path.join(mod.__DLL_DIR__, LIBRARY)
    lib = Q._QZOpenNative__lib
    assert isinstance(lib, ctypes.CDLL) and lib._name == mod.__DLL_PATH__


def test_class_shape(Q):
    assert type(Q) is type and Q.__bases__ == (object,)
    assert Q.__doc__ is None and Q.__module__ == "sdk.QZOpenNative" and Q.__qualname__ == "QZOpenNative"
    names = list(vars(Q))
    lib_at = names.index("_QZOpenNative__lib")
    slots = [n for n in names if n.startswith("_QZOpenNative__SDK") and n.endswith("Callback")]
    dic_at = names.index("_QZOpenNative__SDKPlayerCallbackContextCallbackDic")
    constants = names[1:lib_at]
    assert names[0] == "__module__" and len(constants) == 100
    assert names[lib_at + 1:lib_at + 1 + len(slots)] == slots and dic_at == lib_at + 1 + len(slots)
    assert [s[len("_QZOpenNative__"):-len("Callback")] for s in slots] == [
        "SDKAppReqStart", "SDKAppReqStop", "SDKReqLogin", "SDKReqConnectDev", "SDKReqGetVideoPort",
        "SDKReqMotorStatus", "SDKReqMotorMoveBy", "SDKReqMotorMoveTo", "SDKReqMotorMoveStep",
        "SDKReqMotorMoveStop", "SDKReqMotorMoveZoom", "SDKReqMotorMoveZoomTo", "SDKReqGetClientID"]
    methods = [n for n in names if isinstance(vars(Q)[n], staticmethod)]
    assert names[dic_at + 1:dic_at + 1 + len(methods)] == methods
    assert methods[:5] == ["SDKAppReqStart", "SDKAppReqStop", "SDKCreateDevice", "SDKDeleteDevice",
                           "SDKInitDevice"]


def test_fresh_import_state():
    out = run_python("""
        import json, sys
        import orvane.sdk.QZOpenNative as m
        Q = m.QZOpenNative
        slots = {n: getattr(Q, n) for n in vars(Q) if n.endswith("Callback") and n.startswith("_QZ")}
        print(json.dumps([len(slots), all(v is None for v in slots.values()),
                          Q._QZOpenNative__SDKPlayerCallbackContextCallbackDic == {},
                          sys.modules["sdk.QZOpenNative"] is m]))
    """)
    assert out.returncode == 0, out.stderr
    assert json.loads(out.stdout) == [13, True, True, True]


def test_initialised_once_per_process():
    out = run_python("""
        import importlib.util, json, os, sys
        before = os.environ["PATH"]
        import orvane.sdk.QZOpenNative as m
        after = os.environ["PATH"]
        again = importlib.import_module("sdk.QZOpenNative")
        # the same file loaded under yet another name gives the same module
        spec = importlib.util.spec_from_file_location("elsewhere.QZOpenNative", m.__file__)
        other = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(other)
        print(json.dumps([after == before + os.pathsep + m.__DLL_DIR__, again is m, other is m,
                          os.environ["PATH"] == after]))
    """)
    assert out.returncode == 0, out.stderr
    assert json.loads(out.stdout) == [True, True, True, True]


def test_body_refuses_a_second_module_object():
    assert exec_on_another_module("orvane.sdk.QZOpenNative") == (
        "RuntimeError: Module 'QZOpenNative' has already been imported. Re-initialisation is not supported.")


def test_missing_library_then_retry(package_copy):
    dll = package_copy / "orvane" / "dll" / LIBRARY
    aside = package_copy / "lib.aside"
    dll.rename(aside)
    # What puts a library there shows with the loader's error in the traceback.
    shown = run_python("import orvane.sdk.QZOpenNative", env={"PYTHONPATH": str(package_copy)})
    hint = ("%s holds no %s: `pip install orvane-sdk-simulator` puts the simulated SDK there; "
            "for cameras, put the maker's %s there, with the libraries it needs" % (dll.parent, LIBRARY, LIBRARY))
    assert shown.returncode != 0 and hint in shown.stderr
    assert any(line.startswith("OSError: ") for line in shown.stderr.splitlines()), shown.stderr
    out = run_python("""
        import ctypes, json, os, sys
        base = os.environ["PATH"]
        try:
            import orvane.sdk.QZOpenNative
        except OSError as e:
            first = type(e).__name__
            message = [str(e), e.args, getattr(e, "winerror", None)]
        try:
            ctypes.CDLL(%r)
        except OSError as e:
            loader_message = [str(e), e.args, getattr(e, "winerror", None)]
        failed = sys.modules.get("sdk.QZOpenNative")
        state = ["orvane.sdk.QZOpenNative" in sys.modules, failed is not None]
        os.rename(%r, %r)
        import orvane.sdk.QZOpenNative as m
        dll_dir = m.__DLL_DIR__
        print(json.dumps([message, loader_message]))
        print(json.dumps([first] + state + [
            os.environ["PATH"] == os.pathsep.join([base, dll_dir, dll_dir]),
            m is not failed, sys.modules["sdk.QZOpenNative"] is failed,
            m.QZOpenNative.SDKCreateDevice is not None]))
    """ % (str(dll), str(aside), str(dll)), env={"PYTHONPATH": str(package_copy)})
    assert out.returncode == 0, out.stderr
    texts, outcome = out.stdout.splitlines()
    message, loader_message = json.loads(texts)
    assert json.loads(outcome) == ["OSError", False, True, True, True, True, True]
    # The loader's own error, unchanged.
    assert message == loader_message


def test_library_that_does_not_load_fails_as_the_loader_says(package_copy):
    dll = package_copy / "orvane" / "dll" / LIBRARY
    dll.write_bytes(b"not a library")
    out = run_python("""
        import ctypes
        try:
            ctypes.CDLL(%r)
        except OSError as e:
            print(type(e).__name__, e)
        try:
            import orvane.sdk.QZOpenNative
        except OSError as e:
            print(type(e).__name__, e)
    """ % str(dll), env={"PYTHONPATH": str(package_copy)})
    assert out.returncode == 0, out.stderr
    direct, imported = out.stdout.splitlines()
    assert imported == direct and direct.startswith("OSError")


def test_missing_path_variable_fails_before_loading():
    out = run_python("""
        import ctypes, json, sys
        try:
            import orvane.sdk.QZOpenNative
        except KeyError as e:
            key = e.args[0]
        if sys.platform == "win32":
            ctypes.windll.kernel32.GetModuleHandleW.restype = ctypes.c_void_p
            loaded = ctypes.windll.kernel32.GetModuleHandleW(%r) is not None
        else:
            with open("/proc/self/maps") as maps:
                loaded = %r in maps.read()
        print(json.dumps([key, loaded]))
    """ % (LIBRARY, LIBRARY), env={"PATH": None},
        # the Windows interpreter's site module reads PATH at start-up
        options=["-S"] if WINDOWS else [])
    assert out.returncode == 0, out.stderr
    assert json.loads(out.stdout) == [PATH_VARIABLE, False]


def test_missing_typing_name():
    out = run_python("""
        import sys, types
        fake = types.ModuleType("typing")
        fake.Callable = object()
        sys.modules["typing"] = fake
        try:
            import orvane.sdk.QZOpenNative
        except ImportError as e:
            print(type(e).__name__, e)
    """)
    assert out.returncode == 0, out.stderr
    assert out.stdout.strip() == "ImportError cannot import name Any"



# How a child runs `code` in a subinterpreter: the legacy one that shares
# everything, and the isolated kind, whose extension modules are checked.
SUBINTERPRETERS = {
    "legacy": ("_testcapi", "def run(code):\n    assert _testcapi.run_in_subinterp(code) == 0\n"),
    "isolated": ("_interpreters", "def run(code):\n    _interpreters.exec(_interpreters.create(), code)\n")
    if sys.version_info >= (3, 13) else
    ("_xxsubinterpreters", "def run(code):\n    _xxsubinterpreters.run_string(_xxsubinterpreters.create(), code)\n"),
}

# What the subinterpreter runs: each import's outcome, one line each.
IMPORT_IN_SUBINTERPRETER = """
import os
for name in ("orvane.sdk.QZOpenNative", "orvane.sdk.NetcamProxy"):
    try:
        __import__(name)
        result = "imported"
    except ImportError as e:
        result = str(e)
    os.write(1, (result + "\\n").encode())
"""


def importable(name):
    try:
        __import__(name)
    except ImportError:
        return False
    return True


@pytest.mark.parametrize("kind", sorted(SUBINTERPRETERS))
def test_a_subinterpreter_cannot_import_the_modules(kind):
    """Refused before and after the main interpreter imported them; the main
    interpreter's modules work on after the subinterpreter has ended."""
    runner, define_run = SUBINTERPRETERS[kind]
    if not importable(runner):
        pytest.skip("no %s here" % runner)
    out = run_python("import %s\n%sCODE = %r\n" % (runner, define_run, IMPORT_IN_SUBINTERPRETER) + textwrap.dedent("""
        import json, sys
        run(CODE)
        import orvane.sdk.QZOpenNative as m
        import orvane.sdk.NetcamProxy as p
        Q = m.QZOpenNative
        run(CODE)
        h = Q.SDKCreateDevice()
        d = p.NetcamProxy().initDev("10.1.2.3", 8080)
        print(json.dumps([vars(m)["QZOpenNative"] is Q, isinstance(h, int), d > 0, Q.SDKDeleteDevice(h),
                          p.NetcamProxy().destroyDev(d)]))
    """))
    assert out.returncode == 0, out.stdout + out.stderr
    lines = out.stdout.splitlines()
    refusals = ["module orvane.sdk.%s does not support loading in subinterpreters" % name
                for name in ("QZOpenNative", "NetcamProxy")]
    assert lines[:4] == refusals * 2
    assert json.loads(lines[4]) == [True, True, True, None, None]
