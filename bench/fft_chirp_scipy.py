#!/usr/bin/python3
"""pocketfft's inverse transform (scipy.fft.ifft, norm "ortho", complex64 input, one worker)
at the lengths of bench_fft_chirp, for the chirp-z pass's comparison in docs/performance.md.
Prints "length microseconds", the minimum over interleaved repetitions.

Usage: taskset -c CORE /usr/bin/python3 bench/fft_chirp_scipy.py [REPETITIONS] [LENGTH ...]
"""
import sys
import time

try:
    import numpy as np
    import scipy.fft
except ImportError:
    sys.exit("fft_chirp_scipy.py: needs scipy (Debian: python3-scipy, run with /usr/bin/python3)")

LENGTHS = [1031, 4099, 65537, 131101, 170267, 9700, 125600, 127000, 128736, 133600, 250200,
           2018, 28802, 131074, 259186, 72001, 259962, 114524, 129685, 138758, 145261, 148553,
           54321, 120002, 203776, 259998]


def one_timing(x, budget=0.05):
    """Mean time of one transform over enough calls to fill the budget, in seconds."""
    calls = 1
    while True:
        start = time.perf_counter()
        for _ in range(calls):
            scipy.fft.ifft(x, norm="ortho", workers=1)
        spent = time.perf_counter() - start
        if spent >= budget or calls >= 1 << 20:
            return spent / calls
        calls *= 2


def main(argv):
    try:
        repetitions = int(argv[0]) if argv else 10
        lengths = [int(a) for a in argv[1:]] or LENGTHS
    except ValueError:
        sys.exit("usage: fft_chirp_scipy.py [REPETITIONS] [LENGTH ...]")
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
