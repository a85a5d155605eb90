#!/usr/bin/env python3
"""Run a load-case sweep through the stand-in host, on this machine or on a Slurm cluster.

Usage:
  keldranor-sweep -o SWEEP_DIR [options] CASE_FILE SWEEP_FILE
  keldranor-sweep --collect SWEEP_DIR

CASE_FILE is a stand-in case file (docs/standin.md); SWEEP_FILE lists the values to vary
(docs/sweeps.md). Every run gets a folder of its own, SWEEP_DIR/runs/NNNN, holding its case
file, wind specification file, turbine input file, console output and the stand-in's output
folder out/. Nothing is written outside SWEEP_DIR. When the runs are over, their summaries
are collected into SWEEP_DIR/sweep.csv (one row per run) and the figures are drawn.

Exit status: 0 every run succeeded; 1 one or more runs failed (each is named with its folder
and reason); 2 the command line, the case file or the sweep file is wrong, nothing was run;
3 the runs could not be started (stand-in not found, Slurm submission refused).

Only the Python standard library is needed to run a sweep; the figures need matplotlib
(Debian: python3-matplotlib).
"""

import argparse
import concurrent.futures
import csv
import json
import math
import os
import re
import shlex
import shutil
import subprocess
import sys
import threading
import time

PROGRAM = "keldranor-sweep"
PLAN_FILE = "sweep_plan.json"
TOOLS_DIR = os.path.dirname(os.path.abspath(__file__))

# Values of line 4 and line 6 of a generated wind specification, in the order they are read.
WIND_LINE4 = ["UMEAN", "TURB", "LAMBDA", "TSLEN", "FMIN", "FMAX", "ISEED"]
WIND_LINE6 = ["ICOH", "NRINT"]
WIND_KEYS = WIND_LINE4 + WIND_LINE6
WIND_INTEGERS = {"ISEED", "ICOH", "NRINT"}

# Case-file keys a sweep may set, with the count of numbers each takes.
MOTION_KEYS = ["SURGE", "SWAY", "HEAVE", "ROLL", "PITCH", "YAW"]
CASE_KEYS = {
    "DURATION": ("real", 1),
    "DT": ("real", 1),
    "RHO": ("real", 1),
    "HUBPOS": ("real", 3),
    "MODE": ("int", 1),
    "NBODY": ("int", 1),
    "IBODY": ("int", 1),
    "ICOORD": ("int", 1),
    "IREPEAT": ("int", 1),
}
for _key in MOTION_KEYS:
    CASE_KEYS[_key] = ("real", 2)
# Case-file keys that name files: each run gets its own copy, so they are not swept.
FILE_KEYS = {"WIND": "wind.inp", "TURBINE": "turbine.inp", "MOTION": "motion.csv"}

LOAD_KEYS = ["FX", "FY", "FZ", "MX", "MY", "MZ"]
STATISTICS = ["mean", "std", "min", "max"]

EXIT_MEANINGS = {
    1: "the library returned IERR = -10 or a load that is not a finite number",
    2: "the library ended the process: an input line it could not read, or invalid notch "
    "filter parameters",
    3: "the command line or the case file is wrong",
    4: "the library cannot be loaded or the output folder cannot be used",
}

REAL_RE = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eEdD][+-]?\d+)?$")
INT_RE = re.compile(r"[+-]?\d+$")
INT32_MAX = 2**31 - 1


class SweepError(Exception):
    """A wrong input, reported as 'file:line: message' before anything runs."""


# ---------------------------------------------------------------------------------------
# Numbers as the input files write them


def real_value(token):
    """The value of a real written as the library reads it (1.5D-3 included), or None."""
    if not REAL_RE.match(token):
        return None
    value = float(token.replace("d", "e").replace("D", "e"))
    return value if math.isfinite(value) else None


def int_value(token):
    return int(token) if INT_RE.match(token) else None


def check_wind_value(key, token):
    """Refuses a wind value the library would refuse; the message says what is expected."""
    if key in WIND_INTEGERS:
        v = int_value(token)
        if v is None or abs(v) > INT32_MAX:
            return "expected a 32-bit integer, found \"%s\"" % token
    else:
        v = real_value(token)
        if v is None:
            return "expected a number, found \"%s\"" % token
    rules = {
        "UMEAN": (v > 0, "must be positive (the Kaimal spectrum needs a mean wind)"),
        "TURB": (v >= 0, "must not be negative"),
        "LAMBDA": (v >= 0, "must not be negative"),
        "TSLEN": (v >= 1.0e-6, "must be at least 1.0E-6 s"),
        "FMIN": (0 <= v <= 1.0e-6, "must lie between 0 and 1.0E-6 Hz"),
        "FMAX": (v >= 1.0e-6, "must be at least 1.0E-6 Hz"),
        "ISEED": (v >= 0, "must not be negative"),
        "ICOH": (v in (0, 1), "must be 0 or 1"),
        "NRINT": (1 <= v <= 10000, "must lie between 1 and 10000"),
    }
    ok, rule = rules[key]
    return None if ok else "%s, found %s" % (rule, token)


