#!/usr/bin/env python3
"""Plot a run's traces: wind speeds, rotor thrust and gyroscopic moment over time.

Usage: python3 tools/plot_trace.py [RUN] [-o PLOT.png] [--from T0] [--to T1]

RUN is the folder a case ran in (it holds fort.98 and fort.99) or the channel-98 trace
itself; the default is the current folder. The plot goes to trace.png beside the trace
unless -o names another file. Needs python3 and matplotlib (Debian: python3-matplotlib).

Fields used, numbered from 1 as in docs/outputs.md:
  fort.98:  1 time, 2 controller wind speed U_c, 9 thrust F_T, 10 wind speed of the series
            U(t), 11 axial relative wind at the hub U_ax, 48 notch-path wind U_n
  fort.99:  1 time, 5 to 7 the moment returned to the host (M_x, M_y, M_z, body frame)
"""

import argparse
import math
import os
import sys


def read_fields(path):
    """Rows of numbers; a field of asterisks (too wide for its format) reads as NaN."""
    rows = []
    with open(path, encoding="ascii", errors="replace") as f:
        for line in f:
            values = []
            for token in line.split():
                try:
                    values.append(float(token))
                except ValueError:
                    values.append(math.nan)
            if values:
                rows.append(values)
    return rows


def column(rows, field):
    return [r[field - 1] if len(r) >= field else math.nan for r in rows]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("run", nargs="?", default=".", help="run folder or fort.98 (default .)")
    parser.add_argument("-o", "--output", help="PNG to write (default: trace.png beside the trace)")
    parser.add_argument("--from", dest="t0", type=float, help="first time to show, s")
    parser.add_argument("--to", dest="t1", type=float, help="last time to show, s")
    args = parser.parse_args()

    trace98 = os.path.join(args.run, "fort.98") if os.path.isdir(args.run) else args.run
    if not os.path.isfile(trace98):
        sys.exit(f"plot_trace.py: no channel-98 trace at {trace98}")
    folder = os.path.dirname(os.path.abspath(trace98))
    trace99 = os.path.join(folder, "fort.99")
    output = args.output or os.path.join(folder, "trace.png")

    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        sys.exit("plot_trace.py: needs matplotlib; on Debian: apt-get install python3-matplotlib")

    def window(rows):
        return [r for r in rows
                if (args.t0 is None or r[0] >= args.t0) and (args.t1 is None or r[0] <= args.t1)]

    rotor = window(read_fields(trace98))
    if not rotor:
        sys.exit(f"plot_trace.py: {trace98} holds no line in the chosen time window")
    entry = window(read_fields(trace99)) if os.path.isfile(trace99) else []

    t = column(rotor, 1)
    panels = 3 if entry else 2
    fig, axes = plt.subplots(panels, 1, sharex=True, figsize=(11, 2.8 * panels + 0.6))

    ax = axes[0]
    # The controller wind speed first and broad: it often equals U_ax or U_n, drawn over it.
    ax.plot(t, column(rotor, 10), lw=0.8, color="0.6", label="wind speed of the series U(t)")
    ax.plot(t, column(rotor, 2), lw=2.4, color="C1", alpha=0.55, label="controller wind speed U_c")
    ax.plot(t, column(rotor, 11), lw=0.8, color="C0", label="axial relative wind at the hub U_ax")
    notch = column(rotor, 48)
    if any(v != 0.0 for v in notch if not math.isnan(v)):
        ax.plot(t, notch, lw=0.8, color="C2", ls="--", label="notch-path wind U_n")
    ax.set_ylabel("wind speed [m/s]")
    ax.legend(loc="best", fontsize="small", ncol=2)
    ax.grid(True, lw=0.3)

    ax = axes[1]
    ax.plot(t, [v / 1000.0 for v in column(rotor, 9)], lw=1.0, color="C3")
    ax.set_ylabel("thrust F_T [kN]")
    ax.grid(True, lw=0.3)

    if entry:
        ax = axes[2]
        te = column(entry, 1)
        for field, name in ((5, "M_x"), (6, "M_y"), (7, "M_z")):
            ax.plot(te, [v / 1000.0 for v in column(entry, field)], lw=0.9, label=name)
        ax.set_ylabel("gyroscopic moment\nbody frame [kN m]")
        ax.legend(loc="best", fontsize="small", ncol=3)
        ax.grid(True, lw=0.3)

    axes[-1].set_xlabel("time [s]")
    fig.suptitle(f"KELDRANOR run in {os.path.basename(folder) or folder}", fontsize="medium")
    fig.tight_layout()
    fig.savefig(output, dpi=110)
    print(output)


if __name__ == "__main__":
    main()
