"""The fatigue and extreme-load tables of a sweep, built from the runs' summaries.

Each run is a dict: "wind_speed" (its bin, m/s), "folder" (as the tables name it) and
"summary" (its summary.json as a dict, or None for a run that failed). The loads are read
from summary["loads"][channel]: "max", "min", "time_of_max", "time_of_min" and
"del_1hz": {"m4": ...}, the 1-Hz damage-equivalent load for each Woehler exponent.

- fatigue_table(): one row per bin with the bin's probability and the mean over its seeds
  of each channel's DEL for each exponent, then one lifetime row (see fatigue.py).
- extremes_table(): per bin and channel the mean of the seeds' maxima (and minima), the
  largest maximum and the smallest minimum, each with its run folder and time.
- loads_csv_statistics(): what the summary gives for each channel, computed from a run's
  loads.csv instead, for summaries written without it.

Tables are (header lines, columns, rows); write_table() writes one as CSV with the header
lines first, each starting with "# ", so pandas.read_csv(path, comment="#") reads it.
"""

import csv
import math

from . import atomic, fatigue, readers

LOAD_KEYS = ["FX", "FY", "FZ", "MX", "MY", "MZ"]


def _number(value):
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        return None
    return float(value) if math.isfinite(value) else None


def exponent_text(key):
    """'m4' -> '4'; None for a key that is not m<number>."""
    if not isinstance(key, str) or not key.startswith("m"):
        return None
    try:
        value = float(key[1:])
    except ValueError:
        return None
    return key[1:] if math.isfinite(value) and value > 0 else None


def _channel(summary, channel):
    loads = (summary or {}).get("loads")
    entry = loads.get(channel) if isinstance(loads, dict) else None
    return entry if isinstance(entry, dict) else {}


def run_dels(summary, channel):
    """{exponent text: DEL} of a summary's channel, numbers only."""
    dels = _channel(summary, channel).get("del_1hz")
    if not isinstance(dels, dict):
        return {}
    out = {}
    for key, value in dels.items():
        m, v = exponent_text(key), _number(value)
        if m is not None and v is not None:
            out[m] = v
    return out


def exponents_of(runs, channels=LOAD_KEYS):
    """The exponents the runs' summaries give DELs for, smallest first."""
    found = set()
    for r in runs:
        for ch in channels:
            found.update(run_dels(r.get("summary"), ch))
    return sorted(found, key=float)


def _bins(runs):
    """The runs grouped by wind speed, slowest bin first: [(speed, [runs])]."""
    by = {}
    for r in runs:
        by.setdefault(float(r["wind_speed"]), []).append(r)
    return sorted(by.items())


def _fmt(value):
    return "" if value is None else repr(float(value))