def check_case_value(key, tokens):
    kind, count = CASE_KEYS[key]
    if key in MOTION_KEYS:
        if len(tokens) not in (1, 2):
            return "expected an amplitude, or an amplitude and a period in quotes (\"2 100\")"
    elif len(tokens) != count:
        return "expected %d number%s, found %d" % (count, "s" if count > 1 else "", len(tokens))
    for t in tokens:
        if (int_value(t) if kind == "int" else real_value(t)) is None:
            return "expected %s, found \"%s\"" % ("an integer" if kind == "int" else "a number", t)
    if key in ("DURATION", "DT", "RHO") and not real_value(tokens[0]) > 0:
        return "must be positive, found %s" % tokens[0]
    return None


# ---------------------------------------------------------------------------------------
# The sweep file


def split_tokens(text, where):
    """Splits on blanks and commas; a value of several numbers is quoted: "2 100"."""
    lexer = shlex.shlex(text, posix=True)
    lexer.whitespace += ","
    lexer.whitespace_split = True
    lexer.commenters = ""
    try:
        return list(lexer)
    except ValueError:
        raise SweepError("%s: a quote is not closed" % where)


def strip_comment(line):
    """'#' at the start of a line or after a blank starts a comment (as in case files)."""
    for i, c in enumerate(line):
        if c == "#" and (i == 0 or line[i - 1] in " \t"):
            return line[:i]
    return line


def check_sweep_key(key, where):
    if key in FILE_KEYS or key == "RESULT":
        raise SweepError(
            "%s: %s names a file; each run gets its own copy of the case's files, so vary "
            "the values inside them instead" % (where, key))
    if key not in WIND_KEYS and key not in CASE_KEYS:
        raise SweepError(
            "%s: %s cannot be varied; the keys are %s (wind specification) and %s (case file)"
            % (where, key, " ".join(WIND_KEYS), " ".join(CASE_KEYS)))


def check_sweep_value(key, token, where):
    if key in WIND_KEYS:
        problem = check_wind_value(key, token)
    else:
        problem = check_case_value(key, token.split())
    if problem:
        raise SweepError("%s: %s: %s" % (where, key, problem))


def read_sweep_text(text, path):
    """Reads a sweep file: lists of values (every combination) and a table of explicit rows.

    Returns (keys, rows): the swept keys in order, and one dict per run mapping key to
    (value text, "file:line" where the value was given).
    """
    product = []  # (key, [values], where)
    table_keys, table_rows, table_where = None, [], None
    seen = {}
    in_table = False
    lines = text.lstrip("\ufeff").splitlines()
    for number, raw in enumerate(lines, 1):
        where = "%s:%d" % (path, number)
        line = strip_comment(raw).strip()
        if not line:
            continue
        if "=" in line:
            in_table = False
            name, _, rest = line.partition("=")
            key = name.strip().upper()
            if not re.match(r"[A-Z_][A-Z0-9_]*$", key):
                raise SweepError("%s: expected KEY = values, found \"%s\"" % (where, raw.strip()))
            tokens = split_tokens(rest, where)
            if key == "ROWS":
                if table_keys is not None:
                    raise SweepError("%s: a second ROWS heading; the first is at line %s"
                                     % (where, table_where.rsplit(":", 1)[1]))
                if not tokens:
                    raise SweepError("%s: ROWS names no keys" % where)
                names = [t.upper() for t in tokens]
                for k in names:
                    check_sweep_key(k, where)
                    if k in seen:
                        raise SweepError("%s: %s is already varied at line %s"
                                         % (where, k, seen[k].rsplit(":", 1)[1]))
                    seen[k] = where
                table_keys, table_where, in_table = names, where, True
                continue
            check_sweep_key(key, where)
            if key in seen:
                raise SweepError("%s: %s is already varied at line %s"
                                 % (where, key, seen[key].rsplit(":", 1)[1]))
            seen[key] = where
            if not tokens:
                raise SweepError("%s: %s: no values" % (where, key))
            listed = set()
            for t in tokens:
                check_sweep_value(key, t, where)
                if _canonical(key, t) in listed:
                    raise SweepError("%s: %s: the value %s is listed twice" % (where, key, t))
                listed.add(_canonical(key, t))
            product.append((key, tokens, where))
            continue
        if not in_table:
            raise SweepError("%s: expected KEY = values, or a row after a ROWS heading, found "
                             "\"%s\"" % (where, raw.strip()))
        tokens = split_tokens(line, where)
        if len(tokens) != len(table_keys):
            raise SweepError("%s: the row has %d value%s, the ROWS heading at line %s names %d "
                             "(%s)" % (where, len(tokens), "" if len(tokens) == 1 else "s",
                                       table_where.rsplit(":", 1)[1], len(table_keys),
                                       " ".join(table_keys)))
        for k, t in zip(table_keys, tokens):
            check_sweep_value(k, t, where)
        signature = tuple(_canonical(k, t) for k, t in zip(table_keys, tokens))
        for other, other_where in table_rows:
            if tuple(_canonical(k, t) for k, t in zip(table_keys, other)) == signature:
                raise SweepError("%s: the row repeats the one at line %s"
                                 % (where, other_where.rsplit(":", 1)[1]))
        table_rows.append((tokens, where))

    if table_keys is not None and not table_rows:
        raise SweepError("%s: the ROWS heading is followed by no rows" % table_where)
    if not product and table_keys is None:
        raise SweepError("%s: names no values to vary" % path)

    # Explicit rows (or one empty row), times every combination of the lists, the first list
    # outermost and the last one changing fastest.
    runs = [{k: (t, w) for k, t in zip(table_keys, tokens)} for tokens, w in table_rows] \
        if table_keys is not None else [{}]
    for key, tokens, where in product:
        runs = [dict(r, **{key: (t, where)}) for r in runs for t in tokens]
    keys = (table_keys or []) + [k for k, _, _ in product]

    return keys, runs


