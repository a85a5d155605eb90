"""The figures of one run (or of the seeds of one wind setting), for plot_trace.py,
plot_spectrum.py, the quick start's page and the sweep's spectrum figures.

- trace_figure(): over time, the wind speeds, the thrust, the body's motion (surge, heave,
  pitch; sway, roll and yaw when they move), the hub velocity with the body's rotation rate,
  and the gyroscopic moment; then every step's thrust against its controller wind over the
  thrust table's curve.
- spectrum_figure(): the realised hub wind spectrum against its targets, and below it the
  realised/target ratio per frequency and per band; the legend in a row of its own.
- run_page(): both on one page, the time series on the left, the spectrum, its ratio and
  the thrust curve on the right.

Each returns a matplotlib Figure (drawn with the Agg backend); save it with save().
Fields of the channel-98 line are numbered from 1 as docs/frames.md numbers them.
"""

import json
import math
import os

from .atomic import save_figure
from .readers import column, load_summary

# Body motion in the channel-98 line: TRANSF (body to global, column by column) in fields
# 15-23, the body's angular velocity omega_g (global) in 12-14, the hub velocity V (global)
# in 33-35, the body velocity v_g (global) in 45-47.
TRANSF = 15
OMEGA_G = 12
HUB_VELOCITY = 33
BODY_VELOCITY = 45


def pyplot():
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    return plt


def prime():
    """Draws a small figure with what the figures use (log axes, their mathtext labels, a
    legend), so that matplotlib's font and text caches are filled: processes forked after it
    draw their first figure at once."""
    import io
    plt = pyplot()
    fig, ax = plt.subplots(figsize=(2, 2))
    ax.loglog([0.01, 0.1, 1.0, 10.0], [1e2, 1e0, 1e-3, 1e-7], label="[(m/s)$^2$/Hz]")
    ax.errorbar([0.1], [1.0], yerr=[0.5], fmt="o", capsize=2)
    ax.legend(fontsize="small")
    ax.set_title("a", fontsize="medium")
    fig.tight_layout()
    fig.savefig(io.BytesIO(), dpi=90, format="png")
    plt.close(fig)


def save(fig, path, dpi):
    """Writes the figure whole as PNG (atomic.save_figure) and closes it; an OSError names
    the file."""
    save_figure(fig, path, dpi)


def _finite(values):
    return [v for v in values if isinstance(v, float) and not math.isnan(v)]


def _moves(values, tolerance):
    finite = _finite(values)
    return bool(finite) and max(abs(v) for v in finite) > tolerance


def _integral(t, v):
    """The running trapezoid integral of v over t, from 0 at the first time (NaN stays NaN)."""
    out, total = [0.0] * len(t), 0.0
    for i in range(1, len(t)):
        total += 0.5 * (v[i] + v[i - 1]) * (t[i] - t[i - 1])
        out[i] = total
    return out


def body_motion(rotor):
    """The body's motion from channel-98 rows: a dict of lists by name.

    Angles come from TRANSF = Rz(yaw) Ry(pitch) Rx(roll): pitch = asin(-R31),
    roll = atan2(R32, R33), yaw = atan2(R21, R11), in degrees. The traces hold no position
    of the body origin, so surge, sway and heave are the body velocity v_g integrated over
    time: the displacement since the first step (the stand-in's harmonic motion starts there
    from its rest position)."""
    t = column(rotor, 1)
    r = {k: column(rotor, TRANSF + k - 1) for k in range(1, 10)}  # value k of TRANSF
    deg = 180.0 / math.pi

    def clip(x):
        return max(-1.0, min(1.0, x))
    motion = {"time": t}
    motion["pitch"] = [math.asin(clip(-v)) * deg for v in r[3]]
    motion["roll"] = [math.atan2(a, b) * deg for a, b in zip(r[6], r[9])]
    motion["yaw"] = [math.atan2(a, b) * deg for a, b in zip(r[2], r[1])]
    for name, k in (("surge", 0), ("sway", 1), ("heave", 2)):
        motion[name] = _integral(t, column(rotor, BODY_VELOCITY + k))
    for name, k in (("V_x", 0), ("V_y", 1), ("V_z", 2)):
        motion[name] = column(rotor, HUB_VELOCITY + k)
    for name, k in (("omega_x", 0), ("omega_y", 1), ("omega_z", 2)):
        motion[name] = [v * deg for v in column(rotor, OMEGA_G + k)]
    return motion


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


