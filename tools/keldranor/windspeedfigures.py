"""The load engineer's figures of a sweep: DELs, extremes, thrust and power curves.

- fatigue.png: each channel's 1-Hz DEL against the wind speed, one colour per Woehler
  exponent: the seeds' DELs as dots, the bin's damage-equivalent mean as a line with its
  90 % confidence interval as error bars, the lifetime DEL in the legend;
- extremes.png: each channel's maxima and minima against the wind speed: the seeds' values
  as dots, their mean as a line, the largest maximum and the smallest minimum marked;
- curves.png: the thrust, the power and Ct of the runs (mean, one standard deviation,
  minimum to maximum) over the curves of the turbine's Ct and Cp tables.

Channels that are zero in every run are left out and named in the figure's note. When the
runs fall into several groups (other swept keys than UMEAN and ISEED), each group gets its
own fatigue and extremes figure, named after it.
"""

import math
import os

from . import tables
from .atomic import save_figure
from .collect import table_groups, wind_speed
from .readers import LOAD_KEYS
from .turbine import read_turbine

TITLES = {"FX": "thrust along body x, FX", "FY": "force FY", "FZ": "force FZ",
          "MX": "moment MX", "MY": "moment MY", "MZ": "moment MZ (gyroscopic)"}


def _number(v):
    return v if isinstance(v, (int, float)) and not isinstance(v, bool) and math.isfinite(v) \
        else None


def _ok(results):
    return [r for r in results if not r["failed"] and r["summary"]]


def zero_channels(results):
    """The channels whose minimum and maximum are zero in every run that ended well."""
    zero = []
    for ch in LOAD_KEYS:
        values = []
        for r in _ok(results):
            st = (r["summary"].get("loads") or {}).get(ch) or {}
            values += [_number(st.get("min")), _number(st.get("max"))]
        if values and all(v == 0 for v in values):
            zero.append(ch)
    return zero


def _unit(results, ch):
    for r in _ok(results):
        u = (r["summary"].get("load_units") or {}).get(ch)
        if isinstance(u, str):
            return u
    return "N" if ch.startswith("F") else "N m"


def _grid(plt, count):
    cols = 1 if count == 1 else 2 if count in (2, 4) else 3
    rows = int(math.ceil(count / float(cols)))
    fig, axes = plt.subplots(rows, cols, figsize=(5.2 * cols, 3.6 * rows + 0.9), squeeze=False,
                             sharex=True)
    flat = list(axes.flat)
    for ax in flat[count:]:
        ax.set_visible(False)
    return fig, flat[:count]


def _tick_labels(axis):
    """The major tick labels `axis` will draw, from its locator and formatter (no tick
    objects made), and the formatter's offset text."""
    low, high = sorted(axis.get_view_interval())
    slack = (high - low) * 1e-9
    locs = [v for v in axis.get_major_locator()() if low - slack <= v <= high + slack]
    formatter = axis.get_major_formatter()
    return formatter.format_ticks(locs), formatter.get_offset()


def _end_labels(axis):
    """The labels of the ticks on the lower and the upper end of `axis` ('' where none)."""
    low, high = sorted(axis.get_view_interval())
    slack = (high - low) * 1e-9
    locs = [v for v in axis.get_major_locator()() if low - slack <= v <= high + slack]
    texts = axis.get_major_formatter().format_ticks(locs)
    return (texts[0] if locs and locs[0] - low <= slack else "",
            texts[-1] if locs and high - locs[-1] <= slack else "")