def fatigue_table(runs, channels=LOAD_KEYS, exponents=None, v_ave=None, cut_in=None,
                  cut_out=None, lifetime_years=20.0, n_eq=1.0e7, describe_v_ave=""):
    """The fatigue table: (header lines, columns, rows).

    Columns: wind_speed, probability, seeds (the runs that gave DELs), then
    <channel>_del_m<m> for every channel and exponent: the mean of the seeds' DELs. The last
    row, wind_speed "lifetime", holds the total probability, the number of runs and each
    channel's lifetime DEL. Without v_ave the probabilities and the lifetime row stay empty.
    cut_in and cut_out default to the first and the last bin.
    """
    exponents = exponents if exponents is not None else exponents_of(runs, channels)
    exponents = [str(m) for m in exponents]
    bins = _bins(runs)
    speeds = [u for u, _ in bins]
    columns = ["wind_speed", "probability", "seeds"] + [
        "%s_del_m%s" % (ch, m) for ch in channels for m in exponents]
    probabilities = None
    notes = []
    if v_ave is not None and speeds:
        lo = speeds[0] if cut_in is None else cut_in
        hi = speeds[-1] if cut_out is None else cut_out
        try:
            probabilities = fatigue.rayleigh_bin_probabilities(speeds, v_ave, lo, hi)
        except ValueError as e:
            notes.append("no lifetime: %s" % e)
    rows, damage = [], {}  # damage[(ch, m)] = [D_b per bin, None where no seed gave one]
    for b, (u, members) in enumerate(bins):
        dels = [{ch: run_dels(r.get("summary"), ch) for ch in channels} for r in members]
        counted = sum(1 for d in dels if any(d[ch] for ch in channels))
        row = [repr(u), _fmt(probabilities[b]) if probabilities else "", counted]
        for ch in channels:
            for m in exponents:
                values = [d[ch][m] for d in dels if m in d[ch]]
                if not values:
                    row.append("")
                    damage.setdefault((ch, m), []).append(None)
                    continue
                row.append(_fmt(math.fsum(values) / len(values)))
                rates = [v ** float(m) for v in values]
                damage.setdefault((ch, m), []).append(math.fsum(rates) / len(rates))
        rows.append(row)
    header = [
        "Fatigue: 1-Hz damage-equivalent loads of each wind-speed bin (the mean over its "
        "seeds) and over the lifetime; the loads' units (N, N m)",
        "DEL = (sum_i n_i S_i^m / T)^(1/m): rainflow ranges S_i with counts n_i (1 or 0.5), "
        "T = steps x DT of the run, Woehler exponent m",
    ]
    if probabilities is None and v_ave is None:
        header.append("no lifetime: the mean wind speed V_ave of an IEC class is needed for the "
                      "bins' probabilities (IEC_CLASS)")
    elif probabilities is not None:
        t_life = lifetime_years * fatigue.SECONDS_PER_YEAR
        header += [
            "DEL_life = (T_life sum_b p_b D_b / N_eq)^(1/m), D_b = the mean over bin b's seeds "
            "of sum_i n_i S_i^m / T",
            "p_b: Rayleigh, P(V < v) = 1 - exp(-pi (v / (2 V_ave))^2), V_ave = %g m/s%s; edges "
            "halfway between bins, the first from cut-in %g m/s, the last to cut-out %g m/s"
            % (v_ave, describe_v_ave, cut_in if cut_in is not None else speeds[0],
               cut_out if cut_out is not None else speeds[-1]),
            "T_life = %g years of 365.25 days = %.10g s; N_eq = %.10g; no damage outside the "
            "bins" % (lifetime_years, t_life, n_eq),
        ]
        life = [repr(math.fsum(probabilities)), sum(r[2] for r in rows)]
        for ch in channels:
            for m in exponents:
                d = damage.get((ch, m), [])
                if any(v is None for v in d):
                    life.append("")
                    gaps = [speeds[i] for i, v in enumerate(d) if v is None]
                    notes.append("%s_del_m%s: no lifetime value, no run at %s m/s gave one"
                                 % (ch, m, " ".join("%g" % g for g in gaps)))
                else:
                    life.append(_fmt(fatigue.lifetime_del(probabilities, d, float(m),
                                                          lifetime_years, n_eq)))
        rows.append(["lifetime"] + life)
    header.append("read with pandas: pandas.read_csv(\"fatigue.csv\", comment=\"#\")")
    return header + notes, columns, rows