def _canonical(key, token):
    parts = token.split()
    if key in WIND_INTEGERS or (key in CASE_KEYS and CASE_KEYS[key][0] == "int"):
        return tuple(int(p) for p in parts)
    return tuple(real_value(p) for p in parts)


def read_sweep_file(path):
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        raise SweepError("%s: cannot read the sweep file: %s" % (path, e.strerror))
    except UnicodeDecodeError:
        raise SweepError("%s: not a text file" % path)
    return read_sweep_text(text, path)


# ---------------------------------------------------------------------------------------
# The wind specification file: free-format reads, as the library does them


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


# ---------------------------------------------------------------------------------------
# The case file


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


# ---------------------------------------------------------------------------------------
# Planning: one folder per run


def folder_width(count):
    return max(4, len(str(count)))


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


def write_text(path, text):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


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


# ---------------------------------------------------------------------------------------
# Running


def find_runner(given):
    candidates = [given] if given else [
        os.environ.get("KELDRANOR_RUN"),
        os.path.join(TOOLS_DIR, "..", "build", "keldranor-run"),
        shutil.which("keldranor-run"),
    ]
    for c in candidates:
        if c and os.path.isfile(c) and os.access(c, os.X_OK):
            return os.path.abspath(c)
    if given:
        raise SweepError("%s: not an executable stand-in host" % given)
    raise SweepError("cannot find keldranor-run: build it (cmake --build build --target "
                     "keldranor-run), or name it with --run PATH")


def run_command(plan, runner, library, folder):
    cmd = [runner]
    if library:
        cmd += ["--library", library]
    return cmd + ["-o", os.path.join(folder, "out"), os.path.join(folder, "case.txt")]


def fmt_duration(seconds):
    seconds = int(round(seconds))
    return "%d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60)


class Progress:
    """One progress line on the error output: rewritten in place on a terminal."""

    def __init__(self, total, stream=sys.stderr):
        self.total, self.done, self.failed = total, 0, 0
        self.start = time.monotonic()
        self.stream = stream
        self.tty = stream.isatty()
        self.last = 0.0

    def line(self):
        text = "%s: %d of %d runs done, %d failed" % (PROGRAM, self.done, self.total, self.failed)
        if 0 < self.done < self.total:
            elapsed = time.monotonic() - self.start
            text += ", about %s left" % fmt_duration(elapsed / self.done * (self.total - self.done))
        elif self.done == self.total:
            text += ", %s in all" % fmt_duration(time.monotonic() - self.start)
        return text

    def update(self, done, failed, force=False):
        self.done, self.failed = done, failed
        now = time.monotonic()
        if self.tty:
            self.stream.write("\r\033[K" + self.line())
            if done == self.total:
                self.stream.write("\n")
        elif force or done == self.total or now - self.last >= 5.0:
            self.stream.write(self.line() + "\n")
            self.last = now
        self.stream.flush()

    def note(self, text):
        if self.tty:
            self.stream.write("\r\033[K")
        self.stream.write(text + "\n")
        self.stream.flush()


