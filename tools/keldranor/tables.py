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

from . import atomic, fatigue, readers, scatter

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


def _edges(speeds, cut_in, cut_out):
    """The outer edges of the bins: cut-in and cut-out where given, else half the spacing of
    the neighbouring bin beyond the first and the last one (full-width end bins); (None,
    None) for a single bin without both."""
    lo, hi = cut_in, cut_out
    if len(speeds) > 1:
        lo = speeds[0] - (speeds[1] - speeds[0]) / 2.0 if lo is None else lo
        hi = speeds[-1] + (speeds[-1] - speeds[-2]) / 2.0 if hi is None else hi
    return lo, hi


def _probabilities(speeds, v_ave, cut_in, cut_out, notes):
    """The bins' Rayleigh probabilities, or None with the reason among the notes."""
    if v_ave is None or not speeds:
        return None
    lo, hi = _edges(speeds, cut_in, cut_out)
    if lo is None or hi is None:
        notes.append("no lifetime: one wind-speed bin (%g m/s) without CUT_IN and CUT_OUT has "
                     "no width, so no share of the time" % speeds[0])
        return None
    try:
        p = fatigue.rayleigh_bin_probabilities(speeds, v_ave, max(lo, 0.0), hi)
    except ValueError as e:
        notes.append("no lifetime: %s" % e)
        return None
    if not math.fsum(p) > 0:
        notes.append("no lifetime: the bins %g to %g m/s hold no share of the time (cut-in %g, "
                     "cut-out %g m/s)" % (speeds[0], speeds[-1], lo, hi))
        return None
    return p


def bin_probabilities(runs, v_ave, cut_in=None, cut_out=None):
    """(the bins' speeds, their probabilities or None, notes on why none) as the fatigue
    table has them."""
    notes = []
    speeds = [u for u, _ in _bins(runs)]
    return speeds, _probabilities(speeds, v_ave, cut_in, cut_out, notes), notes


def _bin_cells(dels, channels, exponents):
    """A bin's cells: {(ch, m): scatter.seed_scatter() of its seeds' DELs, or None}."""
    cells = {}
    for ch in channels:
        for m in exponents:
            values = [d[ch][m] for d in dels if m in d[ch]]
            cells[(ch, m)] = scatter.seed_scatter(values, m) if values else None
    return cells


def _lifetime_row(bins, probabilities, pairs, life, notes):
    """The lifetime row's DEL cells, and the bins' damage shares {(ch, m): [share]}."""
    speeds = [u for u, _, _ in bins]
    cells, shares = [], {}
    for ch, m in pairs:
        d = [c[(ch, m)]["del"] ** float(m) if c[(ch, m)] else None for _, _, c in bins]
        if any(v is None for v in d):
            cells.append("")
            gaps = [speeds[i] for i, v in enumerate(d) if v is None]
            notes.append("%s_del_m%s: no lifetime value, no run at %s m/s gave one"
                         % (ch, m, " ".join("%g" % g for g in gaps)))
            continue
        value = fatigue.lifetime_del(probabilities, d, float(m), life["years"], life["n_eq"],
                                     life["availability"])
        if not (math.isfinite(value) and value >= 0):
            cells.append("")
            notes.append("%s_del_m%s: no lifetime value, it is not a finite number (%r); check "
                         "LIFETIME and N_EQ" % (ch, m, value))
            continue
        cells.append(_fmt(value))
        total = math.fsum(p * v for p, v in zip(probabilities, d))
        if total > 0:
            shares[(ch, m)] = [p * v / total for p, v in zip(probabilities, d)]
    return cells, shares


