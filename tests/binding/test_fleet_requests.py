"""Requests and queries end to end, against the simulator's fleet: what the
program's callables receive, and that they are called exactly once even when
answers overtake each other, come from many threads or are cancelled."""

import ctypes
import threading

import pytest

REQ_LOGIN, REQ_CONNECT = 3, 4


class Answers(object):
    def __init__(self):
        self.cond = threading.Condition()
        self.seen = []

    def __call__(self, label):
        def callback(device, response, kind, context):
            with self.cond:
                self.seen.append((label, device, response.mReqID, response.mError, response.mRval, kind, context))
                self.cond.notify_all()
        return callback

    def wait(self, count, timeout=10):
        with self.cond:
            assert self.cond.wait_for(lambda: len(self.seen) >= count, timeout), self.seen
            return list(self.seen)


@pytest.fixture
def answers():
    return Answers()


def login(Q, answers, h, entry, password=None):
    rid = Q.SDKReqLogin(h, answers("login"), 77, entry["user"], entry["password"] if password is None else password)
    return rid, answers.wait(len(answers.seen) + 1)[-1]


def test_login_answers(Q, sim, devices, answers, fleet, restore_slots):
    dome = fleet["dome"]
    h = devices("dome", login=False)
    rid, (_, dev, req_id, error, _, kind, ctx) = login(Q, answers, h, dome)
    assert (dev, req_id, error, kind, ctx) == (h, rid, Q.IPC_EC_OK, REQ_LOGIN, 77)
    _, answer = login(Q, answers, h, dome, password=dome["password"] + "x")
    assert answer[3] == Q.IPC_EC_PERMISSION
    stranger = devices(address="192.0.2.99", login=False)
    sim.set_latency_ms(5)
    _, answer = login(Q, answers, stranger, dome)
    assert answer[3] == Q.IPC_EC_TIMEOUT


def test_connect_then_query(Q, devices, answers, fleet, restore_slots):
    nvr = fleet["nvr"]
    h = devices("nvr", login=False)
    assert Q.SDKDevGetAlias(h) is None and Q.SDKDevGetType(h) == Q.IPC_DEV_TYPE_NONE
    rid = Q.SDKReqConnectDev(h, answers("connect"), 0)
    assert answers.wait(1)[-1][3] == Q.IPC_EC_REJECTED  # not logged in yet
    login(Q, answers, h, nvr)
    Q.SDKReqConnectDev(h, answers("connect"), 0)
    assert answers.wait(3)[-1][3] == Q.IPC_EC_OK and rid > 0
    assert ctypes.string_at(Q.SDKDevGetAlias(h)).decode("utf-8") == nvr["alias"]
    assert ctypes.string_at(Q.SDKDevGetModel(h)).decode("utf-8") == nvr["model"]
    assert Q.SDKDevGetType(h) == Q.IPC_DEV_TYPE_NVR and Q.SDKDevGetVideoPort(h) == nvr["video_port"]
    for channel, caps in enumerate(c["capabilities"] for c in nvr["channels"]):
        assert bool(Q.SDKDevIsSupportMotor(h, iChannel=channel)) == caps["motor"]
        assert bool(Q.SDKDevIsSupportPTZ(h, 1, channel)) == caps["ptz"]
    Q.SDKReqGetVideoPort(h, answers("port"), 0)
    Q.SDKReqGetClientID(h, answers("client"), 0)
    (_, port), (_, client) = [(a[3], a[4]) for a in answers.wait(5)[-2:]]
    assert port == nvr["video_port"] and client > 0


def test_motor_refusals_arrive_in_the_answer(Q, devices, answers, fleet, restore_slots):
    nvr = fleet["nvr"]
    h_fixed, h_nvr, h_dome = devices("fixed"), devices("nvr"), devices("dome")
    cases = [
        (Q.SDKReqMotorMoveTo, (h_fixed, 10, 10), Q.IPC_EC_NOT_SUPPORTED),
        (Q.SDKReqMotorMoveZoom, (h_nvr, 1, len(nvr["channels"])), Q.IPC_EC_RVAL),
        (Q.SDKReqMotorMoveStep, (h_dome, 360), Q.IPC_EC_RVAL),
        (Q.SDKReqMotorMoveTo, (h_dome, 45, 10), Q.IPC_EC_OK),
        (Q.SDKReqMotorMoveStop, (h_dome,), Q.IPC_EC_OK),
    ]
    for method, (h, *rest), expected in cases:
        assert method(h, answers("motor"), 0, *rest) > 0
        assert answers.wait(len(answers.seen) + 1)[-1][3] == expected, method.__name__


def test_overtaken_requests_of_one_operation(Q, sim, devices, answers, fleet, restore_slots):
    """The first log-in is answered after the second was made; the program
    holds no reference to either callable, and both run."""
    dome = fleet["dome"]
    first, second = devices("dome", login=False), devices("dome", login=False)
    sim.set_latency_ms(200)
    r1 = Q.SDKReqLogin(first, answers("first"), 1, dome["user"], dome["password"])
    r2 = Q.SDKReqLogin(second, answers("second"), 2, dome["user"], "wrong")
    seen = {a[0]: a[2:4] for a in answers.wait(2)}
    assert seen == {"first": (r1, Q.IPC_EC_OK), "second": (r2, Q.IPC_EC_PERMISSION)}


def test_requests_from_many_threads_answered_once(Q, sim, devices, answers, restore_slots):
    handles = [devices("dome") for _ in range(4)]
    sim.set_latency_ms(2)
    made, lock = [], threading.Lock()

    def client(h, n):
        for i in range(40):
            label = (n, i)
            method = (Q.SDKReqMotorStatus, Q.SDKReqConnectDev, Q.SDKReqGetVideoPort)[i % 3]
            rid = method(h, answers(label), n)
            with lock:
                made.append((label, rid))

    threads = [threading.Thread(target=client, args=(h, n)) for n, h in enumerate(handles)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(60)
    got = answers.wait(len(made), timeout=60)
    assert sorted((a[0], a[2]) for a in got) == sorted(made) and len(got) == 160


def test_cancelled_requests_still_reach_their_callables(Q, sim, devices, answers, fleet, restore_slots):
    dome = fleet["dome"]
    h = devices("dome", login=False)
    sim.set_latency_ms(500)
    Q.SDKReqLogin(h, answers("cancelled"), 0, dome["user"], dome["password"])
    Q.SDKDeleteDevice(h)
    assert answers.wait(1)[0][3] == Q.IPC_EC_CANCELED


def test_offline_device(Q, sim, devices, answers, fleet, restore_slots):
    dome = fleet["dome"]
    h = devices("dome")
    assert sim.set_online(dome["address"], dome["port"], False) == 0
    try:
        Q.SDKReqMotorStatus(h, answers("offline"), 0)
        assert answers.wait(1)[-1][3] == Q.IPC_EC_NET_ERROR
    finally:
        sim.set_online(dome["address"], dome["port"], True)
