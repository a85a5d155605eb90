#!/usr/bin/env python3
"""Plot a coupled run's platform motion spectra, with the platform's natural frequencies.

Usage: python3 tools/plot_motion_spectrum.py [RUN] [-o PLOT.png]

RUN is the folder a coupled case (one with PLATFORM) ran in: it holds loads.out, whose six
motion channels Surge, Sway, Heave (m) and Roll, Pitch, Yaw (deg) are the platform's, and
summary.json, whose platform modes give the undamped natural periods. The default is the
current folder; the plot goes to motion_spectrum.png in it unless -o names another file.

Upper panel: the one-sided densities of surge, sway and heave; lower panel: of roll, pitch
and yaw; each by Welch's estimate (Hann segments of half the record, at most 1200 s, half
overlapping, the mean removed). A dashed line marks each natural frequency, named with its
mode and period. Needs python3 with numpy and matplotlib (Debian: python3-matplotlib).
"""

import argparse
import os
import sys

from keldranor import motionfigures
from keldranor.tracefigures import run_title


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("run", nargs="?", default=".", help="run folder (default .)")
    parser.add_argument("-o", "--output",
                        help="PNG to write (default: motion_spectrum.png in the run folder)")
    args = parser.parse_args()
    folder = os.path.abspath(args.run)
    platform = motionfigures.platform_motion(folder)
    if platform is None:
        sys.exit("plot_motion_spectrum.py: %s holds no coupled run (a loads.out with the six "
                 "motions and a summary.json with the platform's modes)" % args.run)
    try:
        from keldranor import tracefigures
        tracefigures.pyplot()
    except ImportError:
        sys.exit("plot_motion_spectrum.py: needs matplotlib; on Debian: apt-get install "
                 "python3-matplotlib")
    summary = tracefigures.load_summary(os.path.join(folder, "summary.json"))
    title = "Platform motion spectra: " + run_title(folder)
    fig = motionfigures.spectrum_figure(platform, motionfigures.natural_modes(summary), title)
    output = args.output or os.path.join(folder, "motion_spectrum.png")
    try:
        tracefigures.save(fig, output, dpi=100)
    except OSError as e:
        sys.exit(f"plot_motion_spectrum.py: cannot write {output}: {e.strerror or e}")
    print(output)


if __name__ == "__main__":
    main()
