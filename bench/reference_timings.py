#!/usr/bin/python3
"""Times the operations of the engine's benchmarks with numpy and plain Python on
this machine, so that the benchmark times can be set against them in one run.
Measuring aid only: the program never uses Python. Prints one line per operation:
name, best time in milliseconds over the repetitions."""
import sys
import time

import numpy as np

REPEATS = int(sys.argv[1]) if len(sys.argv) > 1 else 7
N = 10_000_000


def best(fn, repeats=REPEATS):
    times = []
    for _ in range(repeats):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times) * 1e3


def report(name, ms):
    print(f"{name:32s} {ms:10.3f} ms", flush=True)


i = np.arange(N, dtype=np.int64)
a = 0.25 * (i % 9)
b = 0.25 * (i % 9) + 1
report("numpy A+B", best(lambda: a + b))
report("numpy A*2+B", best(lambda: a * 2 + b))
ai = 0.75 * (i % 97)
bi = (i % 3).astype(np.float64)
report("numpy (A%7|1)&&B", best(lambda: np.logical_and(
    (np.floor(ai + 0.5).astype(np.int32) % 7) | 1, bi).astype(np.float64)))

values = ((i * 7919) % 1000003 - 500000).astype(np.float64)
fvalues = values.astype(np.float32)
for label, arr in (("double", values), ("float", fvalues)):
    report(f"numpy sum {label}", best(lambda: arr.sum()))
    report(f"numpy min {label}", best(lambda: arr.min()))
    report(f"numpy max {label}", best(lambda: arr.max()))

for p in (20, 22):
    n = 1 << p
    k = np.arange(2 * n, dtype=np.int64)
    v = ((k * 7919) % 1009 - 504).astype(np.float64)
    z = v[0::2] + 1j * v[1::2]
    report(f"numpy fft 2^{p}", best(lambda: np.fft.fft(z), max(3, REPEATS // 2)))


def while_loop():
    i = 0
    s = 0
    while i < 1_000_000:
        s = s + i
        i = i + 1
    return s


report("python while 1e6", best(while_loop))
