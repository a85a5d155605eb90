#!/usr/bin/env python3
"""A host in Python: the rotor of a stand-in case file on a body that moves in surge alone.

Usage: python3 surge_host.py CASE_FILE [-o DIR] [--mass KG] [--period S] [--damping RATIO]

The body is a mass on a linear spring and dashpot along global x (the wind's direction):

    m x'' + c x' + k x = FX(t),   k = m (2 pi / T)^2,   c = 2 zeta sqrt(k m),

with FX the thrust the library returns for the body's velocity x' and acceleration x''. Each
step calls gfexfo_ once with the body's state at the step's start, then advances the body
by the semi-implicit Euler step v += a dt, x += v dt (stable for dt well under T / pi). The
body does not pitch, so the thrust acts along x and the gyroscopic moment is that of a
rotor on a body that does not turn.

Model limits: one degree of freedom, no hydrodynamics but the linear dashpot, no coupling of
surge into pitch; a sketch of a host, not a platform model (keldranor-run's PLATFORM is one).

The case file's WIND, TURBINE, RESULT, DURATION, DT, RHO, HUBPOS and MODE are used (the
body motion keys are not: the surge model moves the body). The library's traces fort.98
and fort.99 and its result file land in DIR (default: surge/ beside the case file), and
surge.csv there holds time [s], surge [m], velocity [m/s] and FX [N] of every step.
Needs numpy, and the package keldranor (tools/ of the source tree, or installed).
"""

import argparse
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
for tools in (os.path.join(HERE, "..", "..", "tools"),):
    if os.path.isdir(os.path.join(tools, "keldranor")):
        sys.path.insert(0, os.path.abspath(tools))

import numpy as np  # noqa: E402

import keldranor  # noqa: E402


def read_case(path):
    """The KEY = VALUE lines of a stand-in case file (# starts a comment), keys upper-case."""
    values = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0]
            if "=" in line:
                key, value = line.split("=", 1)
                values[key.strip().upper()] = value.split()
    return values


def host_arrays(case, folder):
    """The host arrays of the case: its files by absolute name, its step, density and hub."""
    def name(key):
        return os.path.join(folder, case[key][0])
    return keldranor.HostArrays(
        mode=int(case.get("MODE", ["3"])[0]), dt=float(case["DT"][0]),
        rho=float(case.get("RHO", ["1.225"])[0]),
        hubpos=[float(v) for v in case.get("HUBPOS", ["0", "0", "90"])],
        files=[name("WIND"), name("TURBINE"), case["RESULT"][0]])


def main():
    parser = argparse.ArgumentParser(description="A stand-in case on a body in surge.")
    parser.add_argument("case")
    parser.add_argument("-o", "--output")
    parser.add_argument("--mass", type=float, default=2.0e7, help="kg (default 2e7)")
    parser.add_argument("--period", type=float, default=60.0, help="natural period, s")
    parser.add_argument("--damping", type=float, default=0.05, help="ratio to critical")
    parser.add_argument("--library", help="the library (default: keldranor.find_library())")
    args = parser.parse_args()

    case_file = os.path.abspath(args.case)
    case = read_case(case_file)
    arrays = host_arrays(case, os.path.dirname(case_file))
    dt = float(case["DT"][0])
    steps = round(float(case["DURATION"][0]) / dt)
    m = args.mass
    k = m * (2.0 * math.pi / args.period) ** 2
    c = 2.0 * args.damping * math.sqrt(k * m)

    library = keldranor.Library(args.library)
    out = os.path.abspath(args.output or os.path.join(os.path.dirname(case_file), "surge"))
    os.makedirs(out, exist_ok=True)
    os.chdir(out)  # the library writes its traces and result file here

    x = v = a = 0.0
    rows = []
    for step in range(steps):
        t = step * dt
        arrays.set_step(t, step == 0, velocity=(v, 0.0, 0.0),
                        acceleration=(a, 0.0, 0.0, 0.0, 0.0, 0.0))
        if library.call(arrays) != 0:
            print("surge_host: the library failed at t = %.3f s (its message says why)" % t,
                  file=sys.stderr)
            return 1
        fx = float(arrays.fext[0])
        rows.append((t, x, v, fx))
        a = (fx - c * v - k * x) / m
        v += a * dt
        x += v * dt
    np.savetxt("surge.csv", np.array(rows), delimiter=",", fmt="%.9g", comments="",
               header="time [s],surge [m],velocity [m/s],FX [N]")
    mean_fx = sum(r[3] for r in rows) / len(rows)
    print("surge_host: %d steps; mean thrust %.0f N, static offset FX/k %.3f m, mean surge "
          "%.3f m; surge.csv in %s" % (steps, mean_fx, mean_fx / k,
                                       sum(r[1] for r in rows) / len(rows), out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
