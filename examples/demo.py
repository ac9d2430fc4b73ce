"""Demonstration of the binding against the simulated SDK: starts the app
context, creates and initialises a device, and stops again, printing what
happens on the way."""

import threading

from orvane.sdk.QZOpenNative import QZOpenNative as Q

ERROR_NAMES = {getattr(Q, n): n for n in vars(Q) if n.startswith("IPC_EC_")}


class Answers(object):
    """Collects request answers, which arrive on the SDK's own threads."""

    def __init__(self):
        self._cond = threading.Condition()
        self._seen = {}

    def callback(self, label):
        def on_answer(device, response, kind, context):
            with self._cond:
                print("  <- %-14s request %d: %s, value %d (thread %s)" % (
                    label, response.mReqID, ERROR_NAMES.get(response.mError, response.mError),
                    response.mRval, threading.current_thread().name))
                self._seen[response.mReqID] = response.mError
                self._cond.notify_all()
        return on_answer

    def wait(self, request_id, timeout=10.0):
        with self._cond:
            if not self._cond.wait_for(lambda: request_id in self._seen, timeout):
                raise RuntimeError("no answer to request %d" % request_id)
            return self._seen[request_id]


def main():
    answers = Answers()
    print("starting the app context (synchronously)")
    rid = Q.SDKAppReqStart(answers.callback("app start"), 0, 1)
    print("  -> request %d" % rid)

    device = Q.SDKCreateDevice()
    print("created device context 0x%x" % device)
    for address, port in (("not an address", 80), ("192.168.1.64", 80)):
        result = Q.SDKInitDevice(device, address, port)
        print("initialise with %s:%d -> %d" % (address, port, result))

    Q.SDKDeleteDevice(device)
    print("deleted the device context")

    print("stopping the app context")
    rid = Q.SDKAppReqStop(answers.callback("app stop"))
    print("  -> request %d" % rid)
    answers.wait(rid)
    print("done")


if __name__ == "__main__":
    main()
