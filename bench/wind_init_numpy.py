#!/usr/bin/python3
"""The generated wind series of bench_wind_init written the way one would write it in numpy,
timed in process for the comparison in docs/performance.md: the Kaimal spectrum, the coherence
over the rotor disc (every ring at every frequency, one array operation each), the random
phases and their complex exponentials, one inverse transform of 2 (NT - 1) points, the scaling
to sqrt(2 S DF) amplitudes, the mean wind speed and the time axis. Reading the wind file and
writing the result file are left out (ours includes them).

Two variants: "float64", numpy's default dtype, and "float32", single-precision arrays as our
series is stored (numpy's transform still computes in double). Prints one line per variant
and case, "variant TSLEN FMAX NT whole spectrum coherence phases transform" in milliseconds:
the minimum over interleaved repetitions of the whole synthesis and, timed on their own, of
its parts.

Usage: taskset -c CORE /usr/bin/python3 bench/wind_init_numpy.py [REPETITIONS]
       taskset -c CORE /usr/bin/python3 bench/wind_init_numpy.py --whole TSLEN FMAX [REPETITIONS]
The second form times the whole float64 synthesis of one case alone and prints its minimum in
milliseconds (scripts/bench_first_call.sh, which interleaves it with fresh processes of ours).
"""
import sys
import time

try:
    import numpy as np
except ImportError:
    sys.exit("wind_init_numpy.py: needs numpy (Debian: python3-numpy, run with /usr/bin/python3)")

UMEAN, TURB, LAMBDA, RADIUS, NRINT, ISEED = 11.4, 0.16, 42.0, 63.0, 10, 12345
CASES = [(600.0, 6.0), (3600.0, 6.0), (10800.0, 6.0), (10800.0, 5.999676)]


def sample_count(tslen, fmax):
    df = np.float32(0.5) / np.float32(tslen)
    return int(np.floor(np.float32(fmax) / df + np.float32(0.5))) + 1, df


def spectrum(nt, df, dtype):
    f = np.arange(nt, dtype=dtype) * dtype(df)
    length = dtype(8.1) * dtype(LAMBDA)
    sigma = (dtype(0.75) * dtype(UMEAN) + dtype(5.6)) * dtype(TURB)
    amplitude = dtype(4.0) * sigma * sigma * length / dtype(UMEAN)
    return f, amplitude / (dtype(1.0) + dtype(6.0) * f * length / dtype(UMEAN)) ** dtype(5.0 / 3.0)


def coherence(f, dtype):
    dr = dtype(RADIUS) / dtype(NRINT)
    r = (np.arange(NRINT, dtype=dtype) + dtype(0.5)) * dr
    lc = dtype(8.1) * dtype(LAMBDA)
    x = f[:, None] * r[None, :] / dtype(UMEAN)
    y = dtype(0.12) * r / lc
    coh = np.exp(dtype(-12.0) * np.sqrt(x * x + y * y))
    return np.sqrt(coh).sum(axis=1) * (dr / dtype(RADIUS))


def phases(s, rng, dtype):
    nt = s.size
    nf = 2 * (nt - 1)
    phi = rng.random(nt - 1, dtype=dtype) * dtype(2.0 * np.pi)
    c = np.zeros(nf, dtype=np.complex64 if dtype is np.float32 else np.complex128)
    c[1:nt] = np.sqrt(dtype(2.0) * s[1:]) * np.exp(1j * phi)
    return c


def series(c, nt, df, dtype):
    nf = c.size
    u = np.fft.ifft(c).real[:nt].astype(dtype) * dtype(nf * np.sqrt(df))
    return u + dtype(UMEAN)


def synthesis(tslen, fmax, dtype):
    nt, df = sample_count(tslen, fmax)
    f, s = spectrum(nt, df, dtype)
    s = s * coherence(f, dtype)
    c = phases(s, np.random.default_rng(ISEED), dtype)
    u = series(c, nt, df, dtype)
    t = np.linspace(0.0, tslen, nt).astype(dtype)
    return t, u


def best_of(work, budget=0.05):
    """Mean time of one call over enough calls to fill the budget, in seconds."""
    calls = 1
    while True:
        start = time.perf_counter()
        for _ in range(calls):
            work()
        spent = time.perf_counter() - start
        if spent >= budget or calls >= 1 << 16:
            return spent / calls
        calls *= 2


def timings(tslen, fmax, dtype):
    nt, df = sample_count(tslen, fmax)
    f, s = spectrum(nt, df, dtype)
    c = phases(s, np.random.default_rng(ISEED), dtype)
    return {
        "whole": lambda: synthesis(tslen, fmax, dtype),
        "spectrum": lambda: spectrum(nt, df, dtype),
        "coherence": lambda: coherence(f, dtype),
        "phases": lambda: phases(s, np.random.default_rng(ISEED), dtype),
        "transform": lambda: np.fft.ifft(c),
    }


def whole_only(argv):
    try:
        tslen, fmax = float(argv[0]), float(argv[1])
        repetitions = int(argv[2]) if len(argv) > 2 else 5
    except (IndexError, ValueError):
        sys.exit("usage: wind_init_numpy.py --whole TSLEN FMAX [REPETITIONS]")
    best = min(best_of(lambda: synthesis(tslen, fmax, np.float64)) for _ in range(repetitions))
    print(f"{best * 1e3:.3f}")


def main(argv):
    if argv[:1] == ["--whole"]:
        whole_only(argv[1:])
        return
    try:
        repetitions = int(argv[0]) if argv else 10
    except ValueError:
        sys.exit("usage: wind_init_numpy.py [REPETITIONS]")
    # The realised variance against the target's: a check that the synthesis is the one meant.
    for dtype in (np.float64, np.float32):
        nt, df = sample_count(600.0, 6.0)
        f, s = spectrum(nt, df, dtype)
        s = s * coherence(f, dtype)
        _, u = synthesis(600.0, 6.0, dtype)
        target = float(np.sum(s[1:]) * df)
        if not 0.3 < float(np.var(u)) / target < 3.0:
            sys.exit(f"wind_init_numpy.py: variance {np.var(u):.4g} against {target:.4g}")
    parts = ["whole", "spectrum", "coherence", "phases", "transform"]
    work = {(d.__name__, case): timings(*case, d) for d in (np.float64, np.float32) for case in CASES}
    best = {key: {p: float("inf") for p in parts} for key in work}
    for _ in range(repetitions):  # interleaved: every case and part once per repetition
        for key, calls in work.items():
            for p in parts:
                best[key][p] = min(best[key][p], best_of(calls[p]))
    print("variant TSLEN FMAX NT whole spectrum coherence phases transform (ms)")
    for (variant, (tslen, fmax)), t in best.items():
        nt, _ = sample_count(tslen, fmax)
        print(variant, f"{tslen:g}", f"{fmax:g}", nt, " ".join(f"{t[p] * 1e3:.2f}" for p in parts))


if __name__ == "__main__":
    try:
        main(sys.argv[1:])
    except KeyboardInterrupt:
        sys.exit(130)