def _shown(path):
    """A path as the user would write it: relative to the current folder when inside it."""
    rel = os.path.relpath(path)
    return path if rel.startswith("..") else rel


def run_title(folder):
    """Names the case and the run of the output folder `folder`: the sweep run (its number,
    folder and swept values) when it lies in a sweep, else the case file of its summary."""
    folder = os.path.abspath(folder)
    try:
        case = load_summary(os.path.join(folder, "summary.json")).get("case")
    except (OSError, ValueError):
        case = None
    run_dir = os.path.dirname(folder)
    runs_dir = os.path.dirname(run_dir)
    sweep_dir = os.path.dirname(runs_dir)
    if os.path.basename(folder) == "out" and os.path.basename(runs_dir) == "runs":
        try:
            with open(os.path.join(sweep_dir, "sweep_plan.json"), encoding="utf-8") as f:
                plan = json.load(f)
            name = "runs/" + os.path.basename(run_dir)
            row = next(r for r in plan["rows"] if r.get("folder") == name)
            values = ", ".join("%s=%s" % (k, row["values"][k]) for k in plan.get("keys", [])
                               if k in row.get("values", {}))
            return "Sweep %s, run %s (%s): %s" % (_shown(sweep_dir), row.get("run"), name,
                                                  values or "the case as it stands")
        except (OSError, ValueError, KeyError, TypeError, AttributeError, StopIteration):
            pass
    if isinstance(case, str) and case:
        return "Case %s, run in %s" % (case, _shown(folder))
    return "Run in %s" % _shown(folder)


def in_window(rows, window):
    """The rows whose time (field 1) lies in window = (first, last), either end None."""
    t0, t1 = window
    return [r for r in rows if r and (t0 is None or r[0] >= t0) and (t1 is None or r[0] <= t1)]


# The characters (labels and their handles) one legend row holds across a 12-inch panel.
LEGEND_ROW_CHARACTERS = 190


def _legend_above(ax, lines=None):
    """A legend above the panel, off the curves: in one row, or in two when its labels
    would run beyond the panel's width (a coupled run's six rates)."""
    if lines is None:
        lines = ax.get_lines()
    lines = [l for l in lines if not l.get_label().startswith("_")]
    labels = [l.get_label() for l in lines]
    one_row = sum(len(t) for t in labels) + 6 * len(labels) <= LEGEND_ROW_CHARACTERS
    ax.legend(lines, labels, loc="lower left", bbox_to_anchor=(0, 1.0),
              ncol=len(lines) if one_row else (len(lines) + 1) // 2, fontsize="small",
              frameon=False, borderaxespad=0.2, handlelength=1.6, columnspacing=1.2)


def _motion_panel(ax, t, motion):
    """Prescribed motion: the displacement integrated from the body velocity (surge and
    heave, sway when it moves) and the angles from TRANSF (pitch, roll and yaw when they
    move)."""
    lines = []
    for name, colour in (("surge", "C0"), ("sway", "C4"), ("heave", "C2")):
        if name in ("surge", "heave") or _moves(motion[name], 1e-6):
            lines += ax.plot(t, motion[name], lw=1.0, color=colour,
                             label="%s since the first step [m]" % name)
    ax.set_ylabel("displacement [m]\n(from v_g)")
    twin = ax.twinx()
    for name, colour, style in (("pitch", "C3", "-"), ("roll", "C5", "--"), ("yaw", "C6", ":")):
        if name == "pitch" or _moves(motion[name], 1e-6):
            lines += twin.plot(t, motion[name], lw=1.0, color=colour, ls=style,
                               label="%s [deg] (right axis)" % name)
    twin.set_ylabel("angle [deg]")
    _legend_above(ax, lines)