def fatigue_table(runs, channels=LOAD_KEYS, exponents=None, v_ave=None, cut_in=None,
                  cut_out=None, lifetime_years=20.0, n_eq=1.0e7, describe_v_ave="",
                  availability=1.0, ultimate=None):
    """The fatigue table: (header lines, columns, rows).

    Columns: wind_speed, probability, seeds (the runs that gave DELs), <ch>_del_m<m> (the
    damage-equivalent mean of the seeds' DELs, (mean DEL^m)^(1/m)), damage_share_<ch>_m<m>
    (the bin's share of the lifetime damage), then the seeds' scatter: cov_<ch>_m<m>,
    ci90_low_<ch>_m<m>, ci90_high_<ch>_m<m>, seeds_5pct_<ch>_m<m> (scatter.py). The last row,
    wind_speed "lifetime", holds the total probability, the runs and each lifetime DEL.
    Without v_ave, or with `ultimate` (the reason an ultimate-load case has no lifetime),
    the probabilities and the lifetime row stay out and the header says why. cut_in and
    cut_out are the outer bin edges (default: full-width end bins).
    """
    exponents = [str(m) for m in (exponents if exponents is not None
                                  else exponents_of(runs, channels))]
    pairs = [(ch, m) for ch in channels for m in exponents]
    columns = ["wind_speed", "probability", "seeds"] + ["%s_del_m%s" % p for p in pairs]
    for kind in ("damage_share", "cov", "ci90_low", "ci90_high", "seeds_5pct"):
        columns += ["%s_%s_m%s" % (kind, ch, m) for ch, m in pairs]
    notes = []
    bins = []
    for u, members in _bins(runs):
        dels = [{ch: run_dels(r.get("summary"), ch) for ch in channels} for r in members]
        counted = sum(1 for d in dels if any(d[ch] for ch in channels))
        bins.append((u, counted, _bin_cells(dels, channels, exponents)))
    speeds = [u for u, _, _ in bins]
    probabilities = None if ultimate else _probabilities(speeds, v_ave, cut_in, cut_out, notes)
    life = {"years": lifetime_years, "n_eq": n_eq, "availability": availability}
    life_cells, shares = (_lifetime_row(bins, probabilities, pairs, life, notes)
                          if probabilities else ([], {}))
    rows = []
    for b, (u, counted, cells) in enumerate(bins):
        row = [repr(u), _fmt(probabilities[b]) if probabilities else "", counted]
        row += [_fmt(cells[p]["del"]) if cells[p] else "" for p in pairs]
        row += [_fmt(shares[p][b]) if p in shares else "" for p in pairs]
        for key in ("cov", "ci_low", "ci_high", "seeds_needed"):
            row += [_cell(cells[p][key]) if cells[p] else "" for p in pairs]
        rows.append(row)
    header = _fatigue_header(probabilities, v_ave, ultimate, life, describe_v_ave,
                             _edges(speeds, cut_in, cut_out))
    if probabilities:
        rows.append(["lifetime", repr(math.fsum(probabilities)), sum(b[1] for b in bins)]
                    + life_cells + [_fmt(math.fsum(shares[p])) if p in shares else ""
                                    for p in pairs] + [""] * (4 * len(pairs)))
    return header + notes, columns, rows


def _cell(value):
    if value is None:
        return ""
    return value if isinstance(value, int) else _fmt(value)


def _fatigue_header(probabilities, v_ave, ultimate, life, describe_v_ave, edges):
    header = [
        "Fatigue: 1-Hz damage-equivalent loads of each wind-speed bin (the damage-equivalent "
        "mean over its seeds) and over the lifetime; the loads' units (N, N m)",
        "DEL = (sum_i n_i S_i^m / T)^(1/m): rainflow ranges S_i with counts n_i (1 or 0.5), "
        "T = steps x DT of the run, Woehler exponent m; a bin's DEL = (mean over its seeds "
        "of DEL^m)^(1/m)",
        "seed scatter: cov = standard deviation / mean of the seeds' DELs; ci90 = the 90 %% "
        "interval of the bin's DEL, Student t (n - 1 degrees of freedom) on the seeds' D = "
        "DEL^m, raised to 1/m; seeds_5pct = the fewest seeds whose interval lies within "
        "+-%g %% of the DEL at this scatter; empty for fewer than two seeds" % (
            100 * scatter.TOLERANCE),
    ]
    if ultimate:
        header.append("no lifetime: %s" % ultimate)
    elif probabilities is None and v_ave is None:
        header.append("no lifetime: the mean wind speed V_ave of an IEC class is needed for the "
                      "bins' probabilities (IEC_CLASS)")
    elif probabilities is not None:
        t_life = life["years"] * fatigue.SECONDS_PER_YEAR
        header += [
            "DEL_life = (A T_life sum_b p_b D_b / N_eq)^(1/m), D_b = the mean over bin b's "
            "seeds of sum_i n_i S_i^m / T = DEL_b^m; damage_share = p_b D_b / sum_b p_b D_b",
            "p_b: Rayleigh, P(V < v) = 1 - exp(-pi (v / (2 V_ave))^2), V_ave = %g m/s%s; edges "
            "halfway between bins, the first from %g m/s, the last to %g m/s"
            % (v_ave, describe_v_ave, edges[0], edges[1]),
            "T_life = %g years of 365.25 days = %.10g s; availability A = %g; N_eq = %.10g; "
            "no damage outside the bins" % (life["years"], t_life, life["availability"],
                                            life["n_eq"]),
        ]
    header.append("read with pandas: pandas.read_csv(\"fatigue.csv\", comment=\"#\")")
    return header


CHARACTERISTIC_SEEDS = 6
DEFAULT_SAFETY_FACTOR = 1.35


def _std(values):
    n = len(values)
    if n < 2:
        return None
    mean = math.fsum(values) / n
    return math.sqrt(math.fsum((v - mean) ** 2 for v in values) / (n - 1))


def _characteristic(values, pick):
    """A bin's characteristic extreme: the mean of its seeds' extremes with six seeds or
    more, the largest (pick max) or smallest (pick min) with fewer."""
    if len(values) >= CHARACTERISTIC_SEEDS:
        return math.fsum(values) / len(values)
    return pick(values)


