"""Memory over a long run of requests: every request makes its own function
pointer, kept until the SDK answers; the figures show that what is kept does
not grow with the number of requests.

    PYTHONPATH=build/python python3 benchmarks/bench_memory.py
"""

import gc
import resource
import threading
import tracemalloc

from orvane.sdk.QZOpenNative import QZOpenNative as Q, _SDKReqCallback

ROUNDS, PER_ROUND = 20, 2000


def live_pointers():
    gc.collect()
    return sum(1 for o in gc.get_objects() if isinstance(o, _SDKReqCallback))


def rss_kib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


def main():
    done = threading.Semaphore(0)

    def answer(device, response, kind, context):
        done.release()

    Q.SDKAppReqStart(None, 0, 1)
    tracemalloc.start()
    print("%6s %12s %14s %12s" % ("round", "requests", "traced KiB", "max RSS KiB"))
    for round_ in range(1, ROUNDS + 1):
        for _ in range(PER_ROUND):
            Q.SDKAppReqStart(lambda *args: answer(*args), 0, 0)
        for _ in range(PER_ROUND):
            if not done.acquire(timeout=30):
                raise RuntimeError("an answer did not come")
        Q.SDKDeleteDevice(None)  # a safe point: answered pointers are released here
        current, _ = tracemalloc.get_traced_memory()
        print("%6d %12d %14.0f %12d" % (round_, round_ * PER_ROUND, current / 1024.0, rss_kib()))
    print("function pointers alive at the end: %d (the slots hold the latest)" % live_pointers())
    Q.SDKAppReqStop(None, 0, 1)


if __name__ == "__main__":
    main()
