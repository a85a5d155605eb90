"""Two designs side by side: keldranor-sweep --compare SWEEP_A SWEEP_B.

Reads each sweep's fatigue.csv and extremes.csv, as --collect wrote them, and writes
compare.csv: for every bin (and table group), channel and Woehler exponent both DELs and
their ratio B/A, the same for the lifetime DELs, and both characteristic extremes (per bin,
and each channel's governing one with its design value); compare.png draws the ratios. Two
sweeps whose bins differ are refused: a ratio of loads at other wind speeds says nothing.
"""

import csv
import math
import os

from . import atomic
from .common import PROGRAM, SweepError, describe_os_error
from .readers import LOAD_KEYS

COMPARE_TABLE = "compare.csv"
COMPARE_FIGURE = "compare.png"
EXTREMES = ["characteristic_max", "characteristic_min"]
DESIGN = ["design_max", "design_min"]


def read_csv_table(path):
    """(columns, rows as dicts) of a table whose header lines start with '#'."""
    try:
        with open(path, encoding="utf-8", newline="") as f:
            lines = [l for l in f if not l.startswith("#")]
    except OSError as e:
        raise SweepError("%s: cannot read it: %s; collect the sweep first (%s --collect)"
                         % (path, e.strerror, PROGRAM))
    except UnicodeDecodeError:
        raise SweepError("%s: not a table of %s" % (path, PROGRAM))
    reader = csv.DictReader(lines)
    rows = list(reader)
    columns = reader.fieldnames or []
    if "wind_speed" not in columns:
        raise SweepError("%s: no column wind_speed: not a table of %s" % (path, PROGRAM))
    return columns, rows


def _number(text):
    try:
        v = float(text)
    except (TypeError, ValueError):
        return None
    return v if math.isfinite(v) else None


def _group_columns(columns):
    return columns[:columns.index("wind_speed")]


def _bin_key(row, group):
    """(group values, wind speed as a number or the row's word: lifetime, characteristic)."""
    u = row["wind_speed"]
    return tuple(row.get(g, "") for g in group), (_number(u) if _number(u) is not None else u)


class Sweep:
    """A collected sweep's fatigue and extremes tables."""

    def __init__(self, folder):
        self.folder = folder
        columns, rows = read_csv_table(os.path.join(folder, "fatigue.csv"))
        self.group = _group_columns(columns)
        self.dels = [c for c in columns if "_del_m" in c and c.split("_", 1)[0] in LOAD_KEYS]
        self.fatigue = {_bin_key(r, self.group): r for r in rows}
        self.bins = sorted(k for k in self.fatigue if isinstance(k[1], float))
        path = os.path.join(folder, "extremes.csv")
        self.extremes = {}
        if os.path.exists(path):
            columns, rows = read_csv_table(path)
            if _group_columns(columns) != self.group:
                raise SweepError("%s: its groups (%s) are not those of fatigue.csv (%s)" % (
                    path, " ".join(_group_columns(columns)) or "none",
                    " ".join(self.group) or "none"))
            for r in rows:
                self.extremes[_bin_key(r, self.group) + (r.get("channel"),)] = r


def _describe_bins(bins, group):
    words = []
    for g, u in bins:
        label = ", ".join("%s=%s" % kv for kv in zip(group, g))
        words.append(("%g m/s" % u) + (" (%s)" % label if label else ""))
    return ", ".join(words) or "none"


def check_same_bins(a, b):
    if a.group != b.group:
        raise SweepError("%s and %s are grouped by other keys (%s; %s): compare sweeps of the "
                         "same bins" % (a.folder, b.folder, " ".join(a.group) or "none",
                                        " ".join(b.group) or "none"))
    only_a = sorted(set(a.bins) - set(b.bins))
    only_b = sorted(set(b.bins) - set(a.bins))
    if only_a or only_b:
        raise SweepError("%s and %s have other wind-speed bins (only in the first: %s; only "
                         "in the second: %s): compare sweeps of the same bins"
                         % (a.folder, b.folder, _describe_bins(only_a, a.group),
                            _describe_bins(only_b, b.group)))
    if not a.bins:
        raise SweepError("%s: fatigue.csv holds no wind-speed bin" % a.folder)


def _ratio(x, y):
    if x is None or y is None or x == 0:
        return None
    return y / x


def _fmt(v):
    return "" if v is None else repr(float(v))


def compare_table(a, b):
    """(header lines, columns, rows): long form, one quantity of one bin and channel a row."""
    check_same_bins(a, b)
    dels = [c for c in a.dels if c in b.dels]
    columns = a.group + ["wind_speed", "channel", "quantity", "a", "b", "ratio"]
    rows = []

    def add(key, channel, quantity, x, y):
        group, u = key
        rows.append(list(group) + [repr(u) if isinstance(u, float) else u, channel, quantity,
                                   _fmt(x), _fmt(y), _fmt(_ratio(x, y))])

    life = [k for k in a.fatigue if k[1] == "lifetime" and k in b.fatigue]
    for key in a.bins + sorted(life):
        for column in dels:
            channel, _, m = column.partition("_del_m")
            add(key, channel, "del_m" + m, _number(a.fatigue[key].get(column)),
                _number(b.fatigue[key].get(column)))
    governing = sorted({k[:2] for k in a.extremes if k[1] == "characteristic"}
                       & {k[:2] for k in b.extremes if k[1] == "characteristic"})
    for key in a.bins + governing:
        quantities = EXTREMES + (DESIGN if key[1] == "characteristic" else [])
        for channel in LOAD_KEYS:
            ra, rb = a.extremes.get(key + (channel,)), b.extremes.get(key + (channel,))
            if ra is None or rb is None:
                continue
            for q in quantities:
                add(key, channel, q, _number(ra.get(q)), _number(rb.get(q)))
    header = [
        "Comparison of two sweeps of the same bins: a = %s, b = %s; ratio = b / a (empty where "
        "a is 0 or either is missing)" % (os.path.abspath(a.folder), os.path.abspath(b.folder)),
        "quantity del_m<m>: the 1-Hz damage-equivalent load for Woehler exponent m of the bin "
        "(wind_speed), or over the lifetime (wind_speed lifetime), from each fatigue.csv",
        "quantity characteristic_max, characteristic_min: the bin's characteristic extremes; "
        "on rows wind_speed characteristic each sweep's governing ones and design_max, "
        "design_min, from each extremes.csv; the loads' units (N, N m)",
    ]
    for name, mine, other in (("a", a, b), ("b", b, a)):
        alone = [c for c in mine.dels if c not in other.dels]
        if alone:
            header.append("left out, only in %s: %s" % (name, " ".join(alone)))
    header.append("read with pandas: pandas.read_csv(\"compare.csv\", comment=\"#\")")
    return header, columns, rows


