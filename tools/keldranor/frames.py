"""The outputs of runs and sweeps as pandas frames (summaries as dicts), for scripts.

Every reader takes a file or the folder that holds it; a trace named fort.98 is read from
fort.98.gz when only that is there, and a name ending in .gz is read compressed. Values keep
the precision they were written in: the loads of loads.csv are the single-precision numbers
the library returned (float32 columns), the traces' fields are read as doubles.
"""

from __future__ import annotations

import json
import os
from typing import Any, Dict, List, Union

from .readers import trace98_names, trace_file

PathName = Union[str, "os.PathLike[str]"]

# A field too wide for its format prints as asterisks; it reads as NaN.
_ASTERISKS = ["*" * n for n in range(1, 41)]
TRACE99_NAMES = ["time [s]", "FX [N]", "FY [N]", "FZ [N]", "MX [N m]", "MY [N m]", "MZ [N m]",
                 "IREPEAT"]


def _pandas() -> Any:
    try:
        import pandas
    except ImportError:
        raise ImportError("the keldranor readers need pandas (Debian: python3-pandas)") from None
    return pandas


def _in_folder(path: PathName, name: str) -> str:
    """`path` itself, or the file `name` in it (or in its out/) when `path` is a folder;
    `name`.gz where only that exists."""
    text = os.fspath(path)
    if os.path.isdir(text):
        for folder in (text, os.path.join(text, "out")):
            found = trace_file(os.path.join(folder, name))
            if found:
                return found
        raise FileNotFoundError("%s: holds no %s" % (text, name))
    found = trace_file(text)
    if found is None:
        raise FileNotFoundError("%s: no such file" % text)
    return found


def read_loads_csv(path: PathName) -> Any:
    """A run's loads.csv: one row per call, the columns as the file names them ("time [s]",
    "repeat", "FX [N]" ... "MZ [N m]", "IERR", and a coupled run's motions). The time, loads and
    motions are float32: each the single-precision number its shortest text names."""
    pd = _pandas()
    found = _in_folder(path, "loads.csv")
    header = pd.read_csv(found, nrows=0).columns
    types = {name: ("int32" if name in ("repeat", "IERR") else "float32") for name in header}
    return pd.read_csv(found, dtype=types, float_precision="round_trip")


def read_loads_out(path: PathName) -> Any:
    """A run's loads.out: one row per step, a column per channel ("Time", "U", ... "FX" ...
    "MZ"); the units ("s", "m/s", "N-m") in the frame's attrs["units"], the title lines in
    attrs["title"]. Raises ValueError for a file of another layout."""
    pd = _pandas()
    found = _in_folder(path, "loads.out")
    with _open_text(found) as f:
        head = [f.readline().rstrip("\n") for _ in range(8)]
    names = head[6].split("\t")
    units = [u.strip("()") for u in head[7].split("\t")]
    if names[0] != "Time" or len(units) != len(names):
        raise ValueError("%s: line 7 does not name the channels (Time ...)" % found)
    frame = pd.read_csv(found, sep="\t", skiprows=8, header=None, names=names)
    frame.attrs["units"] = dict(zip(names, units))
    frame.attrs["title"] = [line for line in head[:6] if line]
    return frame


def _read_trace(found: str, names: List[str]) -> Any:
    pd = _pandas()
    frame = pd.read_csv(found, delim_whitespace=True, header=None, na_values=_ASTERISKS,
                        keep_default_na=False)
    if frame.shape[1] != len(names):
        raise ValueError("%s: %d fields a line, a trace line has %d"
                         % (found, frame.shape[1], len(names)))
    frame.columns = names
    return frame


def read_fort98(path: PathName) -> Any:
    """The channel-98 rotor trace (fort.98 or fort.98.gz): one row per traced call, the 64
    fields named as docs/frames.md lists them, each with its unit ("U_c 1 [m/s]", "F_T [N]")."""
    return _read_trace(_in_folder(path, "fort.98"), trace98_names())


def read_fort99(path: PathName) -> Any:
    """The channel-99 load trace (fort.99 or fort.99.gz): time, the six loads returned to
    the host (body frame) and IREPEAT, one row per call with IREPEAT = 0."""
    frame = _read_trace(_in_folder(path, "fort.99"), TRACE99_NAMES)
    return frame.astype({"IREPEAT": "int32"})


def read_summary(path: PathName) -> Dict[str, Any]:
    """A run's summary.json as a dict (a folder: its summary.json, or that of its out/).
    Raises ValueError when the file holds no JSON object."""
    found = _in_folder(path, "summary.json")
    with _open_text(found) as f:
        summary = json.load(f)
    if not isinstance(summary, dict):
        raise ValueError("%s: does not hold an object" % found)
    return summary


SWEEP_TABLES = ["sweep.csv", "sweep_units.csv", "fatigue.csv", "extremes.csv"]


def read_sweep_table(path: PathName, table: str = "sweep.csv") -> Any:
    """A table of a sweep: `path` is the table itself, or the sweep's folder, from which
    `table` is read (sweep.csv, one row per run; sweep_units.csv; fatigue.csv; extremes.csv;
    or any other CSV the sweep writes). A cell left empty reads as NaN."""
    return _pandas().read_csv(_in_folder(path, table))


def _open_text(path: str) -> Any:
    if path.endswith(".gz"):
        import gzip
        return gzip.open(path, "rt", encoding="utf-8", errors="replace")
    return open(path, encoding="utf-8", errors="replace")
