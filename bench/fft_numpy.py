#!/usr/bin/python3
"""numpy's inverse transform (numpy.fft.ifft) and pocketfft's (scipy.fft.ifft, one worker), both
with norm "ortho" (the same 1/sqrt(n) scaling as ours), of single-precision random input at the
lengths of bench_fft, in process, for the comparison in docs/performance.md. numpy transforms
in double precision; scipy.fft keeps complex64 input in single precision. Prints "length numpy
pocketfft" in microseconds, each the minimum over interleaved repetitions ("-" for pocketfft
without scipy).

Usage: taskset -c CORE /usr/bin/python3 bench/fft_numpy.py [REPETITIONS] [LENGTH ...]
"""
import sys
import time

try:
    import numpy as np
except ImportError:
    sys.exit("fft_numpy.py: needs numpy (Debian: python3-numpy, run with /usr/bin/python3)")
try:
    import scipy.fft as sfft
except ImportError:  # numpy's figures alone
    sfft = None

LENGTHS = [1000, 1024, 1031, 1763, 1800, 2018, 2401, 3001, 4096, 4099, 4800,
           9700, 10007, 13717, 14400, 14401, 16384, 28800, 28802, 32568, 54321, 64800,
           65536, 65537, 72001, 86400, 100003, 114524, 120002, 125600, 127000, 128736, 129600,
           129685, 130000, 130003, 131072, 131074, 131101, 133600, 138400, 138758, 145261, 148553,
           170267, 203776, 250200, 259186, 259200, 259962, 259998]


def one_timing(transform, x, budget=0.05):
    """Mean time of one transform over enough calls to fill the budget, in seconds."""
    calls = 1
    while True:
        start = time.perf_counter()
        for _ in range(calls):
            transform(x)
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
    transforms = {"numpy": lambda x: np.fft.ifft(x, norm="ortho")}
    if sfft is not None:
        transforms["pocketfft"] = lambda x: sfft.ifft(x, norm="ortho", workers=1)
    best = {(who, n): float("inf") for who in transforms for n in lengths}
    for _ in range(repetitions):  # interleaved: every length once per repetition
        for n in lengths:
            for who, transform in transforms.items():
                best[who, n] = min(best[who, n], one_timing(transform, inputs[n]))
    for n in lengths:
        pocket = f"{best['pocketfft', n] * 1e6:.1f}" if sfft is not None else "-"
        print(n, f"{best['numpy', n] * 1e6:.1f}", pocket)


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except KeyboardInterrupt:
        sys.exit(130)