def _platform_panel(ax, platform, window):
    """A coupled run's six motions as the platform took them (loads.out): the displacement
    of the body origin left, the angles right."""
    keep = [i for i, v in enumerate(platform["Time"]) if in_window([[v]], window)]
    t = [platform["Time"][i] for i in keep]
    lines = []
    for name, colour in (("Surge", "C0"), ("Sway", "C4"), ("Heave", "C2")):
        lines += ax.plot(t, [platform[name][i] for i in keep], lw=1.0, color=colour,
                         label="%s [m]" % name.lower())
    ax.set_ylabel("platform displacement [m]")
    twin = ax.twinx()
    for name, colour, style in (("Pitch", "C3", "-"), ("Roll", "C5", "--"), ("Yaw", "C6", ":")):
        lines += twin.plot(t, [platform[name][i] for i in keep], lw=1.0, color=colour,
                           ls=style, label="%s [deg] (right axis)" % name.lower())
    twin.set_ylabel("platform angle [deg]")
    _legend_above(ax, lines)


def _time_panels(fig, slots, rotor, entry, window=(None, None), platform=None):
    """The panels over time in the gridspec slots given; returns their axes (shared x).
    The body's displacement is integrated from the trace's first step, then cut to the
    window; a coupled run's (`platform`, the columns of its loads.out) is the platform's
    own."""
    full = body_motion(rotor)
    keep = [i for i, r in enumerate(rotor) if in_window([r], window)]
    motion = {k: [v[i] for i in keep] for k, v in full.items()}
    rotor = [rotor[i] for i in keep]
    entry = in_window(entry, window)
    t = column(rotor, 1)
    wanted = ["wind", "thrust", "motion", "velocity"] + (["moment"] if entry else [])
    axes = []
    for slot in slots[:len(wanted)]:
        axes.append(fig.add_subplot(slot, sharex=axes[0] if axes else None))
    panels = dict(zip(wanted, axes))

    ax = panels["wind"]
    # The controller wind speed first and broad: it often equals U_ax or U_n, drawn over it.
    ax.plot(t, column(rotor, 10), lw=0.8, color="0.6", label="wind speed of the series U(t)")
    ax.plot(t, column(rotor, 2), lw=2.4, color="C1", alpha=0.55, label="controller wind speed U_c")
    ax.plot(t, column(rotor, 11), lw=0.8, color="C0", label="axial relative wind at the hub U_ax")
    notch = column(rotor, 48)
    if any(v != 0.0 for v in _finite(notch)):
        ax.plot(t, notch, lw=0.8, color="C2", ls="--", label="notch-path wind U_n")
    ax.set_ylabel("wind speed [m/s]")
    _legend_above(ax)

    ax = panels["thrust"]
    ax.plot(t, [v / 1000.0 for v in column(rotor, 9)], lw=1.0, color="C3", label="thrust F_T")
    ax.set_ylabel("thrust F_T [kN]")
    _legend_above(ax)

    if platform:
        _platform_panel(panels["motion"], platform, window)
    else:
        _motion_panel(panels["motion"], t, motion)

    ax = panels["velocity"]
    lines = []
    for name, colour in (("V_x", "C0"), ("V_y", "C4"), ("V_z", "C2")):
        if name == "V_x" or _moves(motion[name], 1e-6):
            lines += ax.plot(t, motion[name], lw=1.0, color=colour,
                             label="hub velocity %s, global [m/s]" % name)
    ax.set_ylabel("hub velocity [m/s]")
    twin = ax.twinx()
    for name, colour, style in (("omega_y", "C3", "-"), ("omega_x", "C5", "--"),
                                ("omega_z", "C6", ":")):
        if name == "omega_y" or _moves(motion[name], 1e-9):
            lines += twin.plot(t, motion[name], lw=1.0, color=colour, ls=style,
                               label="body rotation rate %s, global [deg/s] (right axis)"
                               % name)
    twin.set_ylabel("rotation rate [deg/s]\n(M = omega x H)")
    _legend_above(ax, lines)

    if entry:
        ax = panels["moment"]
        te = column(entry, 1)
        for field, name in ((5, "M_x"), (6, "M_y"), (7, "M_z")):
            ax.plot(te, [v / 1000.0 for v in column(entry, field)], lw=0.9, label=name)
        ax.set_ylabel("gyroscopic moment\nbody frame [kN m]")
        _legend_above(ax)
    for ax in axes:
        ax.grid(True, lw=0.3)
    axes[-1].set_xlabel("time [s]")
    for ax in axes[:-1]:
        ax.tick_params(labelbottom=False)
    return axes