def fit_panels(fig, axes, shared_x, bottom=0.0):
    """Sets the margins and the space between a grid of panels as fig.tight_layout(rect=(0,
    bottom, 1, 1)) does, from the texts around each panel alone: its title, its tick labels
    (as the locator and formatter give them), its axis labels and the figure's suptitle.
    The panels' legends sit inside them. tight_layout measures every tick of every panel,
    made for the purpose, twice with a rect: as long as drawing the figure once more.
    `shared_x`: the x tick labels on the lowest row only."""
    import matplotlib
    from matplotlib.font_manager import FontProperties

    renderer = fig.canvas.get_renderer()
    width, height = fig.get_size_inches()
    inch = fig.dpi
    grid = axes[0].get_subplotspec().get_gridspec()
    rows, cols = grid.get_geometry()
    rc = matplotlib.rcParams
    pad = 1.08 * FontProperties(size=rc["font.size"]).get_size_in_points() / 72.0
    points = 1.0 / 72.0

    def extent(text):
        if not text.get_visible() or not text.get_text():
            return 0.0, 0.0
        box = text.get_window_extent(renderer)
        return box.width / inch, box.height / inch

    def labels(strings, size):
        prop = FontProperties(size=size)
        sizes = [renderer.get_text_width_height_descent(t, prop, ismath=False)
                 for t in strings if t]
        return (max(w for w, _, _ in sizes) / inch, max(h for _, h, _ in sizes) / inch) \
            if sizes else (0.0, 0.0)

    # Inches of decoration around each panel: left, right, top, bottom.
    around = {}
    for ax in axes:
        if not ax.get_visible():
            continue
        spec = ax.get_subplotspec()
        row, col = spec.rowspan.start, spec.colspan.start
        y_labels, y_offset = _tick_labels(ax.yaxis)
        y_width, _ = labels(y_labels, rc["ytick.labelsize"])
        left = y_width + (rc["ytick.major.size"] + rc["ytick.major.pad"]) * points
        label_width, _ = extent(ax.yaxis.label)
        if label_width:
            left += ax.yaxis.labelpad * points + extent(ax.yaxis.label)[0]
        title_width, title_height = extent(ax.title)
        top = title_height + rc["axes.titlepad"] * points if title_height else 0.0
        if y_offset:
            top = max(top, labels([y_offset], rc["ytick.labelsize"])[1])
        below = 0.0
        right = 0.0
        if not shared_x or row == rows - 1:
            x_labels, x_offset = _tick_labels(ax.xaxis)
            _, x_height = labels(x_labels + [x_offset], rc["xtick.labelsize"])
            below = x_height + (rc["xtick.major.size"] + rc["xtick.major.pad"]) * points
            # Half the end labels stand out when their ticks sit on the ends of the axis.
            ends = _end_labels(ax.xaxis)
            left = max(left, labels([ends[0]], rc["xtick.labelsize"])[0] / 2.0)
            right = labels([ends[1]], rc["xtick.labelsize"])[0] / 2.0
        label_width, label_height = extent(ax.xaxis.label)
        if label_height:
            below += ax.xaxis.labelpad * points + label_height
        # A title wider than its panel, centred over it.
        panel = ax.get_position().width * width
        right = max(right, (title_width - panel) / 2.0)
        left = max(left, (title_width - panel) / 2.0)
        around[row, col] = left, right, top, below
    if not around:
        return
    margin_left = (max(v[0] for (r, c), v in around.items() if c == 0) + pad) / width
    margin_right = (max(v[1] for (r, c), v in around.items() if c == cols - 1) + pad) / width
    margin_top = max(v[2] for (r, c), v in around.items() if r == 0) + pad
    suptitle = fig._suptitle
    if suptitle is not None and suptitle.get_text():
        margin_top += extent(suptitle)[1] + pad
    margin_top /= height
    margin_bottom = bottom + (max(v[3] for (r, c), v in around.items() if r == rows - 1)
                              + pad) / height
    subplots = {"left": margin_left, "right": 1.0 - margin_right, "bottom": margin_bottom,
                "top": 1.0 - margin_top}
    if cols > 1:
        gap = (max(around[r, c][1] + around.get((r, c + 1), (0.0,) * 4)[0]
                   for r, c in around if c < cols - 1) + pad) / width
        subplots["wspace"] = gap / ((1.0 - margin_left - margin_right - gap * (cols - 1)) / cols)
    if rows > 1:
        gap = (max(around[r, c][3] + around.get((r + 1, c), (0.0,) * 4)[2]
                   for r, c in around if r < rows - 1) + pad) / height
        subplots["hspace"] = gap / ((1.0 - margin_top - margin_bottom - gap * (rows - 1)) / rows)
    fig.subplots_adjust(**subplots)


def _note(fig, zero):
    if zero:
        fig.text(0.01, 0.005, "Not drawn, zero in every run: %s" % " ".join(zero), fontsize=8,
                 ha="left", va="bottom", color="0.3")


def _group_name(base, group, many):
    if not many or not group:
        return base + ".png"
    text = "_".join("%s_%s" % (k, v) for k, v in group)
    text = "".join(c if c.isalnum() or c in ".+-" else "_" for c in text)
    return "%s-%s.png" % (base, text)


def _finish(plt, fig, axes, title, group, zero, sweep_dir, base, many):
    """Titles a group's figure, names the channels left out, writes it; returns its path."""
    if group:
        title += "\n" + ", ".join("%s=%s" % kv for kv in group)
    fig.suptitle(title, fontsize=10)
    _note(fig, zero)
    fit_panels(fig, axes, True, bottom=0.03)
    path = os.path.join(sweep_dir, _group_name(base, group, many))
    save_figure(fig, path, dpi=90)
    return path