def extremes_table(runs, channels=LOAD_KEYS):
    """The extremes table: (header lines, columns, rows), one row per bin and channel."""
    columns = ["wind_speed", "channel", "seeds", "mean_max", "max", "max_folder", "max_time",
               "mean_min", "min", "min_folder", "min_time"]
    rows = []
    for u, members in _bins(runs):
        for ch in channels:
            seen = []
            for r in members:
                st = _channel(r.get("summary"), ch)
                hi, lo = _number(st.get("max")), _number(st.get("min"))
                if hi is None or lo is None:
                    continue
                seen.append((hi, lo, r.get("folder", ""), _number(st.get("time_of_max")),
                             _number(st.get("time_of_min"))))
            if not seen:
                rows.append([repr(u), ch, 0] + [""] * 8)
                continue
            top = max(seen, key=lambda s: s[0])  # the first run of the largest maximum
            bottom = min(seen, key=lambda s: s[1])
            rows.append([repr(u), ch, len(seen),
                         _fmt(math.fsum(s[0] for s in seen) / len(seen)), _fmt(top[0]), top[2],
                         _fmt(top[3]),
                         _fmt(math.fsum(s[1] for s in seen) / len(seen)), _fmt(bottom[1]),
                         bottom[2], _fmt(bottom[4])])
    header = [
        "Extremes: per wind-speed bin and channel, the mean of the seeds' maxima and minima, "
        "the largest maximum and the smallest minimum with the run folder and the time [s] "
        "they occur at; the loads' units (N, N m)",
        "read with pandas: pandas.read_csv(\"extremes.csv\", comment=\"#\")",
    ]
    return header, columns, rows


def prefixed(table, group):
    """The table with the group's (key, value) pairs as its first columns."""
    header, columns, rows = table
    keys = [k for k, _ in group]
    values = [v for _, v in group]
    return header, keys + columns, [values + list(r) for r in rows]


def write_table(path, table):
    """Writes the table whole (atomic.write_file): an OSError names the file."""
    header, columns, rows = table

    def fill(f):
        for line in header:
            f.write("# %s\n" % line)
        writer = csv.writer(f, lineterminator="\n")
        writer.writerow(columns)
        writer.writerows(rows)
    atomic.write_file(path, fill)


def loads_csv_statistics(path, dt, exponents=fatigue.DEFAULT_EXPONENTS):
    """Per channel of a run's loads.csv: del_1hz {"m<m>": DEL}, max, min, time_of_max,
    time_of_min, over the calls that are not repeats (repeat 0) and did not fail (IERR 0).

    T = the number of those calls x dt. Raises ValueError (with the line) on a table it
    cannot read, OSError when the file cannot be opened.
    """
    with open(path, encoding="utf-8", newline="") as f:
        reader = csv.reader(f)
        try:
            names = [c.split(" [")[0].strip() for c in next(reader)]
        except StopIteration:
            raise ValueError("%s: empty" % path)
        missing = [c for c in ["time", "repeat", "IERR"] + LOAD_KEYS if c not in names]
        if missing:
            raise ValueError("%s: no column %s" % (path, " ".join(missing)))
        at = {c: names.index(c) for c in names}
        times, series = [], {ch: [] for ch in LOAD_KEYS}
        for line, row in enumerate(reader, 2):
            try:
                if int(row[at["repeat"]]) != 0 or int(row[at["IERR"]]) != 0:
                    continue
                t = float(row[at["time"]])
                values = {ch: readers.single(row[at[ch]]) for ch in LOAD_KEYS}
            except (ValueError, IndexError):
                raise ValueError("%s:%d: not a row of numbers" % (path, line))
            times.append(t)
            for ch in LOAD_KEYS:
                series[ch].append(values[ch])
    if not times:
        raise ValueError("%s: no calls" % path)
    duration = len(times) * dt
    out = {}
    for ch in LOAD_KEYS:
        s = series[ch]
        i_max = max(range(len(s)), key=s.__getitem__)
        i_min = min(range(len(s)), key=s.__getitem__)
        cycles = fatigue.rainflow(s)
        out[ch] = {"max": s[i_max], "min": s[i_min], "time_of_max": times[i_max],
                   "time_of_min": times[i_min],
                   "del_1hz": {"m%s" % _mtext(m): fatigue.del_1hz(cycles, m, duration)
                               for m in exponents}}
    return out


def _mtext(m):
    """4 -> '4', 4.0 -> '4', 3.5 -> '3.5'."""
    f = float(m)
    return "%d" % f if f == int(f) else "%g" % f
