"""The sweep's figures: the loads against wind speed and the spectrum of each set of seeds."""

import math
import os
import re
import subprocess
import sys

from .common import TOOLS_DIR, describe_os_error
from .readers import LOAD_KEYS, STATISTICS
from .values import canonical


def varying_keys(plan):
    """The swept keys that take more than one value (a key given one value sets all runs)."""
    return [k for k in plan["keys"]
            if len({canonical(k, r["values"][k]) for r in plan["rows"]}) > 1]


def group_label(plan, row, leave_out=("ISEED", "UMEAN"), varying=None):
    """What sets a run apart from the others but the keys left out (`varying`: the plan's
    varying_keys, when known)."""
    return ", ".join("%s=%s" % (k, row["values"][k])
                     for k in (varying_keys(plan) if varying is None else varying)
                     if k not in leave_out)


def spectrum_figure(sweep_dir, label):
    return os.path.join(sweep_dir, ("spectrum-%s.png" % safe_name(label)) if label
                        else "spectrum.png")


def figure_names(plan, sweep_dir):
    """Every figure a sweep of this plan may draw."""
    varying = varying_keys(plan)
    labels = {group_label(plan, row, ("ISEED",), varying) for row in plan["rows"]}
    return [os.path.join(sweep_dir, "loads.png")] + sorted(spectrum_figure(sweep_dir, l)
                                                           for l in labels)


def number(value):
    return value if isinstance(value, (int, float)) and not isinstance(value, bool) \
        and math.isfinite(value) else None


def plot_loads(plan, results, path):
    """Thrust and moment statistics of every run against its mean wind speed."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    groups, units = {}, {}
    varying = varying_keys(plan)
    for r in results:
        s = r["summary"]
        if r["failed"] or not s:
            continue
        u = number((s.get("wind") or {}).get("umean"))
        if u is None:
            continue
        groups.setdefault(group_label(plan, r["row"], varying=varying), []).append((u, s.get("loads") or {}))
        units.update(s.get("load_units") or {})
    if not groups:
        return False
    from .loadfigures import TITLES, _grid, _note, zero_channels

    zero = zero_channels(results)
    panels = []
    for key in [k for k in LOAD_KEYS if k not in zero] or ["FX"]:
        unit = units.get(key, "N" if key.startswith("F") else "N m")
        title = TITLES[key]
        panels.append((key, "%s%s [k%s]" % (title[0].upper(), title[1:], unit)))
    speeds_all = sorted({u for runs in groups.values() for u, _ in runs})
    span = (speeds_all[-1] - speeds_all[0]) or 1.0
    fig, flat = _grid(plt, len(panels))
    colours = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    for (label, runs), colour in zip(sorted(groups.items()), colours * 10):
        # Runs at one wind speed (its seeds) sit side by side, a little apart.
        count = {}
        for u, _ in runs:
            count[u] = count.get(u, 0) + 1
        for ax, (key, title) in zip(flat, panels):
            by_speed, seen = {}, {}
            for u, loads in runs:
                st = {k: number((loads.get(key) or {}).get(k)) for k in STATISTICS}
                if st["mean"] is None:
                    continue
                i = seen[u] = seen.get(u, -1) + 1
                x = u + (i - (count[u] - 1) / 2.0) * 0.012 * span
                scale = 1.0e-3
                ax.vlines(x, (st["min"] if st["min"] is not None else st["mean"]) * scale,
                          (st["max"] if st["max"] is not None else st["mean"]) * scale,
                          color=colour, alpha=0.35, linewidth=1)
                ax.errorbar(x, st["mean"] * scale, yerr=(st["std"] or 0.0) * scale, fmt="o",
                            color=colour, markersize=4, capsize=3, alpha=0.8)
                by_speed.setdefault(u, []).append(st["mean"] * scale)
            speeds = sorted(by_speed)
            ax.plot(speeds, [sum(by_speed[u]) / len(by_speed[u]) for u in speeds], "-",
                    color=colour, label=(label or "mean over seeds"))
    for ax, (key, title) in zip(flat, panels):
        ax.set_title(title)
        ax.grid(True, alpha=0.3)
    for ax in flat[-min(len(flat), 3):]:
        ax.set_xlabel("mean wind speed UMEAN [m/s]")
    flat[0].legend(fontsize=8)
    _note(fig, zero)
    fig.suptitle("Rotor loads, one marker per run (seeds side by side): mean, one standard "
                 "deviation (bar), min to max (thin line);\nthe line joins the means over "
                 "the runs at each wind speed", fontsize=11)
    fig.tight_layout(rect=(0, 0.03, 1, 1))
    fig.savefig(path, dpi=100)
    plt.close(fig)
    return True


def safe_name(text):
    return re.sub(r"[^A-Za-z0-9.+-]+", "_", text).strip("_") or "all"


def plot_spectra(plan, results, sweep_dir, python):
    """One figure per set of runs that differ only in their seed: the mean spectrum."""
    script = os.path.join(TOOLS_DIR, "plot_spectrum.py")
    groups = {}
    varying = varying_keys(plan)
    for r in results:
        s = r["summary"]
        if r["failed"] or not s or not s.get("spectrum"):
            continue
        label = group_label(plan, r["row"], ("ISEED",), varying)
        groups.setdefault(label, []).append(os.path.join(r["folder"], "out"))
    if not groups:
        return [], None
    if not os.path.exists(script):
        return [], "tools/plot_spectrum.py is missing"
    written = []
    for label, folders in sorted(groups.items()):
        path = spectrum_figure(sweep_dir, label)
        done = subprocess.run([python, script] + folders + ["-o", path], capture_output=True,
                              text=True, stdin=subprocess.DEVNULL)
        if done.returncode != 0:
            return written, "plot_spectrum.py failed for %s: %s" % (
                label or "the runs", (done.stderr.strip().splitlines() or ["no message"])[-1])
        written.append(path)
    return written, None


def draw_figures(plan, results, sweep_dir):
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        return [], "no figures: matplotlib is missing (Debian: apt-get install python3-matplotlib)"
    figures = []
    loads = os.path.join(sweep_dir, "loads.png")
    try:
        if plot_loads(plan, results, loads):
            figures.append(loads)
    except OSError as e:
        return figures, "no figures: cannot write %s: %s" % (loads, e.strerror or e)
    try:
        spectra, problem = plot_spectra(plan, results, sweep_dir, sys.executable)
    except OSError as e:
        return figures, "no spectrum figures: %s" % describe_os_error(e)
    from .loadfigures import draw_load_figures
    exponents = results[0].get("exponents", []) if results else []
    try:
        more, note = draw_load_figures(plan, results, sweep_dir, exponents)
    except OSError as e:
        return figures + spectra, "no fatigue figures: %s" % describe_os_error(e)
    problems = [p for p in (problem, note) if p]
    return figures + more + spectra, "; ".join(problems) or None