def _line_order(item):
    """DEL lines by exponent (3 before 10), then the extremes; groups in their order."""
    label = item[0]
    if label.startswith("DEL m="):
        m = label[len("DEL m="):].split(" ")[0]
        return (0, _number(m) or 0.0, label)
    return (1, 0.0, label)


def plot_compare(table, a, b, path):
    """Per channel the ratio b / a of the bins' DELs against wind speed, one line per
    exponent (its lifetime ratio dashed), and of the characteristic maxima. False when no
    channel has a ratio to draw."""
    from . import tracefigures
    plt = tracefigures.pyplot()
    header, columns, rows = table
    at = {c: i for i, c in enumerate(columns)}
    series = {}  # channel -> {line label: [(u, ratio)]}
    lifetime = {}  # (channel, quantity) -> ratio
    group_of = lambda r: ", ".join("%s=%s" % (g, r[at[g]]) for g in a.group)
    for r in rows:
        ratio = _number(r[at["ratio"]])
        if ratio is None:
            continue
        ch, q, u, g = r[at["channel"]], r[at["quantity"]], r[at["wind_speed"]], group_of(r)
        label = ("DEL m=%s" % q[len("del_m"):]) if q.startswith("del_m") else \
            "characteristic max" if q == "characteristic_max" else None
        if label is None:
            continue
        label += (" (%s)" % g) if g else ""
        if u == "lifetime":
            lifetime[(ch, label)] = ratio
        elif _number(u) is not None:
            series.setdefault(ch, {}).setdefault(label, []).append((_number(u), ratio))
    channels = [ch for ch in LOAD_KEYS if ch in series]
    if not channels:
        return False
    cols = min(3, len(channels))
    rows_n = (len(channels) + cols - 1) // cols
    fig, axes = plt.subplots(rows_n, cols, figsize=(4.6 * cols, 3.6 * rows_n), squeeze=False)
    colours = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    for ax, ch in zip([x for line in axes for x in line], channels):
        for (label, points), colour in zip(sorted(series[ch].items(), key=_line_order),
                                           colours * 10):
            points.sort()
            style = "x:" if label.startswith("characteristic") else "o-"
            ax.plot([p[0] for p in points], [p[1] for p in points], style, color=colour,
                    label=label, markersize=4)
            if (ch, label) in lifetime:
                ax.axhline(lifetime[(ch, label)], color=colour, linestyle="--", linewidth=0.9)
        ax.axhline(1.0, color="k", linewidth=0.7)
        ax.set_title(ch, fontsize=10)
        ax.set_xlabel("wind speed bin [m/s]")
        ax.set_ylabel("b / a")
        ax.grid(True, alpha=0.3)
        ax.legend(fontsize=7, loc="best")
    for ax in [x for line in axes for x in line][len(channels):]:
        ax.set_visible(False)
    fig.suptitle("Loads of b = %s over a = %s per wind-speed bin (dashed: the lifetime DEL's "
                 "ratio)" % (os.path.basename(os.path.abspath(b.folder)),
                             os.path.basename(os.path.abspath(a.folder))), fontsize=10)
    fig.tight_layout(rect=(0, 0, 1, 0.95))
    atomic.save_figure(fig, path, dpi=90)
    return True


def compare(folder_a, folder_b, out_dir):
    """Writes compare.csv and compare.png into out_dir; returns the exit status (0, or 3
    when a file cannot be written). Raises SweepError for sweeps that cannot be compared."""
    a, b = Sweep(folder_a), Sweep(folder_b)
    table = compare_table(a, b)
    from . import tables
    path = os.path.join(out_dir, COMPARE_TABLE)
    try:
        tables.write_table(path, table)
    except OSError as e:
        print("%s: not written: cannot write %s" % (PROGRAM, describe_os_error(e)))
        return 3
    print("%s: %s  DELs and characteristic extremes of both sweeps, and their ratio"
          % (PROGRAM, path))
    figure = os.path.join(out_dir, COMPARE_FIGURE)
    try:
        drawn = plot_compare(table, a, b, figure)
    except ImportError:
        print("  no figure: matplotlib is missing (Debian: apt-get install python3-matplotlib)")
        return 0
    except OSError as e:
        print("  not written: cannot write %s" % describe_os_error(e))
        return 3
    print("  %s" % figure if drawn else "  no figure: no ratio to draw (every load is 0 in a)")
    return 0
