"""The plan of a sweep: its case and wind files, one folder per run, the sweep folder."""

import json
import os
import re
import shutil

from .common import PLAN_FILE, SweepError, folder_width, strip_comment, write_text
from .sweepfile import read_sweep_file
from .values import FILE_KEYS, MOTION_KEYS, WIND_KEYS, WIND_LINE4, WIND_LINE6, int_value, real_value


class WindFile:
    """A wind specification file whose generated-series values can be rewritten in place.

    Lines 1, 3 and 5 are comment lines read whole; line 2 and the values of lines 4 and 6 are
    free-format reads, which pass over empty lines and may run on to the next lines. Every
    value keeps its place, so remarks after the values and the notes below stay as written.
    """

    def __init__(self, path):
        self.path = path
        try:
            with open(path, encoding="latin-1", newline="") as f:
                self.lines = f.read().splitlines(keepends=True)
        except OSError as e:
            raise SweepError("%s: cannot read the wind specification file: %s"
                             % (path, e.strerror))
        self.spans = {}  # key -> (line index, start, end)
        self.pos = 0
        self._comment()
        iwtyp, _ = self._values(["IWTYP", "IPRINT"])
        self.iwtyp = int_value(iwtyp)
        if self.iwtyp is None:
            raise SweepError("%s: IWTYP: expected an integer, found \"%s\"" % (path, iwtyp))
        self.generated = self.iwtyp == -1
        if self.generated:
            self._comment()
            self._values(WIND_LINE4)
            self._comment()
            self._values(WIND_LINE6)

    def _comment(self):
        if self.pos >= len(self.lines):
            raise SweepError("%s: the file ends before line %d" % (self.path, self.pos + 1))
        self.pos += 1

    def _values(self, keys):
        found = []
        while len(found) < len(keys):
            if self.pos >= len(self.lines):
                raise SweepError("%s: the file ends before %s is read"
                                 % (self.path, keys[len(found)]))
            text = self.lines[self.pos]
            for m in re.finditer(r"[^\s,]+", text):
                if m.group().startswith("/"):
                    raise SweepError("%s:%d: a slash ends the read before %s; write every value"
                                     % (self.path, self.pos + 1, keys[len(found)]))
                found.append((self.pos, m.start(), m.end(), m.group()))
                if len(found) == len(keys):
                    break
            self.pos += 1
        tokens = []
        for key, (line, start, end, token) in zip(keys, found):
            self.spans[key] = (line, start, end)
            tokens.append(token)
        return tokens

    def value(self, key):
        line, start, end = self.spans[key]
        return self.lines[line][start:end]

    def rewritten(self, values):
        """The file's text with the given values put in place of the ones written."""
        lines = list(self.lines)
        edits = sorted((self.spans[k] + (v,) for k, v in values.items()), reverse=True)
        for line, start, end, text in edits:
            lines[line] = lines[line][:start] + text + lines[line][end:]
        return "".join(lines)


class CaseFile:
    """A stand-in case file: KEY = VALUE lines; keys may be set and file keys repointed."""

    def __init__(self, path):
        self.path = path
        self.folder = os.path.dirname(os.path.abspath(path))
        try:
            with open(path, encoding="utf-8", newline="") as f:
                text = f.read()
        except OSError as e:
            raise SweepError("%s: cannot read the case file: %s" % (path, e.strerror))
        except UnicodeDecodeError:
            raise SweepError("%s: not a text file" % path)
        self.lines = text.lstrip("\ufeff").splitlines()
        self.entries = {}  # key -> (line index, value text)
        for i, raw in enumerate(self.lines):
            body = strip_comment(raw).strip()
            if not body:
                continue
            name, eq, value = body.partition("=")
            if not eq:
                raise SweepError("%s:%d: expected KEY = VALUE, found \"%s\""
                                 % (path, i + 1, raw.strip()))
            self.entries[name.strip().upper()] = (i, value.strip())
        for key in ("WIND", "TURBINE"):
            if key not in self.entries or not self.entries[key][1]:
                raise SweepError("%s: %s: missing" % (path, key))

    def value(self, key):
        entry = self.entries.get(key)
        return entry[1] if entry else None

    def file_path(self, key):
        value = self.value(key)
        return os.path.join(self.folder, value) if value else None

    def rewritten(self, values):
        """The case text with each key of `values` set (added at the end when missing)."""
        lines = list(self.lines)
        added = []
        for key, text in values.items():
            if key in self.entries:
                i = self.entries[key][0]
                comment = lines[i][len(strip_comment(lines[i])):]
                lines[i] = "%-8s = %s%s" % (key, text, ("   " + comment) if comment else "")
            else:
                added.append("%-8s = %s" % (key, text))
        if added:
            lines += ["", "# Set by the sweep"] + added
        return "\n".join(lines) + "\n"


