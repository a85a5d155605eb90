#!/usr/bin/env python3
"""Plot the realised hub wind spectrum of one or more runs against its target.

Usage: python3 tools/plot_spectrum.py RUN_DIR... [-o FILE]

Each RUN_DIR is the output folder of a run of generated wind; its summary.json holds the
Welch estimate of the wind speed U(t) the library used at every step. The plot shows, on
log-log axes, the mean realised density over the given runs (seeds of one wind setting,
say) against the Kaimal target S(f) and the coherence-scaled target S(f) F(f) the series is
built on, with the band the series can hold (1/TSLEN to FMAX) marked. Where the stand-in's
steps fall between the series' samples, the library's linear interpolation takes variance
off near FMAX; that target is drawn too. The band ratios of the mean are printed.

The runs must share the time step and the length, so that their estimates share the
frequencies. The figure goes to spectrum.png in the first run's folder unless -o names
another file. Needs python3 and matplotlib (Debian: python3-matplotlib).
"""

import argparse
import math
import os
import sys

from keldranor.readers import load_summary


def load(run):
    path = os.path.join(run, "summary.json") if os.path.isdir(run) else run
    try:
        summary = load_summary(path)
    except (OSError, ValueError) as e:
        sys.exit(f"plot_spectrum.py: cannot read {path}: {e}")
    if summary.get("spectrum") is None:
        sys.exit(f"plot_spectrum.py: {path} has no spectrum (a series read from file, or a run "
                 "that did not finish)")
    return path, summary


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("runs", nargs="+", help="run folders (or their summary.json)")
    parser.add_argument("-o", "--output", help="image to write (default: spectrum.png in the first run)")
    args = parser.parse_args()

    summaries = [load(r) for r in args.runs]
    first_path, first = summaries[0]
    spectrum = first["spectrum"]
    frequency = spectrum["frequency"]
    for path, s in summaries[1:]:
        if s["spectrum"]["frequency"] != frequency:
            sys.exit(f"plot_spectrum.py: {path} has other frequencies than {first_path}: the runs "
                     "must share DT and DURATION")
    n = len(summaries)
    realised = [sum(s["spectrum"]["realised"][k] for _, s in summaries) / n
                for k in range(len(frequency))]
    kaimal = spectrum["target_kaimal"]
    coherent = spectrum["target_coherent"]
    transfer = spectrum.get("interpolation_transfer") or [1.0] * len(frequency)
    low, high = spectrum["band_low"], spectrum["band_high"]

    # Band ratios of the mean realised density, as in summary.json but over all runs.
    print(f"{'band [Hz]':>22} {'realised/target':>16}   (mean of {n} run{'s' if n > 1 else ''})")
    for b, band in enumerate(spectrum["bands"]):
        mean = sum(s["spectrum"]["bands"][b]["realised"] for _, s in summaries
                   if b < len(s["spectrum"]["bands"])) / n
        ratio = mean / band["target"] if band["target"] else math.nan
        print(f"{band['f_low']:10.4f} - {band['f_high']:8.4f} {ratio:16.3f}")

    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        sys.exit("plot_spectrum.py: needs matplotlib; on Debian: apt-get install python3-matplotlib")

    keep = [k for k in range(1, len(frequency)) if frequency[k] > 0]
    f = [frequency[k] for k in keep]
    fig, ax = plt.subplots(figsize=(8, 5))
    ax.axvspan(low, high, color="0.93", zorder=0, label="band the series holds: 1/TSLEN to FMAX")
    ax.loglog(f, [realised[k] for k in keep], color="C0", lw=1.2,
              label=f"realised, Welch (Hann, {spectrum['segment_length']} samples), mean of {n}")
    ax.loglog(f, [kaimal[k] for k in keep], color="k", lw=1.0, ls="--", label="Kaimal target S(f)")
    ax.loglog(f, [coherent[k] for k in keep], color="C3", lw=1.2,
              label="coherence-scaled target S(f) F(f)")
    if any(abs(transfer[k] - 1.0) > 1e-12 for k in keep):
        ax.loglog(f, [coherent[k] * transfer[k] for k in keep], color="C2", lw=1.2, ls="--",
                  label="... as read between the samples (linear interpolation)")
    wind = first["wind"]
    ax.set_xlabel("frequency [Hz]")
    ax.set_ylabel("one-sided density of U(t) [(m/s)$^2$/Hz]")
    ax.set_title(f"Hub wind spectrum: UMEAN {wind.get('umean')} m/s, TURB {wind.get('turb')}, "
                 f"{n} run{'s' if n > 1 else ''}", fontsize="medium")
    positive = [v for v in realised[1:] + coherent[1:] if v > 0]
    if positive:
        ax.set_ylim(max(min(positive), max(positive) * 1e-7), max(positive) * 3)
    ax.grid(True, which="major", lw=0.3)
    ax.legend(loc="lower left", fontsize="small")
    fig.tight_layout()
    output = args.output or os.path.join(os.path.dirname(os.path.abspath(first_path)), "spectrum.png")
    fig.savefig(output, dpi=90)
    print(output)


if __name__ == "__main__":
    main()