def thrust_curve_panel(ax, rotor, table):
    """Every step's thrust against its controller wind over K Ct(U) U^2 of the table in use,
    K = 1/2 rho pi R^2 taken from the trace itself (F_T / (Ct U_c^2))."""
    uc, thrust, ct = column(rotor, 2), column(rotor, 9), column(rotor, 6)
    ks = sorted(f / (c * u * u) for f, c, u in zip(thrust, ct, uc)
                if not any(math.isnan(v) for v in (f, c, u)) and c * u * u > 0)
    ax.plot(uc, [v / 1000.0 for v in thrust], ".", ms=3, color="C3", alpha=0.6, zorder=3,
            label="steps: thrust F_T against controller wind U_c")
    finite = _finite(uc)
    if ks and finite:
        k = ks[len(ks) // 2]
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


def trace_figure(rotor, entry, table, title, window=(None, None), platform=None):
    """The trace figure of channel-98 rows `rotor`, channel-99 rows `entry` (may be empty)
    and the thrust table (wind, Ct) or None, over the time window (first, last) given; a
    coupled run's six motions from `platform` (the columns of its loads.out)."""
    plt = pyplot()
    entry = in_window(entry, window)
    panels = 5 if entry else 4
    heights = [1.0] * panels + ([1.5] if table else [])
    fig = plt.figure(figsize=(12, 2.1 * panels + (3.4 if table else 0) + 0.6),
                     layout="constrained")
    grid = fig.add_gridspec(len(heights), 1, height_ratios=heights)
    _time_panels(fig, [grid[i] for i in range(panels)], rotor, entry, window, platform)
    if table:
        thrust_curve_panel(fig.add_subplot(grid[panels]), in_window(rotor, window), table)
    fig.suptitle(title, fontsize="medium")
    return fig


def mean_spectrum(summaries):
    """The mean of the runs' spectrum checks: a dict of the frequencies, the mean realised
    density, the targets, the band the series holds and the band ratios of the mean.
    `summaries` are summary dicts whose spectra share their frequencies."""
    first = summaries[0]["spectrum"]
    frequency = first["frequency"]
    n = len(summaries)
    realised = [math.fsum(s["spectrum"]["realised"][k] for s in summaries) / n
                for k in range(len(frequency))]
    bands = []
    for b, band in enumerate(first.get("bands") or []):
        mean = math.fsum(s["spectrum"]["bands"][b]["realised"] for s in summaries
                         if b < len(s["spectrum"].get("bands") or [])) / n
        target = band.get("target")
        bands.append((band["f_low"], band["f_high"], mean / target if target else math.nan))
    wind = summaries[0].get("wind") or {}
    return {"frequency": frequency, "realised": realised,
            "kaimal": first["target_kaimal"], "coherent": first["target_coherent"],
            "transfer": first.get("interpolation_transfer") or [1.0] * len(frequency),
            "low": first["band_low"], "high": first["band_high"], "runs": n,
            "segment_length": first.get("segment_length"), "bands": bands,
            "umean": wind.get("umean"), "turb": wind.get("turb")}


def spectrum_title(data):
    n = data["runs"]
    return "Hub wind spectrum: UMEAN %s m/s, TURB %s, %d run%s" % (
        data["umean"], data["turb"], n, "s" if n > 1 else "")


def spectrum_panels(density, ratio, legend, data):
    """The density (log-log) over every frequency the estimate holds, the ratio of the
    realised density to the target as the run reads it (S F times the interpolation's
    factor) up to FMAX, and the legend in the axes `legend` (its frame and ticks off), or
    along the foot of `legend` when it is the figure."""
    f_all = data["frequency"]
    keep = [k for k in range(1, len(f_all)) if f_all[k] > 0]
    f = [f_all[k] for k in keep]
    realised = [data["realised"][k] for k in keep]
    coherent = [data["coherent"][k] for k in keep]
    transfer = [data["transfer"][k] for k in keep]
    read = [c * t for c, t in zip(coherent, transfer)]
    interpolated = any(abs(t - 1.0) > 1e-12 for t in transfer)
    for ax in (density, ratio):
        ax.axvspan(data["low"], data["high"], color="0.93", zorder=0,
                   label="band the series holds: 1/TSLEN to FMAX" if ax is density else None)
    density.loglog(f, [data["kaimal"][k] for k in keep], color="k", lw=1.0, ls="--",
                   label="Kaimal target S(f)")
    density.loglog(f, coherent, color="C3", lw=1.2, label="coherence-scaled target S(f) F(f)")
    density.loglog(f, realised, color="C0", lw=1.2, zorder=3,
                   label="realised, Welch (Hann, %s samples), mean of %d"
                   % (data["segment_length"], data["runs"]))
    if interpolated:
        # Over the realised curve, which follows it: dashes leave the blue visible.
        density.loglog(f, read, color="C2", lw=1.4, ls=(0, (4, 3)), zorder=4,
                       label="S(f) F(f) as read between the samples (linear interpolation)")
    positive = [v for v in realised if v > 0]
    tops = [v for v in realised + coherent if v > 0]
    if positive and tops:
        density.set_ylim(min(positive) / 3.0, max(tops) * 3.0)
    density.set_ylabel("one-sided density of U(t)\n[(m/s)$^2$/Hz]")
    density.grid(True, which="major", lw=0.3)
    density.tick_params(labelbottom=False)

    # Per frequency from the third bin on (the first two carry the window's image of the
    # removed mean) up to FMAX, where the target ends; the bands as steps over it.
    points = [(fk, r / t) for k, fk, r, t in zip(keep, f, realised, read)
              if k >= 2 and fk <= data["high"] and t > 0 and r > 0]
    ratio.axhline(1.0, color="k", lw=0.8)
    if points:
        ratio.semilogx([p[0] for p in points], [p[1] for p in points], color="C0", lw=0.7,
                       alpha=0.6, label="realised / target (as read) per frequency")
    bands = [b for b in data["bands"] if b[2] == b[2] and b[2] > 0]
    for i, (lo, hi, value) in enumerate(bands):
        ratio.plot([lo, hi], [value, value], color="C1", lw=2.4, solid_capstyle="butt",
                   label="band ratio, as in sweep.csv (octaves)" if i == 0 else None)
    values = [p[1] for p in points] + [b[2] for b in bands]
    if values:
        lo, hi = max(min(values), 0.1), min(max(values), 10.0)
        ratio.set_yscale("log")
        ratio.set_ylim(min(lo, 0.5) / 1.2, max(hi, 2.0) * 1.2)
    ratio.set_xscale("log")
    from matplotlib.ticker import FixedLocator, NullFormatter, NullLocator, ScalarFormatter
    low, high = ratio.get_ylim()
    ratio.yaxis.set_major_locator(FixedLocator(
        [v for v in (0.1, 0.2, 0.3, 0.5, 0.7, 1.0, 1.4, 2.0, 3.0, 5.0, 10.0) if low <= v <= high]))
    ratio.yaxis.set_major_formatter(ScalarFormatter())
    ratio.yaxis.set_minor_locator(NullLocator())
    ratio.yaxis.set_minor_formatter(NullFormatter())
    ratio.set_ylabel("realised / target")
    ratio.set_xlabel("frequency [Hz]")
    ratio.grid(True, which="major", lw=0.3)
    _frequency_minor_ticks(density, ratio)
    handles, labels = [], []
    for ax in (density, ratio):
        h, l = ax.get_legend_handles_labels()
        handles += h
        labels += l
    if hasattr(legend, "axis"):  # an Axes of its own
        legend.axis("off")
        legend.legend(handles, labels, loc="center", ncol=2, fontsize="small", frameon=False)
    else:  # a Figure: along its foot
        legend.legend(handles, labels, loc="lower center", bbox_to_anchor=(0.5, 0.005), ncol=2,
                      fontsize="small", frameon=False)


def _frequency_minor_ticks(density, ratio):
    """The minor frequency ticks on the ratio panel only, and only those in view. The
    panels share their frequency axis and with it its tickers; left so, both would get a
    tick object for every minor tick of the decades around the view (about 110 in all),
    which makes up a third of the time the figure takes to draw."""
    import matplotlib.axis
    from matplotlib.ticker import NullFormatter, NullLocator

    from .ticks import InView
    own = matplotlib.axis.Ticker()
    own.locator, own.formatter = NullLocator(), NullFormatter()
    own.locator.set_axis(density.xaxis)
    own.formatter.set_axis(density.xaxis)
    density.xaxis.minor = own
    ratio.xaxis.set_minor_locator(InView(ratio.xaxis.get_minor_locator()))


def spectrum_figure(data, title=None):
    plt = pyplot()
    # Fixed margins: a layout engine would draw the figure twice more (the sweep draws
    # one of these per wind setting).
    fig = plt.figure(figsize=(8.5, 7.2))
    grid = fig.add_gridspec(2, 1, height_ratios=[3.0, 1.5], left=0.12, right=0.97,
                            top=0.94, bottom=0.2, hspace=0.06)
    density = fig.add_subplot(grid[0])
    ratio = fig.add_subplot(grid[1], sharex=density)
    spectrum_panels(density, ratio, fig, data)
    fig.suptitle(title or spectrum_title(data), fontsize="medium")
    return fig


def run_page(rotor, entry, table, data, title, window=(None, None), platform=None):
    """The trace and the spectrum on one page: time series left; spectrum, ratio, legend
    and the thrust curve right."""
    plt = pyplot()
    fig = plt.figure(figsize=(20, 12.5), layout="constrained")
    left, right = fig.subfigures(1, 2, width_ratios=[1.25, 1.0])
    entry = in_window(entry, window)
    panels = 5 if entry else 4
    grid = left.add_gridspec(panels, 1)
    _time_panels(left, [grid[i] for i in range(panels)], rotor, entry, window, platform)
    heights = [3.0, 1.4, 0.7] + ([2.6] if table else [])
    grid = right.add_gridspec(len(heights), 1, height_ratios=heights)
    density = right.add_subplot(grid[0])
    ratio = right.add_subplot(grid[1], sharex=density)
    spectrum_panels(density, ratio, right.add_subplot(grid[2]), data)
    density.set_title(spectrum_title(data), fontsize="medium")
    if table:
        thrust_curve_panel(right.add_subplot(grid[3]), in_window(rotor, window), table)
    fig.suptitle(title, fontsize="large")
    return fig