def write_exit_status(folder, status):
    tmp = os.path.join(folder, "exit_status.tmp")
    write_text(tmp, "%d\n" % status)
    os.replace(tmp, os.path.join(folder, "exit_status"))


def run_locally(plan, sweep_dir, runner, library, jobs, timeout):
    rows = plan["rows"]
    progress = Progress(len(rows))
    running = set()
    lock = threading.Lock()
    stopping = threading.Event()

    def one(row):
        folder = os.path.join(sweep_dir, row["folder"])
        if stopping.is_set():
            return row, None
        with open(os.path.join(folder, "stdout.txt"), "wb") as out, \
                open(os.path.join(folder, "stderr.txt"), "wb") as err:
            proc = subprocess.Popen(run_command(plan, runner, library, folder), stdout=out,
                                    stderr=err, stdin=subprocess.DEVNULL)
            with lock:
                running.add(proc)
            try:
                status = proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
                err.write(b"%s: stopped after the time limit of %g s\n" % (PROGRAM.encode(), timeout))
                status = -9
            finally:
                with lock:
                    running.discard(proc)
        write_exit_status(folder, status)
        return row, status

    done = failed = 0
    progress.update(0, 0, force=True)
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=jobs)
    try:
        futures = [pool.submit(one, row) for row in rows]
        for future in concurrent.futures.as_completed(futures):
            row, status = future.result()
            done += 1
            if run_failed(os.path.join(sweep_dir, row["folder"]), status):
                failed += 1
                progress.note("%s: run %d failed (%s): %s" % (
                    PROGRAM, row["run"], os.path.join(sweep_dir, row["folder"]),
                    failure_reason(os.path.join(sweep_dir, row["folder"]), status)))
            progress.update(done, failed)
    except KeyboardInterrupt:
        stopping.set()
        with lock:
            for proc in list(running):
                proc.kill()
        pool.shutdown(wait=True, cancel_futures=True)
        progress.note("%s: interrupted; %d of %d runs done" % (PROGRAM, done, len(rows)))
        raise
    pool.shutdown(wait=True)


# ---------------------------------------------------------------------------------------
# Slurm


def slurm_script(plan, sweep_dir, runner, library, offset, count, jobs):
    """A job-array script whose task i runs row offset + i of the plan.

    Every path is absolute and under the sweep folder (or the stand-in's own), so the script
    runs unchanged on any node that sees the sweep folder; nothing goes to a node's own /tmp.
    """
    sweep_dir = os.path.abspath(sweep_dir)
    width = folder_width(len(plan["rows"]))
    q = shlex.quote
    cmd = q(runner) + ((" --library " + q(library)) if library else "")
    concurrency = ("%%%d" % jobs) if jobs else ""
    return "\n".join([
        "#!/bin/bash",
        "# Written by %s: task i of this array runs row %d + i of %s." % (PROGRAM, offset, PLAN_FILE),
        "#SBATCH --job-name=keldranor-sweep",
        "#SBATCH --array=1-%d%s" % (count, concurrency),
        "#SBATCH --ntasks=1",
        "#SBATCH --cpus-per-task=1",
        "#SBATCH --chdir=%s" % sweep_dir,
        "#SBATCH --output=%s/slurm/task-%%A_%%a.log" % sweep_dir,
        "set -u",
        "row=$((%d + SLURM_ARRAY_TASK_ID))" % offset,
        "dir=%s/runs/$(printf '%%0%dd' \"$row\")" % (q(sweep_dir), width),
        "rm -f \"$dir/exit_status\"",
        "%s -o \"$dir/out\" \"$dir/case.txt\" </dev/null >\"$dir/stdout.txt\" 2>\"$dir/stderr.txt\"" % cmd,
        "status=$?",
        "echo \"$status\" >\"$dir/exit_status.tmp\" && mv -f \"$dir/exit_status.tmp\" \"$dir/exit_status\"",
        "exit \"$status\"",
        "",
    ])


