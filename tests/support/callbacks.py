"""Callables the SDK calls: a request's answer waited for, and the
exceptions they raise as the interpreter reports them."""

import sys
import threading


def answer_of(send, timeout=10):
    """Sends a request with send(callback) and returns its response record."""
    done, got = threading.Event(), []

    def callback(device, response, kind, context):
        got.append(response)
        done.set()

    assert send(callback) > 0
    assert done.wait(timeout), "no answer"
    return got[0]


CTYPES_MESSAGE = "Exception ignored on calling ctypes callback function"


class CallbackError(object):
    """An exception that a callable called by the SDK raised, as the
    interpreter reported it: through sys.unraisablehook from 3.8, and before
    that through sys.excepthook (ctypes uses PyErr_Print) with a frame naming
    ctypes' own source ahead of the callable's frames."""

    def __init__(self, exc_type, message=None, obj=None, tb=None):
        self.exc_type, self.message, self.object = exc_type, message, obj
        self.frames = []  # (file name, code object); the traceback itself is not kept
        while tb is not None:
            self.frames.append((tb.tb_frame.f_code.co_filename, tb.tb_frame.f_code))
            tb = tb.tb_next

    def comes_from(self, callable):
        """True when the report names `callable` as ctypes would."""
        if sys.version_info >= (3, 13):  # the callable only in the message
            return self.object is None and self.message == "%s %r" % (CTYPES_MESSAGE, callable)
        if sys.version_info >= (3, 8):
            return self.object is callable and self.message == CTYPES_MESSAGE
        return (len(self.frames) >= 2 and self.frames[0][0] == "_ctypes/callbacks.c"
                and self.frames[1][1] is callable.__code__)


def catch_callback_errors(monkeypatch):
    """Returns a list that collects the CallbackError reports from now on.
    Called in the test body: pytest puts its own unraisable hook in place
    for the call phase, after the fixtures are set up."""
    reports = []
    if sys.version_info >= (3, 8):
        monkeypatch.setattr(sys, "unraisablehook",
                            lambda u: reports.append(CallbackError(u.exc_type, u.err_msg, u.object)))
    else:
        monkeypatch.setattr(sys, "excepthook", lambda t, v, tb: reports.append(CallbackError(t, tb=tb)))
    return reports