def _extremes_bin(u, ch, seen):
    """One bin's row of a channel, and its (characteristic max, min) with their runs."""
    top = max(seen, key=lambda s: s[0])  # the first run of the largest maximum
    bottom = min(seen, key=lambda s: s[1])
    highs, lows = [s[0] for s in seen], [s[1] for s in seen]
    char = (_characteristic(highs, max), _characteristic(lows, min))
    row = [repr(u), ch, len(seen), _fmt(math.fsum(highs) / len(seen)), _fmt(top[0]), top[2],
           _fmt(top[3]), _fmt(_std(highs)), _fmt(char[0]),
           _fmt(math.fsum(lows) / len(seen)), _fmt(bottom[1]), bottom[2], _fmt(bottom[4]),
           _fmt(_std(lows)), _fmt(char[1])]
    return row, (char[0], u, top[2], top[3]), (char[1], u, bottom[2], bottom[4])


def extremes_table(runs, channels=LOAD_KEYS, safety_factor=DEFAULT_SAFETY_FACTOR):
    """The extremes table: (header lines, columns, rows): one row per bin and channel, then
    per channel a row "characteristic" with the governing bins and runs and the design
    values (the characteristic extreme times the safety factor, in the unfavourable
    direction only: maxima above zero, minima below zero)."""
    columns = ["wind_speed", "channel", "seeds", "mean_max", "max", "max_folder", "max_time",
               "std_max", "characteristic_max", "mean_min", "min", "min_folder", "min_time",
               "std_min", "characteristic_min", "governing_max_bin", "design_max",
               "governing_min_bin", "design_min"]
    rows, governing = [], {ch: ([], []) for ch in channels}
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
                rows.append([repr(u), ch, 0] + [""] * (len(columns) - 3))
                continue
            row, high, low = _extremes_bin(u, ch, seen)
            rows.append(row + [""] * 4)
            governing[ch][0].append(high)
            governing[ch][1].append(low)
    for ch in channels:
        highs, lows = governing[ch]
        if not highs:
            continue
        high = max(highs, key=lambda g: g[0])  # the first bin of the largest
        low = min(lows, key=lambda g: g[0])
        seeds = sum(int(r[2]) for r in rows if r[1] == ch)
        rows.append(["characteristic", ch, seeds, "", "", high[2], _fmt(high[3]), "",
                     _fmt(high[0]), "", "", low[2], _fmt(low[3]), "", _fmt(low[0]),
                     repr(high[1]), _fmt(safety_factor * high[0]) if high[0] > 0 else "",
                     repr(low[1]),
                     _fmt(safety_factor * low[0]) if low[0] < 0 else ""])
    header = [
        "Extremes: per wind-speed bin and channel, the mean and the standard deviation of the "
        "seeds' maxima and minima, the largest maximum and the smallest minimum with the run "
        "folder and the time [s] they occur at; the loads' units (N, N m)",
        "characteristic extreme of a bin: the mean of its seeds' maxima (minima) with %d seeds "
        "or more, the largest maximum (smallest minimum) with fewer (the project's convention "
        "for turbulent ultimate-load cases); rows \"characteristic\": the channel's largest "
        "(smallest), its governing bin and the run of that bin's extreme"
        % CHARACTERISTIC_SEEDS,
        "design value = safety factor %g x the characteristic extreme, in the unfavourable "
        "direction only: a maximum where it is positive, a minimum where it is negative (a "
        "load that stays positive has no design minimum)" % safety_factor,
        "read with pandas: pandas.read_csv(\"extremes.csv\", comment=\"#\")",
    ]
    return header, columns, rows


def statistics_table(runs, channels=LOAD_KEYS):
    """The statistics table: (header lines, columns, rows), one row per bin and channel: the
    mean over the seeds of each run's mean, standard deviation, minimum and maximum, and the
    largest absolute value of any seed with its run folder and time."""
    columns = ["wind_speed", "channel", "seeds", "mean", "std", "min", "max", "max_abs",
               "max_abs_folder", "max_abs_time"]
    rows = []
    for u, members in _bins(runs):
        for ch in channels:
            seen = []
            for r in members:
                st = _channel(r.get("summary"), ch)
                values = [_number(st.get(k)) for k in ("mean", "std", "min", "max")]
                if any(v is None for v in values):
                    continue
                hi, lo = values[3], values[2]
                peak = (abs(hi), st.get("time_of_max")) if abs(hi) >= abs(lo) \
                    else (abs(lo), st.get("time_of_min"))
                seen.append((values, peak[0], r.get("folder", ""), _number(peak[1])))
            if not seen:
                rows.append([repr(u), ch, 0] + [""] * (len(columns) - 3))
                continue
            top = max(seen, key=lambda s: s[1])  # the first run of the largest
            rows.append([repr(u), ch, len(seen)]
                        + [_fmt(math.fsum(s[0][k] for s in seen) / len(seen)) for k in range(4)]
                        + [_fmt(top[1]), top[2], _fmt(top[3])])
    header = [
        "Statistics: per wind-speed bin and channel, the mean over the seeds of each run's "
        "mean, standard deviation, minimum and maximum, and the largest absolute value of any "
        "seed with its run folder and time [s]; the loads' units (N, N m)",
        "read with pandas: pandas.read_csv(\"statistics.csv\", comment=\"#\")",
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