def submit_slurm(plan, sweep_dir, runner, library, sbatch_args, array_limit, jobs, submit):
    """Writes one script per block of at most array_limit rows and submits each; job ids."""
    os.makedirs(os.path.join(sweep_dir, "slurm"), exist_ok=True)
    total = len(plan["rows"])
    ids = []
    for block, offset in enumerate(range(0, total, array_limit), 1):
        count = min(array_limit, total - offset)
        name = "sweep.sbatch" if total <= array_limit else "sweep-%d.sbatch" % block
        path = os.path.join(sweep_dir, "slurm", name)
        write_text(path, slurm_script(plan, sweep_dir, runner, library, offset, count, jobs))
        os.chmod(path, 0o755)
        if not submit:
            continue
        cmd = ["sbatch", "--parsable"] + sbatch_args + [path]
        try:
            done = subprocess.run(cmd, capture_output=True, text=True, stdin=subprocess.DEVNULL)
        except OSError as e:
            raise SweepError("cannot run sbatch: %s" % e.strerror)
        if done.returncode != 0:
            already = (" (jobs %s were submitted before it)" % " ".join(ids)) if ids else ""
            raise SweepError("sbatch refused %s%s: %s"
                             % (path, already, (done.stderr or done.stdout).strip()))
        ids.append(done.stdout.strip().split(";")[0])
    if submit:
        write_text(os.path.join(sweep_dir, "slurm", "job_ids"), "\n".join(ids) + "\n")
    return ids


def slurm_jobs_left(ids):
    """The array tasks still queued or running, or None when squeue cannot tell."""
    try:
        done = subprocess.run(["squeue", "-h", "-r", "-o", "%i", "-j", ",".join(ids)],
                              capture_output=True, text=True, stdin=subprocess.DEVNULL)
    except OSError:
        return None
    if done.returncode != 0:
        # A job that has left the controller's memory is an invalid id: it has ended.
        return 0 if "Invalid job id" in done.stderr else None
    return len([l for l in done.stdout.splitlines() if l.strip()])


def wait_for_slurm(plan, sweep_dir, ids):
    rows = plan["rows"]
    progress = Progress(len(rows))
    reported = set()
    delay = 0.5
    unknown_since = None
    while True:
        left = slurm_jobs_left(ids)
        done = failed = 0
        for row in rows:
            status = read_exit_status(os.path.join(sweep_dir, row["folder"]))
            if status is None:
                continue
            done += 1
            if run_failed(os.path.join(sweep_dir, row["folder"]), status):
                failed += 1
                if row["run"] not in reported:
                    reported.add(row["run"])
                    folder = os.path.join(sweep_dir, row["folder"])
                    progress.note("%s: run %d failed (%s): %s" % (
                        PROGRAM, row["run"], folder, failure_reason(folder, status)))
        if left == 0:
            progress.update(done, failed, force=True)
            return
        if left is None:
            unknown_since = unknown_since or time.monotonic()
            if time.monotonic() - unknown_since > 600:
                raise SweepError("squeue has not answered for 10 minutes; collect later with "
                                 "%s --collect %s" % (PROGRAM, sweep_dir))
        else:
            unknown_since = None
        progress.update(done, failed)
        time.sleep(delay)
        delay = min(delay * 1.5, 30.0)


# ---------------------------------------------------------------------------------------
# Collecting


def read_exit_status(folder):
    try:
        with open(os.path.join(folder, "exit_status"), encoding="ascii") as f:
            return int(f.read().strip())
    except (OSError, ValueError):
        return None


