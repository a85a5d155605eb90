#!/usr/bin/env python3
"""Plot a run's traces: wind speeds, rotor thrust and gyroscopic moment over time.

Usage: python3 tools/plot_trace.py [RUN] [-o PLOT.png] [--from T0] [--to T1]

RUN is the folder a case ran in (it holds fort.98 and fort.99) or the channel-98 trace
itself; the default is the current folder. The plot goes to trace.png beside the trace
unless -o names another file. Needs python3 and matplotlib (Debian: python3-matplotlib).

When the folder holds the stand-in's summary.json, a last panel sets the thrust of every
step against its controller wind speed U_c over the thrust curve of the table in use,
F_T = K Ct(U) U^2 with Ct interpolated linearly in the table and extended beyond its end rows
as the library extends it; K = 1/2 rho pi R^2 is taken from the trace itself (F_T / (Ct U_c^2)).

Fields used, numbered from 1 as in docs/outputs.md:
  fort.98:  1 time, 2 controller wind speed U_c, 9 thrust F_T, 10 wind speed of the series
            U(t), 11 axial relative wind at the hub U_ax, 48 notch-path wind U_n
  fort.99:  1 time, 5 to 7 the moment returned to the host (M_x, M_y, M_z, body frame)
"""

import argparse
import math
import os
import sys

from keldranor.readers import column, read_trace, thrust_table


def ct_of(table, u):
    """Ct at u: linear in the table, extended along its first and last rows."""
    wind, ct = table
    if len(wind) == 1:
        return ct[0]
    i = 0
    while i < len(wind) - 2 and u > wind[i + 1]:
        i += 1
    if wind[i + 1] == wind[i]:
        return ct[i + 1] if u >= wind[i] else ct[i]
    return ct[i] + (u - wind[i]) * (ct[i + 1] - ct[i]) / (wind[i + 1] - wind[i])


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

    rotor = window(read_trace(trace98))
    if not rotor:
        sys.exit(f"plot_trace.py: {trace98} holds no line in the chosen time window")
    entry = window(read_trace(trace99)) if os.path.isfile(trace99) else []

    t = column(rotor, 1)
    table = thrust_table(folder)
    panels = 3 if entry else 2
    rows = panels + (1 if table else 0)
    fig = plt.figure(figsize=(11, 2.8 * panels + (3.6 if table else 0) + 0.6))
    grid = fig.add_gridspec(rows, 1, height_ratios=[1] * panels + ([1.3] if table else []))
    axes = [fig.add_subplot(grid[0])]
    for i in range(1, panels):
        axes.append(fig.add_subplot(grid[i], sharex=axes[0]))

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
    for ax in axes[:-1]:
        ax.tick_params(labelbottom=False)

    if table:
        ax = fig.add_subplot(grid[panels])
        uc, thrust, ct = column(rotor, 2), column(rotor, 9), column(rotor, 6)
        ks = sorted(f / (c * u * u) for f, c, u in zip(thrust, ct, uc)
                    if not any(math.isnan(v) for v in (f, c, u)) and c * u * u > 0)
        ax.plot(uc, [v / 1000.0 for v in thrust], ".", ms=3, color="C3", alpha=0.6, zorder=3,
                label="steps: thrust F_T against controller wind U_c")
        if ks:
            k = ks[len(ks) // 2]
            finite = [u for u in uc if not math.isnan(u)]
            lo = min(min(finite), table[0][0], 0.0)
            hi = max(max(finite), table[0][-1])
            us = [lo + (hi - lo) * i / 400 for i in range(401)]
            ax.plot(us, [k * ct_of(table, u) * u * u / 1000.0 for u in us], color="k", lw=1.0,
                    label="K Ct(U) U^2 of the thrust table in use")
            for u in (table[0][0], table[0][-1]):
                ax.axvline(u, color="0.6", lw=0.8, ls=":")
        ax.set_xlabel("controller wind speed U_c [m/s] (dotted: the table's first and last rows)")
        ax.set_ylabel("thrust F_T [kN]")
        ax.legend(loc="best", fontsize="small")
        ax.grid(True, lw=0.3)
    fig.suptitle(f"KELDRANOR run in {os.path.basename(folder) or folder}", fontsize="medium")
    fig.tight_layout()
    fig.savefig(output, dpi=110)
    print(output)


if __name__ == "__main__":
    main()
