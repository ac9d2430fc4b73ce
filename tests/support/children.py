"""Code run in a fresh interpreter, with the package under test and these
helpers importable."""

import os
import subprocess
import sys
import textwrap

from support.paths import STAGE, TESTS


def run_python(code, env=None, cwd=None, options=(), timeout=120):
    """Runs `code` in a fresh interpreter (started with the interpreter
    `options`) with the package under test importable; returns the
    CompletedProcess (stdout and stderr as text). A child still running
    after `timeout` seconds is killed, and TimeoutExpired raised."""
    full_env = dict(os.environ)
    # the installed package's folder too, for interpreters started without
    # the site module (-S)
    full_env["PYTHONPATH"] = os.pathsep.join([STAGE, TESTS])
    if env:
        full_env.update(env)
    full_env = {k: v for k, v in full_env.items() if v is not None}
    return subprocess.run([sys.executable] + list(options) + ["-c", textwrap.dedent(code)], env=full_env, cwd=cwd,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True,
                          timeout=timeout)


def exec_on_another_module(module):
    """Imports `module` in a fresh interpreter and runs its initialisation
    once more on a different module object; returns what that raised."""
    out = run_python("""
        import ctypes, importlib, types
        m = importlib.import_module(%r)
        api = ctypes.pythonapi
        api.PyModule_GetDef.restype = ctypes.c_void_p
        api.PyModule_GetDef.argtypes = [ctypes.py_object]
        api.PyModule_ExecDef.argtypes = [ctypes.py_object, ctypes.c_void_p]
        try:
            api.PyModule_ExecDef(types.ModuleType("another"), api.PyModule_GetDef(m))
        except Exception as e:
            print("%%s: %%s" %% (type(e).__name__, e))
    """ % module)
    assert out.returncode == 0, out.stderr
    return out.stdout.strip()