def read_lines(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return [l.rstrip() for l in f]
    except OSError:
        return []


def last_message(path):
    """The last message of an error output: an unindented line and its indented follow-ons."""
    message = []
    for line in read_lines(path):
        if not line.strip():
            continue
        if line[0] in " \t" and message:
            message.append(line.strip())
        else:
            message = [line.strip()]
    return " ".join(message) or None


def result_file_error(folder):
    """The first refusal the library wrote to the run's result file, on one line."""
    result = None
    for line in read_lines(os.path.join(folder, "case.txt")):
        name, eq, value = strip_comment(line).partition("=")
        if eq and name.strip().upper() == "RESULT":
            result = value.strip()
    if not result:
        return None
    lines = [l.strip() for l in read_lines(os.path.join(folder, "out", result)) if l.strip()]
    for i, line in enumerate(lines):
        if line.startswith("ERROR"):
            block = [line]
            for more in lines[i + 1:i + 4]:
                if more.startswith("ERROR"):
                    break
                block.append(more)
            return " ".join(" ".join(b.split()) for b in block)
    return None


def run_failed(folder, status):
    return status != 0 or not os.path.isfile(os.path.join(folder, "out", "summary.json"))


def failure_reason(folder, status):
    """Why a run failed, in one line: the exit status and what it means, then what the
    stand-in, the library's console and the result file said."""
    if status == 0:
        return "exit status 0 but " + (read_summary(folder)[1] or "no summary")
    if status is None:
        log = "the Slurm task log under slurm/" if os.path.isdir(os.path.join(folder, "..", "..", "slurm")) else "its console files"
        return "the run left no exit status (not run, cancelled, out of time or its node " \
               "failed); see %s" % log
    if status < 0 or status > 128:
        signal = -status if status < 0 else status - 128
        text = "stopped by signal %d" % signal
    else:
        text = "exit status %d" % status
        if status in EXIT_MEANINGS:
            text += " (%s)" % EXIT_MEANINGS[status]
    said = []
    message = last_message(os.path.join(folder, "stderr.txt"))
    if message:
        said.append(message)
    console = [l.strip() for l in read_lines(os.path.join(folder, "stdout.txt")) if "ERROR" in l]
    if console:
        said.append("console: " + console[-1])
    refusal = result_file_error(folder)
    if refusal:
        said.append("result file: " + refusal)
    return text + (": " + "; ".join(said) if said else "")


def read_summary(folder):
    """The run's summary.json as a dict, or (None, reason)."""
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


def cell(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, list) and all(isinstance(v, (int, float)) for v in value):
        return " ".join(str(v) for v in value)
    if isinstance(value, (dict, list)):
        return json.dumps(value, separators=(",", ":"))
    return value


def band_column(band):
    return "ratio_%.4g-%.4gHz" % (band.get("f_low"), band.get("f_high"))


def collect(plan, sweep_dir):
    """Reads every run's outcome; writes sweep.csv; returns the list of result dicts."""
    results = []
    for row in plan["rows"]:
        folder = os.path.join(sweep_dir, row["folder"])
        status = read_exit_status(folder)
        summary, problem = read_summary(folder)
        failed = status != 0 or summary is None
        reason = failure_reason(folder, status) if failed else ""
        results.append({"row": row, "folder": folder, "status": status, "summary": summary,
                        "failed": failed, "reason": reason})

    band_columns = []
    for r in results:
        spectrum = (r["summary"] or {}).get("spectrum") or {}
        for band in spectrum.get("bands") or []:
            name = band_column(band)
            if name not in band_columns:
                band_columns.append(name)
    # Statistics of the trace channels, when the stand-in writes them: (channel, statistic).
    trace_columns = []
    for r in results:
        for name, st in ((r["summary"] or {}).get("trace") or {}).items():
            for k in (st if isinstance(st, dict) else {}):
                if (name, k) not in trace_columns:
                    trace_columns.append((name, k))
    wind_fields = ["kind", "seed", "umean", "turb", "target_mean", "realised_mean",
                   "target_std", "realised_std"]
    header = (["run", "folder"] + plan["keys"] + ["result", "reason", "exit_status", "steps",
              "failed_calls"] + ["wind_" + k for k in wind_fields]
              + ["%s_%s" % (l, s) for l in LOAD_KEYS for s in STATISTICS]
              + ["trace_%s_%s" % c for c in trace_columns] + band_columns
              + ["controller_wind_outside_thrust_table", "zero_thrust_mode", "warnings"])
    with open(os.path.join(sweep_dir, "sweep.csv"), "w", encoding="utf-8", newline="") as f:
        writer = csv.writer(f)
        writer.writerow(header)
        for r in results:
            s = r["summary"] or {}
            wind = s.get("wind") or {}
            loads = s.get("loads") or {}
            bands = {band_column(b): b.get("ratio")
                     for b in ((s.get("spectrum") or {}).get("bands") or [])}
            line = [r["row"]["run"], r["row"]["folder"]] + [r["row"]["values"][k] for k in plan["keys"]]
            line += ["failed" if r["failed"] else "ok", r["reason"],
                     "" if r["status"] is None else r["status"], s.get("steps"), s.get("failed_calls")]
            line += [wind.get(k) for k in wind_fields]
            line += [(loads.get(l) or {}).get(st) for l in LOAD_KEYS for st in STATISTICS]
            trace = s.get("trace") or {}
            line += [trace[n].get(k) if isinstance(trace.get(n), dict) else None
                     for n, k in trace_columns]
            line += [bands.get(c) for c in band_columns]
            warnings = s.get("warnings")
            line += [s.get("controller_wind_outside_thrust_table"), s.get("zero_thrust_mode"),
                     "; ".join(str(w) for w in warnings) if isinstance(warnings, list) else warnings]
            writer.writerow([cell(v) for v in line])
    return results


# ---------------------------------------------------------------------------------------
# Figures


def varying_keys(plan):
    """The swept keys that take more than one value (a key given one value sets all runs)."""
    return [k for k in plan["keys"]
            if len({_canonical(k, r["values"][k]) for r in plan["rows"]}) > 1]


def group_label(plan, row, leave_out=("ISEED", "UMEAN")):
    """What sets a run apart from the others but the keys left out."""
    return ", ".join("%s=%s" % (k, row["values"][k]) for k in varying_keys(plan)
                     if k not in leave_out)


def number(value):
    return value if isinstance(value, (int, float)) and not isinstance(value, bool) \
        and math.isfinite(value) else None


def plot_loads(plan, results, path):
    """Thrust and moment statistics of every run against its mean wind speed."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    groups, units = {}, {}
    for r in results:
        s = r["summary"]
        if r["failed"] or not s:
            continue
        u = number((s.get("wind") or {}).get("umean"))
        if u is None:
            continue
        groups.setdefault(group_label(plan, r["row"]), []).append((u, s.get("loads") or {}))
        units.update(s.get("load_units") or {})
    if not groups:
        return False
    panels = []
    for key, title in (("FX", "Thrust along body x, FX"), ("MX", "Moment MX"),
                       ("MY", "Moment MY"), ("MZ", "Moment MZ")):
        unit = units.get(key, "N" if key.startswith("F") else "N m")
        panels.append((key, "%s [k%s]" % (title, unit)))
    speeds_all = sorted({u for runs in groups.values() for u, _ in runs})
    span = (speeds_all[-1] - speeds_all[0]) or 1.0
    fig, axes = plt.subplots(2, 2, figsize=(12, 8), sharex=True)
    colours = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    for (label, runs), colour in zip(sorted(groups.items()), colours * 10):
        # Runs at one wind speed (its seeds) sit side by side, a little apart.
        count = {}
        for u, _ in runs:
            count[u] = count.get(u, 0) + 1
        for ax, (key, title) in zip(axes.flat, panels):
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
    for ax, (key, title) in zip(axes.flat, panels):
        ax.set_title(title)
        ax.grid(True, alpha=0.3)
    for ax in axes[1]:
        ax.set_xlabel("mean wind speed UMEAN [m/s]")
    axes[0][0].legend(fontsize=8)
    fig.suptitle("Rotor loads, one marker per run (seeds side by side): mean, one standard "
                 "deviation (bar), min to max (thin line);\nthe line joins the means over "
                 "the runs at each wind speed", fontsize=11)
    fig.tight_layout()
    fig.savefig(path, dpi=100)
    plt.close(fig)
    return True


def safe_name(text):
    return re.sub(r"[^A-Za-z0-9.+-]+", "_", text).strip("_") or "all"


def plot_spectra(plan, results, sweep_dir, python):
    """One figure per set of runs that differ only in their seed: the mean spectrum."""
    script = os.path.join(TOOLS_DIR, "plot_spectrum.py")
    groups = {}
    for r in results:
        s = r["summary"]
        if r["failed"] or not s or not s.get("spectrum"):
            continue
        label = group_label(plan, r["row"], leave_out=("ISEED",))
        groups.setdefault(label, []).append(os.path.join(r["folder"], "out"))
    if not groups:
        return [], None
    if not os.path.exists(script):
        return [], "tools/plot_spectrum.py is missing"
    written = []
    for label, folders in sorted(groups.items()):
        path = os.path.join(sweep_dir, ("spectrum-%s.png" % safe_name(label)) if label
                            else "spectrum.png")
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
    if plot_loads(plan, results, loads):
        figures.append(loads)
    spectra, problem = plot_spectra(plan, results, sweep_dir, sys.executable)
    return figures + spectra, problem


def report(plan, sweep_dir, results, figures, problem):
    failed = [r for r in results if r["failed"]]
    out = sys.stdout
    out.write("%s: %d runs, %d succeeded, %d failed\n"
              % (PROGRAM, len(results), len(results) - len(failed), len(failed)))
    for r in failed:
        out.write("  failed: run %d in %s: %s\n" % (r["row"]["run"], r["folder"], r["reason"]))
    out.write("  %s  one row per run\n" % os.path.join(sweep_dir, "sweep.csv"))
    for f in figures:
        out.write("  %s\n" % f)
    if problem:
        out.write("  %s\n" % problem)
    return 1 if failed else 0


def load_plan(sweep_dir):
    try:
        with open(os.path.join(sweep_dir, PLAN_FILE), encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        raise SweepError("%s: holds no sweep (%s missing or unreadable)" % (sweep_dir, PLAN_FILE))


def finish(plan, sweep_dir):
    results = collect(plan, sweep_dir)
    figures, problem = draw_figures(plan, results, sweep_dir)
    return report(plan, sweep_dir, results, figures, problem)


# ---------------------------------------------------------------------------------------


def parse_arguments(argv):
    p = argparse.ArgumentParser(
        prog=PROGRAM, description="Run a load-case sweep through the stand-in host keldranor-run.",
        epilog="The sweep file format, the folders and sweep.csv: docs/sweeps.md.")
    p.add_argument("case", nargs="?", metavar="CASE_FILE", help="stand-in case file")
    p.add_argument("sweep", nargs="?", metavar="SWEEP_FILE", help="values to vary")
    p.add_argument("-o", "--output", metavar="SWEEP_DIR", help="folder for the sweep (required)")
    p.add_argument("-j", "--jobs", type=int, metavar="N",
                   help="runs at once (default: one per core; with --slurm: no limit)")
    p.add_argument("--run", metavar="PATH", help="the keldranor-run program "
                   "(default: $KELDRANOR_RUN, build/keldranor-run, keldranor-run on the PATH)")
    p.add_argument("-l", "--library", metavar="PATH", help="library for keldranor-run to load")
    p.add_argument("--timeout", type=float, metavar="S", help="stop a local run after S seconds")
    p.add_argument("--slurm", action="store_true", help="run the sweep as a Slurm job array")
    p.add_argument("--sbatch", default="", metavar="ARGS",
                   help="more options for sbatch, e.g. \"--partition=short --time=0:30:00\"")
    p.add_argument("--array-limit", type=int, default=1000, metavar="N",
                   help="most tasks per job array (the cluster's MaxArraySize - 1; default 1000)")
    p.add_argument("--no-wait", action="store_true",
                   help="with --slurm: submit and return; collect later with --collect")
    p.add_argument("--prepare", action="store_true",
                   help="write the run folders (and the Slurm script) without running")
    p.add_argument("--collect", metavar="SWEEP_DIR",
                   help="collect the results of a sweep that has run: sweep.csv and figures")
    p.add_argument("--replace", action="store_true", help="replace an earlier sweep in SWEEP_DIR")
    args = p.parse_args(argv)
    if args.collect:
        if args.case or args.sweep or args.output:
            p.error("--collect takes only the sweep folder")
    else:
        if not args.case or not args.sweep:
            p.error("give a case file and a sweep file")
        if not args.output:
            p.error("name the sweep folder with -o SWEEP_DIR")
    if args.jobs is not None and args.jobs < 1:
        p.error("--jobs must be 1 or more")
    if args.array_limit < 1:
        p.error("--array-limit must be 1 or more")
    if args.timeout is not None and not args.timeout > 0:
        p.error("--timeout must be positive")
    return args


def main(argv=None):
    args = parse_arguments(sys.argv[1:] if argv is None else argv)
    try:
        if args.collect:
            return finish(load_plan(args.collect), args.collect)
        plan = plan_sweep(args.case, args.sweep)
        sweep_dir = os.path.abspath(args.output)
        try:
            runner = find_runner(args.run) if not args.prepare or args.slurm else None
        except SweepError as e:
            print("%s: %s" % (PROGRAM, e), file=sys.stderr)
            return 3
        library = os.path.abspath(args.library) if args.library else None
        if args.slurm and re.search(r"\s", sweep_dir):
            raise SweepError("%s: Slurm's #SBATCH lines cannot hold a folder name with blanks; "
                             "name another sweep folder" % sweep_dir)
        claim_sweep_dir(sweep_dir, args.replace)
        prepare_runs(plan, sweep_dir)
    except SweepError as e:
        print("%s: %s" % (PROGRAM, e), file=sys.stderr)
        return 2
    print("%s: %d runs in %s" % (PROGRAM, len(plan["rows"]), sweep_dir))
    try:
        if args.slurm:
            ids = submit_slurm(plan, sweep_dir, runner, library, shlex.split(args.sbatch),
                               args.array_limit, args.jobs, not args.prepare)
            if args.prepare:
                print("%s: Slurm script in %s; submit it with sbatch" % (
                    PROGRAM, os.path.join(sweep_dir, "slurm")))
                return 0
            print("%s: submitted job %s" % (PROGRAM, " ".join(ids)))
            if args.no_wait:
                print("%s: collect the results when it has ended: %s --collect %s"
                      % (PROGRAM, PROGRAM, sweep_dir))
                return 0
            wait_for_slurm(plan, sweep_dir, ids)
        elif args.prepare:
            return 0
        else:
            run_locally(plan, sweep_dir, runner, library, args.jobs or os.cpu_count() or 1,
                        args.timeout)
        return finish(plan, sweep_dir)
    except SweepError as e:
        print("%s: %s" % (PROGRAM, e), file=sys.stderr)
        return 3
    except KeyboardInterrupt:
        return 130


if __name__ == "__main__":
    sys.exit(main())
