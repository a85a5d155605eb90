"""Readers of what a run and a sweep leave behind, for the plotting tools and user scripts.

A run's folder (SWEEP_DIR/runs/NNNN) holds exit_status and out/, the stand-in's output
folder with summary.json, loads.csv and the channel-98 and channel-99 traces fort.98 and
fort.99; the sweep folder holds sweep_plan.json and sweep.csv. Every reader takes a path and
uses only the standard library:

    import sys; sys.path.insert(0, "tools")
    from keldranor import readers
    rows = readers.read_sweep_csv("out/sweep/sweep.csv")
"""

import csv
import gzip
import struct
import json
import math
import os
from typing import IO, Any, Dict, Iterator, List, Optional, Tuple

from .common import PLAN_FILE, SweepError


LOAD_KEYS = ["FX", "FY", "FZ", "MX", "MY", "MZ"]
STATISTICS = ["mean", "std", "min", "max"]


def read_exit_status(folder: str) -> Optional[int]:
    try:
        with open(os.path.join(folder, "exit_status"), encoding="ascii") as f:
            return int(f.read().strip())
    except (OSError, ValueError):
        return None


def read_lines(path: str) -> List[str]:
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return [l.rstrip() for l in f]
    except OSError:
        return []


def load_summary(path: str) -> Dict[str, Any]:
    """A summary.json as a dict; raises OSError, or ValueError when it holds no JSON object."""
    with open(path, encoding="utf-8") as f:
        summary = json.load(f)
    if not isinstance(summary, dict):
        raise ValueError("does not hold an object")
    return summary


def read_summary(folder: str) -> Tuple[Optional[Dict[str, Any]], Optional[str]]:
    """The summary.json of the run in `folder` (in its out/) as a dict, or (None, reason)."""
    path = os.path.join(folder, "out", "summary.json")
    try:
        with open(path, encoding="utf-8") as f:
            summary = json.load(f)
    except FileNotFoundError:
        return None, "no summary.json in out/"
    except (OSError, ValueError) as e:
        return None, "summary.json cannot be read: %s" % e
    if not isinstance(summary, dict):
        return None, "summary.json does not hold an object"
    return summary, None


