#!/usr/bin/env python3
"""Turn a channel-98 rotor-load trace (fort.98) into CSV with named columns and units.

Usage: python3 tools/fort98_to_csv.py [RUN] [-o OUT.csv]

RUN is the folder a case ran in or the trace itself (default: the current folder). The CSV
goes to fort98.csv beside the trace unless -o names another file ("-" for standard output).
The header row names the 64 fields as docs/frames.md lists them, each with its unit in
brackets; the units are SI, as the stand-in's cases are (a host in other units gives its own
length and mass units). A field of asterisks (too wide for its format) is written as nan.
Uses only the Python standard library.
"""

import argparse
import csv
import os
import sys

XYZ = ("x", "y", "z")


def channel_names():
    """The 64 fields of the channel-98 line, in order, as 'name [unit]'."""
    names = ["time [s]"]
    names += [f"U_c {i} [m/s]" for i in range(1, 5)]               # 2-5, four times
    names += ["Ct [-]", "Cp [-]", "P [W]", "F_T [N]", "U [m/s]", "U_ax [m/s]"]  # 6-11
    names += [f"omega_g_{c} [rad/s]" for c in XYZ]                  # 12-14, global
    names += [f"TRANSF_{i} [-]" for i in range(1, 10)]              # 15-23, body to global
    names += [f"T_{i} [-]" for i in range(1, 10)]                   # 24-32, rotor to body
    names += [f"V_{c} [m/s]" for c in XYZ]                          # 33-35 hub velocity
    names += [f"W_rel_{c} [m/s]" for c in XYZ]                      # 36-38 relative wind
    names += [f"r_{c} [m]" for c in XYZ]                            # 39-41 hub, body frame
    names += [f"r_g_{c} [m]" for c in XYZ]                          # 42-44 hub, global
    names += [f"v_g_{c} [m/s]" for c in XYZ]                        # 45-47 body velocity
    names += ["U_n [m/s]", "N_g_x [m/s]", "W_x [m/s]", "V_r_x [m/s]"]  # 48-51
    names += [f"A_{c} [m/s2]" for c in XYZ]                         # 52-54 global
    names += [f"A_b_{c} [m/s2]" for c in XYZ]                       # 55-57 body
    names += [f"A_r_{c} [m/s2]" for c in XYZ]                       # 58-60 rotor
    names += [f"alpha_g_{c} [rad/s2]" for c in XYZ]                 # 61-63 global
    names += ["N [m/s]"]                                            # 64 notch output
    assert len(names) == 64
    return names


def convert(trace, out):
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow(channel_names())
    rows = 0
    with open(trace, encoding="ascii", errors="replace") as f:
        for number, line in enumerate(f, start=1):
            tokens = line.split()
            if not tokens:
                continue
            if len(tokens) != 64:
                sys.exit(f"fort98_to_csv.py: {trace}:{number}: {len(tokens)} fields, not 64")
            values = []
            for token in tokens:
                try:
                    float(token)
                    values.append(token)
                except ValueError:
                    values.append("nan")
            writer.writerow(values)
            rows += 1
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("run", nargs="?", default=".", help="run folder or fort.98 (default .)")
    parser.add_argument("-o", "--output", help="CSV to write (default fort98.csv beside it; - for stdout)")
    args = parser.parse_args()
    trace = os.path.join(args.run, "fort.98") if os.path.isdir(args.run) else args.run
    if not os.path.isfile(trace):
        sys.exit(f"fort98_to_csv.py: no channel-98 trace at {trace}")
    if args.output == "-":
        convert(trace, sys.stdout)
        return
    output = args.output or os.path.join(os.path.dirname(os.path.abspath(trace)), "fort98.csv")
    with open(output, "w", newline="") as out:
        convert(trace, out)
    print(output)


if __name__ == "__main__":
    main()