def _fatigue_panel(ax, ch, unit, runs, table, exponents, colours):
    """One channel's DELs: the seeds as dots, each bin's damage-equivalent mean as a line
    with its 90 % interval as error bars, the lifetime DEL in the legend."""
    columns, rows = table
    bins = [dict(zip(columns, r)) for r in rows if r[0] != "lifetime"]
    life = dict(zip(columns, rows[-1])) if rows and rows[-1][0] == "lifetime" else {}
    for m, colour in zip(exponents, colours * 3):
        points = [(r["wind_speed"], tables.run_dels(r["summary"], ch).get(m))
                  for r in runs if r["summary"]]
        points = [(u, d * 1e-3) for u, d in points if d is not None]
        if not points:
            continue
        ax.plot([u for u, _ in points], [d for _, d in points], ".", color=colour,
                alpha=0.45, markersize=4)
        line = [(float(b["wind_speed"]), float(b["%s_del_m%s" % (ch, m)]) * 1e-3, b)
                for b in bins if b.get("%s_del_m%s" % (ch, m)) not in (None, "")]
        low = [d - float(b["ci90_low_%s_m%s" % (ch, m)]) * 1e-3
               if b.get("ci90_low_%s_m%s" % (ch, m)) else 0.0 for _, d, b in line]
        high = [float(b["ci90_high_%s_m%s" % (ch, m)]) * 1e-3 - d
                if b.get("ci90_high_%s_m%s" % (ch, m)) else 0.0 for _, d, b in line]
        label = "m = %s" % m
        value = life.get("%s_del_m%s" % (ch, m))
        if value not in (None, ""):
            label += ": lifetime %.4g k%s" % (float(value) * 1e-3, unit)
        ax.errorbar([u for u, _, _ in line], [d for _, d, _ in line], yerr=[low, high],
                    fmt="-o", color=colour, markersize=3, capsize=2.5, elinewidth=0.9,
                    label=label)
    ax.set_title("1-Hz DEL of the %s [k%s]" % (TITLES[ch], unit), fontsize=10)
    ax.grid(True, alpha=0.3)
    ax.legend(fontsize=7, loc="best")


def plot_fatigue(plan, results, sweep_dir, exponents):
    from .collect import fatigue_options, table_runs
    import matplotlib.pyplot as plt

    f = plan.get("fatigue") or {}
    if f.get("ultimate"):
        return []  # an ultimate-load case: its figure is extremes.png
    zero = zero_channels(results)
    channels = [ch for ch in LOAD_KEYS if ch not in zero]
    groups = table_groups(plan, results)
    written = []
    colours = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    for group, members in groups:
        runs = table_runs(members)
        if not channels or not any(r["summary"] for r in runs):
            continue
        _, columns, rows = tables.fatigue_table(runs, channels=channels, exponents=exponents,
                                                **fatigue_options(plan))
        has_life = bool(rows) and rows[-1][0] == "lifetime"
        fig, axes = _grid(plt, len(channels))
        for ax, ch in zip(axes, channels):
            _fatigue_panel(ax, ch, _unit(results, ch), runs, (columns, rows), exponents,
                           colours)
        for ax in axes[-min(len(axes), 3):]:
            ax.set_xlabel("wind speed bin UMEAN [m/s]")
        title = "1-Hz DEL = (sum n_i S_i^m / T)^(1/m): seeds (dots), each bin's " \
                "(mean DEL^m)^(1/m) (line) and its 90 % interval (bars)"
        if has_life:
            title += ";\nlifetime DEL = (A T_life sum p_b D_b / N_eq)^(1/m), %g years, A = %g, " \
                     "N_eq = %.3g, Rayleigh V_ave = %g m/s" % (
                         f.get("lifetime", 20.0), f.get("availability", 1.0),
                         f.get("n_eq", 1e7), f.get("v_ave"))
        written.append(_finish(plt, fig, axes, title, group, zero, sweep_dir, "fatigue",
                               len(groups) > 1))
    return written


def plot_extremes(plan, results, sweep_dir):
    import matplotlib.pyplot as plt

    zero = zero_channels(results)
    channels = [ch for ch in LOAD_KEYS if ch not in zero]
    groups = table_groups(plan, results)
    written = []
    for group, members in groups:
        ok = [r for r in _ok(members) if wind_speed(r) is not None]
        if not channels or not ok:
            continue
        fig, axes = _grid(plt, len(channels))
        for ax, ch in zip(axes, channels):
            unit = _unit(results, ch)
            for key, colour, marker, pick, label in (
                    ("max", "C3", "^", max, "maxima"), ("min", "C0", "v", min, "minima")):
                by = {}
                for r in ok:
                    v = _number(((r["summary"].get("loads") or {}).get(ch) or {}).get(key))
                    if v is not None:
                        by.setdefault(wind_speed(r), []).append(v * 1e-3)
                speeds = sorted(by)
                if not speeds:
                    continue
                ax.plot([u for u in speeds for _ in by[u]], [v for u in speeds for v in by[u]],
                        ".", color=colour, alpha=0.45, markersize=4)
                ax.plot(speeds, [sum(by[u]) / len(by[u]) for u in speeds], "-", color=colour,
                        label="mean of the seeds' %s" % label)
                ax.plot(speeds, [pick(by[u]) for u in speeds], marker, color=colour,
                        markersize=6, label=("largest maximum" if key == "max"
                                             else "smallest minimum"))
            ax.set_title("%s [k%s]" % (TITLES[ch], unit), fontsize=10)
            ax.grid(True, alpha=0.3)
        axes[0].legend(fontsize=7, loc="best")
        for ax in axes[-min(len(axes), 3):]:
            ax.set_xlabel("wind speed bin UMEAN [m/s]")
        title = "Extreme loads per wind-speed bin: each seed's maximum and minimum (dots), " \
                "their mean (line), the extreme of the bin (triangle)"
        written.append(_finish(plt, fig, axes, title, group, zero, sweep_dir, "extremes",
                               len(groups) > 1))
    return written


