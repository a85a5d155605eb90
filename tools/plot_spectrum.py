#!/usr/bin/env python3
"""Plot the realised hub wind spectrum of one or more runs against its target.

Usage: python3 tools/plot_spectrum.py RUN_DIR... [-o FILE]

Each RUN_DIR is the output folder of a run of generated wind; its summary.json holds the
Welch estimate of the wind speed U(t) the library used at every step. The upper panel shows,
on log-log axes, the mean realised density over the given runs (seeds of one wind setting,
say) over every frequency the estimate holds, against the Kaimal target S(f) and the
coherence-scaled target S(f) F(f) the series is built on, with the band the series can hold
(1/TSLEN to FMAX) shaded. Where the stand-in's steps fall between the series' samples, the
library's linear interpolation takes variance off near FMAX; that target is drawn too. The
lower panel shows the realised density over that last target, per frequency up to FMAX and
per octave band (the band ratios of the mean, which are also printed). The legend has a row
of its own below the panels.

The runs must share the time step and the length, so that their estimates share the
frequencies. The figure goes to spectrum.png in the first run's folder unless -o names
another file. Needs python3 and matplotlib (Debian: python3-matplotlib).
"""

import argparse
import os
import sys

from keldranor.readers import load_summary


def load(run):
    path = os.path.join(run, "summary.json") if os.path.isdir(run) else run
    try:
        summary = load_summary(path)
    except (OSError, ValueError) as e:
        sys.exit(f"plot_spectrum.py: cannot read {path}: {e}")
    spectrum = summary.get("spectrum")
    if not isinstance(spectrum, dict):
        sys.exit(f"plot_spectrum.py: {path} has no spectrum (a series read from file, or a run "
                 "that did not finish)")
    if not all(isinstance(spectrum.get(k), list) for k in
               ("frequency", "realised", "target_kaimal", "target_coherent")):
        sys.exit(f"plot_spectrum.py: {path}: its spectrum lacks the frequencies, the realised "
                 "density or the targets")
    return path, summary


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("runs", nargs="+", help="run folders (or their summary.json)")
    parser.add_argument("-o", "--output", help="image to write (default: spectrum.png in the first run)")
    args = parser.parse_args()

    summaries = [load(r) for r in args.runs]
    first_path, first = summaries[0]
    frequency = first["spectrum"]["frequency"]
    for path, s in summaries[1:]:
        if s["spectrum"]["frequency"] != frequency:
            sys.exit(f"plot_spectrum.py: {path} has other frequencies than {first_path}: the runs "
                     "must share DT and DURATION")
    from keldranor import tracefigures
    try:
        data = tracefigures.mean_spectrum([s for _, s in summaries])
    except (KeyError, TypeError, IndexError, ValueError) as e:
        sys.exit(f"plot_spectrum.py: the spectra cannot be averaged: {e!r}")

    n = data["runs"]
    print(f"{'band [Hz]':>22} {'realised/target':>16}   (mean of {n} run{'s' if n > 1 else ''})")
    for lo, hi, ratio in data["bands"]:
        print(f"{lo:10.4f} - {hi:8.4f} {ratio:16.3f}")

    try:
        tracefigures.pyplot()
    except ImportError:
        sys.exit("plot_spectrum.py: needs matplotlib; on Debian: apt-get install python3-matplotlib")
    output = args.output or os.path.join(os.path.dirname(os.path.abspath(first_path)), "spectrum.png")
    try:
        tracefigures.save(tracefigures.spectrum_figure(data), output, dpi=90)
    except OSError as e:
        sys.exit(f"plot_spectrum.py: cannot write {output}: {e.strerror or e}")
    print(output)


if __name__ == "__main__":
    main()