def plan_sweep(case_path, sweep_path):
    """Reads and checks everything; returns the plan that prepare_runs writes out."""
    keys, runs = read_sweep_file(sweep_path)
    case = CaseFile(case_path)
    wind = WindFile(case.file_path("WIND"))
    result = case.value("RESULT") or ""
    if os.path.isabs(result) or ".." in re.split(r"[/\\]", result):
        raise SweepError("%s:%d: RESULT: %s lies outside the run's output folder, so every run "
                         "would write the same file; give a name within it"
                         % (case_path, case.entries["RESULT"][0] + 1, result))
    for key in keys:
        where = next(r[key][1] for r in runs if key in r)
        if key in WIND_KEYS and not wind.generated:
            raise SweepError(
                "%s: %s: the case's wind specification %s reads a series from file (IWTYP %d); "
                "only a generated series (IWTYP -1) has %s" % (where, key, wind.path, wind.iwtyp, key))
        if key in MOTION_KEYS and case.value("MOTION"):
            raise SweepError(
                "%s: %s: the case replays its body motion from %s (MOTION), which leaves no "
                "harmonic motion to vary" % (where, key, case.value("MOTION")))
        if key in MOTION_KEYS:
            single = [r[key] for r in runs if len(r[key][0].split()) == 1]
            current = (case.value(key) or "").replace(",", " ").split()
            if single and (len(current) != 2 or not real_value(current[1]) or real_value(current[1]) <= 0):
                raise SweepError(
                    "%s: %s: one value sets the amplitude and keeps the period of the case file, "
                    "which gives none; write amplitude and period in quotes (\"2 100\") or give "
                    "%s in %s" % (single[0][1], key, key, case_path))
    width = folder_width(len(runs))
    rows = []
    for n, run in enumerate(runs, 1):
        rows.append({"run": n, "folder": "runs/%0*d" % (width, n),
                     "values": {k: run[k][0] for k in keys}})
    return {"case": os.path.abspath(case_path), "sweep_file": os.path.abspath(sweep_path),
            "keys": keys, "rows": rows}


def prepare_runs(plan, sweep_dir):
    """Writes each run's folder: case.txt, wind.inp, turbine.inp (and the motion file)."""
    case = CaseFile(plan["case"])
    wind = WindFile(case.file_path("WIND"))
    for row in plan["rows"]:
        folder = os.path.join(sweep_dir, row["folder"])
        os.makedirs(os.path.join(folder, "out"), exist_ok=True)
        wind_values, case_values = {}, {}
        for key, text in row["values"].items():
            if key in WIND_KEYS:
                wind_values[key] = text
            elif key in MOTION_KEYS and len(text.split()) == 1:
                period = case.value(key).replace(",", " ").split()[1]
                case_values[key] = "%s %s" % (text, period)
            else:
                case_values[key] = text
        write_text(os.path.join(folder, FILE_KEYS["WIND"]), wind.rewritten(wind_values))
        for key, local in FILE_KEYS.items():
            if key == "WIND" or case.value(key) is None:
                continue
            source = case.file_path(key)
            try:
                shutil.copyfile(source, os.path.join(folder, local))
            except OSError as e:
                raise SweepError("%s: %s: cannot copy %s: %s" % (plan["case"], key, source, e.strerror))
            case_values[key] = local
        case_values["WIND"] = FILE_KEYS["WIND"]
        write_text(os.path.join(folder, "case.txt"), case.rewritten(case_values))
        for stale in ("exit_status", "stdout.txt", "stderr.txt"):
            if os.path.exists(os.path.join(folder, stale)):
                os.remove(os.path.join(folder, stale))
    with open(os.path.join(sweep_dir, PLAN_FILE), "w", encoding="utf-8") as f:
        json.dump(plan, f, indent=1)


def claim_sweep_dir(sweep_dir, replace):
    """The sweep folder must be new or empty, or an earlier sweep's that may be replaced."""
    if os.path.exists(sweep_dir) and not os.path.isdir(sweep_dir):
        raise SweepError("%s: exists and is not a folder" % sweep_dir)
    if os.path.isdir(sweep_dir) and os.listdir(sweep_dir):
        if not os.path.exists(os.path.join(sweep_dir, PLAN_FILE)):
            raise SweepError("%s: the folder is not empty and holds no sweep; name a new folder"
                             % sweep_dir)
        if not replace:
            raise SweepError("%s: holds an earlier sweep; name a new folder, or pass --replace "
                             "to replace it" % sweep_dir)
        for name in ("runs", "slurm"):
            shutil.rmtree(os.path.join(sweep_dir, name), ignore_errors=True)
        for name in os.listdir(sweep_dir):
            path = os.path.join(sweep_dir, name)
            if os.path.isfile(path):
                os.remove(path)
    os.makedirs(sweep_dir, exist_ok=True)
