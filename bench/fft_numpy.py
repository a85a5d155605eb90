#!/usr/bin/python3
"""numpy's inverse transform (numpy.fft.ifft, norm "ortho": the same 1/sqrt(n) scaling as ours)
of single-precision random input at the lengths of bench_fft, in process, for the comparison
in docs/performance.md. Prints "length microseconds", the minimum over interleaved repetitions.

Usage: taskset -c CORE /usr/bin/python3 bench/fft_numpy.py [REPETITIONS] [LENGTH ...]
"""
import sys
import time

try:
    import numpy as np
except ImportError:
    sys.exit("fft_numpy.py: needs numpy (Debian: python3-numpy, run with /usr/bin/python3)")

LENGTHS = [1000, 1024, 1763, 2401, 3001, 4096, 4800, 10007, 14401, 28800,
           28802, 54321, 65536, 65537, 72001, 100003, 120002, 125600, 129600, 130000,
           130003, 131072, 131074, 131101, 133600, 138400, 203776, 259186, 259200, 259998]


def one_timing(x, budget=0.05):
    """Mean time of one transform over enough calls to fill the budget, in seconds."""
    calls = 1
    while True:
        start = time.perf_counter()
        for _ in range(calls):
            np.fft.ifft(x, norm="ortho")
        spent = time.perf_counter() - start
        if spent >= budget or calls >= 1 << 20:
            return spent / calls
        calls *= 2


def main(argv):
    try:
        repetitions = int(argv[0]) if argv else 10
        lengths = [int(a) for a in argv[1:]] or LENGTHS
    except ValueError:
        sys.exit("usage: fft_numpy.py [REPETITIONS] [LENGTH ...]")
    rng = np.random.default_rng(1)
    inputs = {n: (rng.uniform(-1, 1, n) + 1j * rng.uniform(-1, 1, n)).astype(np.complex64)
              for n in lengths}
    best = {n: float("inf") for n in lengths}
    for _ in range(repetitions):  # interleaved: every length once per repetition
        for n in lengths:
            best[n] = min(best[n], one_timing(inputs[n]))
    for n in lengths:
        print(n, f"{best[n] * 1e6:.1f}")


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except KeyboardInterrupt:
        sys.exit(130)
