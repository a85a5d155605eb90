#!/usr/bin/env python3
"""Plot a run's traces: wind speeds, thrust, body motion and gyroscopic moment over time.

Usage: python3 tools/plot_trace.py [RUN] [-o PLOT.png] [--from T0] [--to T1] [--page]

RUN is the folder a case ran in (it holds fort.98 and fort.99, or their compressed forms
fort.98.gz and fort.99.gz) or the channel-98 trace itself; the default is the current
folder. The plot goes to trace.png beside the trace unless -o names another file. The title
names the case and the run: for a run of a sweep, the sweep, the run's number and its swept
values. Needs python3 and matplotlib (Debian: python3-matplotlib).

Panels over time: the wind speeds (U(t), U_c, U_ax, U_n when the notch path ran); the thrust;
the body motion (surge and heave, integrated from the body velocity, and the pitch angle;
sway, roll and yaw when they move; for a coupled run, one with PLATFORM, the platform's six
motions as loads.out gives them); the hub velocity (which moves the relative wind) with the
body's rotation rate omega (which with the rotor's angular momentum H gives the gyroscopic
moment M = omega x H); the moment returned to the host, from fort.99. When the folder holds
the stand-in's summary.json, a last panel sets the thrust of every step against its
controller wind speed U_c over the thrust curve of the table in use, F_T = K Ct(U) U^2 with
Ct interpolated linearly in the table and extended beyond its end rows as the library
extends it; K = 1/2 rho pi R^2 is taken from the trace itself (F_T / (Ct U_c^2)).

--page draws the trace and the run's spectrum check (generated wind) on one page: the time
series on the left; the spectrum, its realised/target ratio and the thrust curve on the right.

Fields used, numbered from 1 as in docs/frames.md:
  fort.98:  1 time, 2 controller wind speed U_c, 6 Ct, 9 thrust F_T, 10 wind speed of the
            series U(t), 11 axial relative wind at the hub U_ax, 12-14 body angular velocity
            omega_g, 15-23 TRANSF (body to global: the angles), 33-35 hub velocity V,
            45-47 body velocity v_g, 48 notch-path wind U_n
  fort.99:  1 time, 5 to 7 the moment returned to the host (M_x, M_y, M_z, body frame)
"""

import argparse
import os
import sys

from keldranor.motionfigures import platform_motion
from keldranor.readers import load_summary, read_trace, thrust_table, trace_file


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("run", nargs="?", default=".", help="run folder or fort.98 (default .)")
    parser.add_argument("-o", "--output", help="PNG to write (default: trace.png beside the trace)")
    parser.add_argument("--from", dest="t0", type=float, help="first time to show, s")
    parser.add_argument("--to", dest="t1", type=float, help="last time to show, s")
    parser.add_argument("--page", action="store_true",
                        help="the trace and the spectrum check on one page")
    args = parser.parse_args()

    trace98 = trace_file(args.run)
    if trace98 is None:
        shown = os.path.join(args.run, "fort.98") if os.path.isdir(args.run) else args.run
        sys.exit(f"plot_trace.py: no channel-98 trace at {shown} (nor {shown}.gz)")
    folder = os.path.dirname(os.path.abspath(trace98))
    trace99 = trace_file(os.path.join(folder, "fort.99"))
    output = args.output or os.path.join(folder, "trace.png")

    try:
        from keldranor import tracefigures
        tracefigures.pyplot()
    except ImportError:
        sys.exit("plot_trace.py: needs matplotlib; on Debian: apt-get install python3-matplotlib")

    try:
        rotor = read_trace(trace98)
        entry = read_trace(trace99) if trace99 else []
    except OSError as e:
        sys.exit(f"plot_trace.py: cannot read the traces: {e.strerror or e}")
    window = (args.t0, args.t1)
    if not tracefigures.in_window(rotor, window):
        sys.exit(f"plot_trace.py: {trace98} holds no line in the chosen time window")
    table = thrust_table(folder)
    title = tracefigures.run_title(folder)
    platform = platform_motion(folder)
    if args.page:
        try:
            summary = load_summary(os.path.join(folder, "summary.json"))
        except (OSError, ValueError) as e:
            sys.exit(f"plot_trace.py: --page needs the run's summary.json: {e}")
        if not summary.get("spectrum"):
            sys.exit("plot_trace.py: --page needs a spectrum check in summary.json (generated "
                     "wind); this run has none")
        fig = tracefigures.run_page(rotor, entry, table, tracefigures.mean_spectrum([summary]),
                                  title, window, platform)
    else:
        fig = tracefigures.trace_figure(rotor, entry, table, title, window, platform)
    try:
        tracefigures.save(fig, output, dpi=110 if not args.page else 100)
    except OSError as e:
        sys.exit(f"plot_trace.py: cannot write {output}: {e.strerror or e}")
    print(output)


if __name__ == "__main__":
    main()