def _case_rho(folder):
    try:
        with open(os.path.join(folder, "case.txt"), encoding="utf-8", errors="replace") as f:
            for line in f:
                name, eq, value = line.split("#")[0].partition("=")
                if eq and name.strip().upper() == "RHO":
                    return float(value.split()[0])
    except (OSError, ValueError, IndexError):
        pass
    return None


def plot_curves(plan, results, sweep_dir):
    """Thrust, power and Ct of the runs against the wind speed, over the tables' curves."""
    import matplotlib.pyplot as plt

    ok = [r for r in _ok(results) if wind_speed(r) is not None]
    if not ok:
        return [], None
    note = None
    table = rho = None
    try:
        table = read_turbine(os.path.join(ok[0]["folder"], "turbine.inp"))
        rho = _case_rho(ok[0]["folder"])
    except (OSError, ValueError) as e:
        note = "curves.png: no table curves: turbine.inp cannot be read (%s)" % e
    panels = [("thrust", "thrust F_T [kN]", 1e-3), ("power", "power P [MW]", 1e-6),
              ("ct", "thrust coefficient Ct [-]", 1.0)]
    fig, axes = plt.subplots(1, 3, figsize=(15, 4.6))
    speeds = sorted({wind_speed(r) for r in ok})
    for ax, (key, title, scale) in zip(axes, panels):
        by = {}
        xs, means, lows, highs, stds = [], [], [], [], []
        for r in ok:
            st = (r["summary"].get("trace") or {}).get(key) or {}
            mean = _number(st.get("mean"))
            if mean is None:
                continue
            u = wind_speed(r)
            xs.append(u)  # the seeds at their bin's speed, not beside it
            lo, hi = _number(st.get("min")), _number(st.get("max"))
            lows.append((lo if lo is not None else mean) * scale)
            highs.append((hi if hi is not None else mean) * scale)
            means.append(mean * scale)
            stds.append((_number(st.get("std")) or 0.0) * scale)
            by.setdefault(u, []).append(mean * scale)
        if xs:
            # One call per kind of mark for all the runs: thousands draw as fast as a few.
            ax.vlines(xs, lows, highs, color="C0", alpha=0.3, linewidth=1)
            ax.errorbar(xs, means, yerr=stds, fmt="o", color="C0", markersize=3, capsize=2,
                        alpha=0.8)
        if by:
            xs = sorted(by)
            ax.plot(xs, [sum(by[u]) / len(by[u]) for u in xs], "-", color="C0",
                    label="runs: mean, std (bar), min-max (line)")
        if table is not None and rho is not None:
            area = math.pi * table["radius"] ** 2
            if key == "thrust":
                us, cs = table["ct"]
                ax.plot(us, [0.5 * rho * area * c * u * u * scale for u, c in zip(us, cs)], "--",
                        color="C3", label="0.5 rho A Ct U^2 of the Ct table")
            elif key == "power":
                us, cs = table["cp"]
                ax.plot(us, [0.5 * rho * area * c * u ** 3 * scale for u, c in zip(us, cs)],
                        "--", color="C3", label="0.5 rho A Cp U^3 of the Cp table")
            else:
                us, cs = table["ct"]
                ax.plot(us, cs, "--", color="C3", label="Ct table")
            ax.set_xlim(min(speeds[0], us[0]) - 0.5, max(speeds[-1], us[-1]) + 0.5)
        ax.set_title(title, fontsize=10)
        ax.set_xlabel("wind speed bin UMEAN [m/s]")
        ax.grid(True, alpha=0.3)
        ax.legend(fontsize=7, loc="best")
    fig.suptitle("Thrust and power curves of the sweep (the tables' curves at the steady wind "
                 "speed, rho = %s kg/m3)" % ("%g" % rho if rho else "?"), fontsize=10)
    fit_panels(fig, list(axes), False)
    path = os.path.join(sweep_dir, "curves.png")
    save_figure(fig, path, dpi=90)
    return [path], note
