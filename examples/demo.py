"""Demonstration of the binding against the simulated SDK: starts the app
context, creates devices from the simulator's fleet, logs in, connects, reads
what the device reports, drives the motors of a speed dome, and stops again,
printing what happens on the way."""

import ctypes
import json
import os
import threading
import time

from orvane.sdk import QZOpenNative as native
from orvane.sdk.QZOpenNative import QZOpenNative as Q

ERROR_NAMES = {getattr(Q, n): n for n in vars(Q) if n.startswith("IPC_EC_")}
DEVICE_TYPES = {Q.IPC_DEV_TYPE_NONE: "none", Q.IPC_DEV_TYPE_IPC: "IPC", Q.IPC_DEV_TYPE_NVR: "NVR"}


class Answers(object):
    """Collects request answers, which arrive on the SDK's own threads."""

    def __init__(self):
        self._cond = threading.Condition()
        self._seen = {}

    def callback(self, label):
        def on_answer(device, response, kind, context):
            with self._cond:
                print("  <- %-16s request %d: %s, value %d" % (
                    label, response.mReqID, ERROR_NAMES.get(response.mError, response.mError), response.mRval))
                self._seen[response.mReqID] = (response.mError, response.mRval)
                self._cond.notify_all()
        return on_answer

    def wait(self, request_id, timeout=10.0):
        """(error, value) of the answer to `request_id`."""
        if request_id < 0:
            raise RuntimeError("the SDK refused the request: %d" % request_id)
        with self._cond:
            if not self._cond.wait_for(lambda: request_id in self._seen, timeout):
                raise RuntimeError("no answer to request %d" % request_id)
            return self._seen[request_id]

    def ask(self, label, method, *args):
        """Sends a request and waits for its answer."""
        rid = method(args[0], self.callback(label), *args[1:])
        return self.wait(rid)


def fleet():
    """The simulated devices, credentials included, from the simulator's own file."""
    path = os.environ.get("QZSIM_FLEET") or os.path.join(native.__DLL_DIR__, "fleet.json")
    with open(path) as f:
        return json.load(f)["devices"]


def text(address):
    return None if address is None else ctypes.string_at(address).decode("utf-8")


def show_device(dev):
    print("  type %s, alias %r, model %r, software %r, hardware %r, video port %d" % (
        DEVICE_TYPES.get(Q.SDKDevGetType(dev), "?"), text(Q.SDKDevGetAlias(dev)), text(Q.SDKDevGetModel(dev)),
        text(Q.SDKDevGetSoftwareVersion(dev)), text(Q.SDKDevGetHardwareVersion(dev)), Q.SDKDevGetVideoPort(dev)))
    features = [("motor", Q.SDKDevIsSupportMotor), ("PTZ", Q.SDKDevIsSupportPTZ),
                ("calibration", Q.SDKDevIsSupportCalibrate), ("lens mask", Q.SDKDevIsSupportLensMask),
                ("manual alarm", Q.SDKDevIsSupportManualAlarm)]
    print("  supports: %s" % (", ".join(name for name, test in features if test(dev)) or "none of the five"))


def open_device(answers, entry):
    dev = Q.SDKCreateDevice()
    print("device 0x%x at %s:%d: initialise -> %d" % (
        dev, entry["address"], entry["port"], Q.SDKInitDevice(dev, entry["address"], entry["port"])))
    answers.ask("log-in", Q.SDKReqLogin, dev, 0, entry["user"], entry["password"])
    answers.ask("connect", Q.SDKReqConnectDev, dev, 0)
    return dev


def drive_motors(answers, dev):
    print("motors of the speed dome:")
    answers.ask("move to (90, 30)", Q.SDKReqMotorMoveTo, dev, 0, 90, 30)
    deadline = time.time() + 10
    while time.time() < deadline:
        error, moving = answers.ask("motor status", Q.SDKReqMotorStatus, dev, 0)
        if error or not moving:
            break
        time.sleep(0.2)
    answers.ask("move by (-20, 5)", Q.SDKReqMotorMoveBy, dev, 0, -20, 5)
    answers.ask("step 135 deg", Q.SDKReqMotorMoveStep, dev, 0, 135)
    answers.ask("zoom in", Q.SDKReqMotorMoveZoom, dev, 0, 1)
    answers.ask("stop", Q.SDKReqMotorMoveStop, dev, 0)


def main():
    answers = Answers()
    devices = fleet()
    dome = next(d for d in devices if d.get("capabilities", {}).get("ptz"))
    fixed = next(d for d in devices if not d.get("capabilities", {}).get("motor") and d["type"] == "ipc")

    print("starting the app context (synchronously)")
    answers.wait(Q.SDKAppReqStart(answers.callback("app start"), 0, 1))

    dev = open_device(answers, dome)
    show_device(dev)
    answers.ask("video port", Q.SDKReqGetVideoPort, dev, 0)
    answers.ask("client ID", Q.SDKReqGetClientID, dev, 0)
    drive_motors(answers, dev)

    other = Q.SDKCreateDevice()
    Q.SDKInitDevice(other, fixed["address"], fixed["port"])
    print("log-in to the fixed camera with a wrong password:")
    answers.ask("log-in", Q.SDKReqLogin, other, 0, fixed["user"], fixed["password"] + "?")
    print("a motor request to it:")
    answers.ask("move to", Q.SDKReqMotorMoveTo, other, 0, 10, 10)

    for handle in (dev, other):
        Q.SDKDeleteDevice(handle)
    print("stopping the app context")
    answers.wait(Q.SDKAppReqStop(answers.callback("app stop")))
    print("done")


if __name__ == "__main__":
    main()