def read_plan(sweep_dir: str) -> Dict[str, Any]:
    """The plan of the sweep in `sweep_dir`: its keys and one row per run."""
    try:
        with open(os.path.join(sweep_dir, PLAN_FILE), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        raise SweepError("%s: holds no sweep (%s missing or unreadable)" % (sweep_dir, PLAN_FILE))


def read_sweep_csv(path: str) -> List[Dict[str, str]]:
    """The rows of a sweep.csv, one dict per run from column name to the text of its cell."""
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def single(text: str) -> float:
    """The single-precision number that a shortest-form text of loads.csv names.

    The stand-in writes each float in the shortest form that reads back as that float
    ("722561.1" for 722561.125); read as a double it would be a different number, and a
    rainflow count of it would differ from the stand-in's own in the eighth digit."""
    value = float(text)
    try:
        return struct.unpack("<f", struct.pack("<f", value))[0]
    except OverflowError:
        return value


def read_loads_csv(path: str) -> Dict[str, List[float]]:
    """A run's loads.csv as columns: a dict from the column name ("FX [N]") to its values,
    each the single-precision number it names."""
    with open(path, newline="", encoding="utf-8") as f:
        reader = csv.reader(f)
        header: List[str] = next(reader, [])
        columns: Dict[str, List[float]] = {name: [] for name in header}
        for row in reader:
            for name, value in zip(header, row):
                columns[name].append(single(value))
    return columns


MOTIONS = ["Surge", "Sway", "Heave", "Roll", "Pitch", "Yaw"]


def read_loads_out(path: str) -> Tuple[Dict[str, List[float]], Dict[str, str]]:
    """A run's loads.out as (columns, units): dicts from the channel name ("Time", "Surge",
    "FX", ...) to its values (floats, NaN as written) and to its unit ("m", "deg", "N-m").
    Six title lines, a row of names, a row of units in parentheses, then one row per step,
    tab separated. Raises OSError, or ValueError for a file of another layout."""
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().splitlines()
    if len(lines) < 8:
        raise ValueError("%s: fewer than the 8 heading lines of loads.out" % path)
    names = lines[6].split("\t")
    units = [u.strip("()") for u in lines[7].split("\t")]
    if not names or names[0] != "Time" or len(units) != len(names):
        raise ValueError("%s: line 7 does not name the channels (Time ...)" % path)
    columns: Dict[str, List[float]] = {n: [] for n in names}
    for number, line in enumerate(lines[8:], start=9):
        if not line.strip():
            continue
        fields = line.split("\t")
        if len(fields) != len(names):
            raise ValueError("%s:%d: %d fields, the heading names %d"
                             % (path, number, len(fields), len(names)))
        for n, v in zip(names, fields):
            columns[n].append(float(v))
    return columns, dict(zip(names, units))


def trace98_names() -> List[str]:
    """The 64 fields of the channel-98 line, in order, as 'name [unit]'."""
    xyz = ("x", "y", "z")
    names = ["time [s]"]
    names += [f"U_c {i} [m/s]" for i in range(1, 5)]               # 2-5, four times
    names += ["Ct [-]", "Cp [-]", "P [W]", "F_T [N]", "U [m/s]", "U_ax [m/s]"]  # 6-11
    names += [f"omega_g_{c} [rad/s]" for c in xyz]                  # 12-14, global
    names += [f"TRANSF_{i} [-]" for i in range(1, 10)]              # 15-23, body to global
    names += [f"T_{i} [-]" for i in range(1, 10)]                   # 24-32, rotor to body
    names += [f"V_{c} [m/s]" for c in xyz]                          # 33-35 hub velocity
    names += [f"W_rel_{c} [m/s]" for c in xyz]                      # 36-38 relative wind
    names += [f"r_{c} [m]" for c in xyz]                            # 39-41 hub, body frame
    names += [f"r_g_{c} [m]" for c in xyz]                          # 42-44 hub, global
    names += [f"v_g_{c} [m/s]" for c in xyz]                        # 45-47 body velocity
    names += ["U_n [m/s]", "N_g_x [m/s]", "W_x [m/s]", "V_r_x [m/s]"]  # 48-51
    names += [f"A_{c} [m/s2]" for c in xyz]                         # 52-54 global
    names += [f"A_b_{c} [m/s2]" for c in xyz]                       # 55-57 body
    names += [f"A_r_{c} [m/s2]" for c in xyz]                       # 58-60 rotor
    names += [f"alpha_g_{c} [rad/s2]" for c in xyz]                 # 61-63 global
    names += ["N [m/s]"]                                            # 64 notch output
    assert len(names) == 64
    return names


def trace_file(path: str) -> Optional[str]:
    """The trace file that holds `path`: the path itself, or its gzip-compressed form
    (fort.98.gz, as keldranor-sweep --traces gzip leaves it) when only that exists; None
    when there is neither. A folder gives the channel-98 trace in it."""
    if os.path.isdir(path):
        path = os.path.join(path, "fort.98")
    for candidate in (path, path + ".gz"):
        if os.path.isfile(candidate):
            return candidate
    return None


def open_trace(path: str) -> IO[str]:
    """A trace as text lines: fort.98 or fort.98.gz alike (see trace_file)."""
    found = trace_file(path) or path
    if found.endswith(".gz"):
        return gzip.open(found, "rt", encoding="ascii", errors="replace")
    return open(found, encoding="ascii", errors="replace")


def trace_tokens(path: str) -> Iterator[Tuple[int, List[str]]]:
    """The fields of each line of a trace (fort.98, fort.99, or their .gz) as text:
    (line number, fields), empty lines left out. A compressed trace that is cut short or
    damaged raises OSError (EOFError, gzip.BadGzipFile, zlib.error are turned into it)."""
    import zlib
    with open_trace(path) as f:
        try:
            for number, line in enumerate(f, start=1):
                tokens = line.split()
                if tokens:
                    yield number, tokens
        except (EOFError, gzip.BadGzipFile, zlib.error) as e:
            raise OSError("%s: the compressed trace is damaged or cut short (%s)"
                          % (trace_file(path) or path, e)) from None


def read_trace(path: str) -> List[List[float]]:
    """Rows of numbers of a trace; a field of asterisks (too wide for its format) reads as NaN."""
    rows = []
    for _, tokens in trace_tokens(path):
        values = []
        for token in tokens:
            try:
                values.append(float(token))
            except ValueError:
                values.append(math.nan)
        rows.append(values)
    return rows


def column(rows: List[List[float]], field: int) -> List[float]:
    """Field `field` (numbered from 1, as docs/outputs.md numbers them) of every row; NaN
    where a row is shorter."""
    return [r[field - 1] if len(r) >= field else math.nan for r in rows]


def thrust_table(folder: str) -> Optional[Tuple[List[float], List[float]]]:
    """The thrust table (wind speeds, Ct) from the summary.json in `folder`, or None."""
    try:
        table = load_summary(os.path.join(folder, "summary.json")).get("thrust_table")
    except (OSError, ValueError):
        return None
    if not table or len(table.get("wind", [])) < 1:
        return None
    return table["wind"], table["ct"]
