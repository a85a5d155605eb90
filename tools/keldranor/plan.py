"""The plan of a sweep: its case and wind files, one folder per run, the sweep folder."""

import json
import os
import re
import shutil

from .common import (PLAN_FILE, SweepError, WriteError, check_regular_file, describe_os_error,
                     folder_width, strip_comment, write_whole)
from .sweepfile import MAX_RUNS, read_sweep_file
from .values import (FILE_KEYS, MOTION_KEYS, PLATFORM_WAVE_FORCE, SWEPT_FILE_KEYS, TURBINE_KEYS,
                     WIND_KEYS, WIND_LINE4, WIND_LINE6, int_value, real_value, rpm_at)
from . import atomic, dlc, iec
from .turbine import TurbineFile
from .fatigue import DEFAULT_EXPONENTS
from .host import write_marker


class WindFile:
    """A wind specification file whose generated-series values can be rewritten in place.

    Lines 1, 3 and 5 are comment lines read whole; line 2 and the values of lines 4 and 6 are
    free-format reads, which pass over empty lines and may run on to the next lines. Every
    value keeps its place, so remarks after the values and the notes below stay as written.
    """

    def __init__(self, path):
        self.path = path
        check_regular_file(path, "wind specification file")
        try:
            with open(path, encoding="latin-1", newline="") as f:
                text = f.read()
            # Lines end at a line feed only, as the library reads them (splitlines would also
            # end one at a form feed or at byte 0x85, an ellipsis in Windows-1252).
            self.lines = [line + "\n" for line in text.split("\n")]
            self.lines[-1] = self.lines[-1][:-1]
            if not self.lines[-1]:
                self.lines.pop()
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


# How a key file's bytes become text and back again: every byte sequence, unchanged.
CASE_BYTES = "surrogateescape"


class KeyFile:
    """A file of KEY = VALUE lines (a case or a platform file); keys may be set anew."""

    WHAT = "file"

    def __init__(self, path):
        self.path = path
        self.folder = os.path.dirname(os.path.abspath(path))
        check_regular_file(path, self.WHAT)
        try:
            # As the stand-in reads it: bytes, lines ended by a line feed. Bytes that are
            # not UTF-8 (a Latin-1 remark or file name) pass through unchanged.
            with open(path, encoding="utf-8", errors=CASE_BYTES, newline="") as f:
                text = f.read()
        except OSError as e:
            raise SweepError("%s: cannot read the %s: %s" % (path, self.WHAT, e.strerror))
        text = text[1:] if text.startswith("\ufeff") else text
        self.lines = text.split("\n")
        if self.lines[-1] == "":
            self.lines.pop()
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


class CaseFile(KeyFile):
    """A stand-in case file: KEY = VALUE lines; keys may be set and file keys repointed."""

    WHAT = "case file"

    def __init__(self, path):
        super().__init__(path)
        for key in ("WIND", "TURBINE"):
            if key not in self.entries or not self.entries[key][1]:
                raise SweepError("%s: %s: missing" % (path, key))


class PlatformFile(KeyFile):
    """A platform file, whose own WAVE_FORCE (relative to its folder) a run's copy repoints."""

    WHAT = "platform file"


def run_file(case, row, key):
    """The file a run takes for a file key: the sweep's value for it (relative to the case
    file's folder), else the case file's; None when neither names one."""
    text = row["values"].get(key) if row else None
    if text is None:
        return case.file_path(key)
    return os.path.join(case.folder, text)


def plan_sweep(case_path, sweep_path, max_runs=MAX_RUNS):
    """Reads and checks everything; returns the plan that prepare_runs writes out."""
    keys, runs, settings = read_sweep_file(sweep_path, max_runs)
    case = CaseFile(case_path)
    wind = WindFile(case.file_path("WIND"))
    keys, runs, fatigue_plan = apply_settings(keys, runs, settings, case, wind, case_path)
    if len(runs) > max_runs:
        raise SweepError("%s: the sweep makes %d runs, more than the bound of %d; check the "
                         "lists, or raise the bound with --max-runs"
                         % (sweep_path, len(runs), max_runs))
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
        if key in MOTION_KEYS and (case.value("PLATFORM") or "PLATFORM" in keys):
            raise SweepError("%s: %s: the platform moves the body (PLATFORM), which leaves no "
                             "harmonic motion to vary" % (where, key))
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
    for key in ("TURBINE", "MOTION", "PLATFORM", "WAVE_FORCE"):
        if case.value(key) and key not in keys:
            check_regular_file(case.file_path(key), "%s file named in %s" % (key, case_path))
    check_platform_keys(case, runs)
    if any(k in TURBINE_KEYS for k in keys):
        turbine_file(case)
    width = folder_width(len(runs))
    rows = []
    for n, run in enumerate(runs, 1):
        rows.append({"run": n, "folder": "runs/%0*d" % (width, n),
                     "values": {k: run[k][0] for k in keys}})
    # Keys a template's ROWS table keyed by UMEAN gives each bin: they follow the wind speed,
    # so the figures do not split the runs by them.
    table_keys = (settings.get("ROWS") or (None,))[0] or []
    per_bin = [k for k in table_keys if k != "UMEAN"] \
        if "DLC" in settings and "UMEAN" in table_keys else []
    return {"case": os.path.abspath(case_path), "sweep_file": os.path.abspath(sweep_path),
            "keys": keys, "rows": rows, "fatigue": fatigue_plan, "per_bin_keys": per_bin}


def check_platform_keys(case, runs):
    """Refuses a swept file that cannot be read, a wave force without a platform and a
    platform whose own wave-force file cannot be read."""
    platforms = set()
    for run in runs:
        where = {k: run[k][1] for k in SWEPT_FILE_KEYS if k in run}
        for key in where:
            try:
                check_regular_file(run_file(case, {"values": {key: run[key][0]}}, key),
                                   "%s file" % key)
            except SweepError as e:
                raise SweepError("%s: %s: %s" % (where[key], key, e)) from None
        platform = run_file(case, {"values": {k: v for k, (v, _) in run.items()}}, "PLATFORM")
        if platform is None and ("WAVE_FORCE" in run or case.value("WAVE_FORCE")):
            raise SweepError("%s: WAVE_FORCE: a wave force acts on a platform, and the case "
                             "names none (PLATFORM)" % where.get("WAVE_FORCE", case.path))
        if platform is not None:
            platforms.add(platform)
    for path in sorted(platforms):
        platform = PlatformFile(path)
        if platform.value("WAVE_FORCE"):
            check_regular_file(platform.file_path("WAVE_FORCE"),
                               "WAVE_FORCE file named in %s" % path)


def apply_settings(keys, runs, settings, case, wind, case_path):
    """Puts the sweep's settings into its runs: a template's bins and seeds, each run's TURB
    from the turbulence model; returns (keys, runs, the plan of the fatigue tables)."""
    settings = dict(settings)
    table_keys = settings.pop("ROWS", (None, None))[0] or []
    value = {k: v for k, (v, _) in settings.items()}
    where = {k: w for k, (_, w) in settings.items()}
    swept = {k: next(r[k][1] for r in runs if k in r) for k in keys}

    def refuse(key, text):
        raise SweepError("%s: %s: %s" % (where.get(key) or swept.get(key), key, text))

    per_bin = "UMEAN" in table_keys
    template, model = check_settings(value, swept, wind, refuse, per_bin)
    if template:
        keys, runs = template_runs(template, keys, runs, value, where["DLC"], wind, refuse)
    elif model:
        keys = model_runs(model, keys, runs, value, where.get("TURB_MODEL"), wind)
    if "RPM_CURVE" in value:
        keys = curve_runs(keys, runs, value["RPM_CURVE"], where["RPM_CURVE"], wind, refuse)
    check_speeds_within_cuts(runs, wind, value, refuse)
    return keys, runs, fatigue_table_plan(template, model, value)


def curve_runs(keys, runs, points, where_curve, wind, refuse):
    """Sets each run's RPM from RPM_CURVE at its mean wind speed; returns the keys with RPM
    last. The thrust of this load model does not depend on the rotor speed, so the curve
    changes the gyroscopic moment alone."""
    if "RPM" in keys:
        refuse("RPM", "RPM_CURVE sets each run's RPM from its wind speed; leave RPM out, or "
               "RPM_CURVE")
    if not wind.generated and not any("UMEAN" in r for r in runs):
        refuse("RPM_CURVE", "the case's wind specification %s reads a series from file "
               "(IWTYP %d), which gives no mean wind speed UMEAN to read the curve at"
               % (wind.path, wind.iwtyp))
    for r in runs:
        u = real_value(r["UMEAN"][0] if "UMEAN" in r else wind.value("UMEAN"))
        r["RPM"] = ("%.8g" % rpm_at(points, u), where_curve)
    return keys + ["RPM"]


def check_settings(value, swept, wind, refuse, per_bin=False):
    """Refuses settings that contradict each other or the case's wind; returns the DLC
    template and the turbulence model, either of them None. `per_bin`: UMEAN is a key of the
    ROWS table, which a template reads as the values of its bins."""
    template = value.get("DLC")
    model = value.get("TURB_MODEL")
    if template:
        if model:
            refuse("TURB_MODEL", "DLC %s sets the turbulence model (%s); leave TURB_MODEL out"
                   % (template, dlc.template(template)[0]))
        model = dlc.template(template)[0]
        for key in ("UMEAN", "TURB"):
            if key in swept and not (key == "UMEAN" and per_bin):
                refuse(key, "DLC %s sets each run's %s from its wind-speed bins; leave %s out%s"
                       % (template, key, key, "" if key == "TURB" else
                          ", or give each bin's own values in a ROWS table keyed by UMEAN"))
        for key in ("TURB_CLASS", "IEC_CLASS", "CUT_IN", "CUT_OUT"):
            if key not in value:
                refuse("DLC", "DLC %s needs %s" % (template, key))
    else:
        for key in ("BIN", "SEEDS"):
            if key in value:
                refuse(key, "%s shapes a DLC template; give DLC = 1.2 or 1.3" % key)
    if model:
        if "TURB" in swept:
            refuse("TURB", "the turbulence model %s sets each run's TURB from TURB_CLASS; leave "
                   "TURB out, or TURB_MODEL and TURB_CLASS" % model)
        if "TURB_CLASS" not in value:
            refuse("TURB_MODEL", "the turbulence model needs TURB_CLASS (A+ | A | B | C)")
        if model == "ETM" and "IEC_CLASS" not in value:
            refuse("TURB_MODEL" if "TURB_MODEL" in value else "DLC",
                   "the extreme turbulence model needs IEC_CLASS (I | II | III) for V_ave")
    elif "TURB_CLASS" in value:
        if "TURB" in swept:
            refuse("TURB", "TURB_CLASS sets each run's TURB through a turbulence model; leave TURB "
                   "out")
        refuse("TURB_CLASS", "a turbulence category needs a model: TURB_MODEL = NTM | ETM, or a "
               "DLC template")
    if (model or template) and not wind.generated:
        key = "DLC" if template else "TURB_MODEL"
        refuse(key, "the case's wind specification %s reads a series from file (IWTYP %d); only "
               "a generated series (IWTYP -1) takes a turbulence model" % (wind.path, wind.iwtyp))
    cut_in, cut_out = value.get("CUT_IN"), value.get("CUT_OUT")
    if cut_in is not None and cut_out is not None and not cut_out > cut_in:
        refuse("CUT_OUT", "%g m/s does not lie above CUT_IN %g m/s: the turbine's operating "
               "range from cut-in to cut-out holds no wind speed" % (cut_out, cut_in))
    return template, model


def template_runs(template, keys, runs, value, where_dlc, wind, refuse):
    """Every run once for each wind-speed bin and seed of the DLC template, with the bin's
    UMEAN and TURB and the seed's ISEED; returns (keys, runs)."""
    base = wind.value("ISEED") if wind.generated else "0"
    if "ISEED" in keys:
        seeds = {r["ISEED"][0] for r in runs}
        if len(seeds) > 1:
            refuse("ISEED", "with DLC, ISEED is the template's base seed (each run gets its own "
                   "from it); give one value")
        base = seeds.pop()
    if int_value(base) is None:
        refuse("DLC", "the base seed ISEED of %s is not a whole number (\"%s\")"
               % (wind.path, base))
    try:
        plan = dlc.expand(template, value["IEC_CLASS"], value["TURB_CLASS"], value.get("CUT_IN"),
                          value.get("CUT_OUT"), value.get("BIN", dlc.DEFAULT_BIN),
                          value.get("SEEDS", dlc.DEFAULT_SEEDS), int(base))
    except ValueError as e:
        refuse("DLC", str(e))
    w = where_dlc
    if "UMEAN" in keys:
        bins = bin_runs(plan, runs, refuse)
        runs = [dict(r, UMEAN=(dlc.format_speed(t["UMEAN"]), r["UMEAN"][1]),
                     TURB=(dlc.format_turb(t["TURB"]), w), ISEED=("%d" % t["ISEED"], w))
                for t in plan for r in bins[t["BIN_INDEX"]]]
    else:
        runs = [dict(r, UMEAN=(dlc.format_speed(t["UMEAN"]), w),
                     TURB=(dlc.format_turb(t["TURB"]), w), ISEED=("%d" % t["ISEED"], w))
                for t in plan for r in runs]
    keys = ["UMEAN", "TURB", "ISEED"] + [k for k in keys if k not in ("UMEAN", "ISEED")]
    return keys, runs


def bin_runs(plan, runs, refuse):
    """The runs of each bin of the template from a ROWS table keyed by UMEAN: {bin index:
    runs}. Every row names a bin, every bin is named by one row (the lists' values are
    combined with each)."""
    speeds = {}
    for t in plan:
        speeds.setdefault(t["BIN_INDEX"], t["UMEAN"])
    named = {}  # bin index -> where the row that names it is
    bins = {i: [] for i in speeds}
    for r in runs:
        text, where = r["UMEAN"]
        u = real_value(text)
        index = next((i for i, s in speeds.items() if abs(s - u) <= 1e-6 * max(1.0, s)), None)
        if index is None:
            raise SweepError("%s: UMEAN: %s m/s is not a wind-speed bin of the DLC template "
                             "(%s m/s)" % (where, text, ", ".join(dlc.format_speed(s)
                                                                  for s in speeds.values())))
        if named.setdefault(index, where) != where:
            raise SweepError("%s: UMEAN: the bin of %s m/s is already named at line %s; name "
                             "each bin once" % (where, text, named[index].rsplit(":", 1)[1]))
        bins[index].append(r)
    missing = [dlc.format_speed(s) for i, s in speeds.items() if i not in named]
    if missing:
        refuse("UMEAN", "the ROWS table keyed by UMEAN names no row for the bin%s of %s m/s; "
               "give every bin of the template its row" % ("s" if len(missing) > 1 else "",
                                                         ", ".join(missing)))
    return bins


def model_runs(model, keys, runs, value, where_model, wind):
    """Sets each run's TURB from the turbulence model at its mean wind speed; returns the keys
    with TURB after UMEAN (or last)."""
    umean_file = wind.value("UMEAN")
    for r in runs:
        u = real_value(r["UMEAN"][0] if "UMEAN" in r else umean_file)
        r["TURB"] = (dlc.format_turb(iec.turb_for(model, value.get("IEC_CLASS", "I"),
                                                  value["TURB_CLASS"], u)),
                     where_model)
    at = keys.index("UMEAN") + 1 if "UMEAN" in keys else len(keys)
    return keys[:at] + ["TURB"] + keys[at:]


def check_speeds_within_cuts(runs, wind, value, refuse):
    """Refuses a run whose mean wind speed lies below CUT_IN or above CUT_OUT."""
    cut_in, cut_out = value.get("CUT_IN"), value.get("CUT_OUT")
    speeds = [real_value(r["UMEAN"][0] if "UMEAN" in r else wind.value("UMEAN"))
              for r in runs] if wind.generated else []
    speeds = [u for u in speeds if u is not None]
    for name, bound, outside in (("CUT_IN", cut_in, lambda u, b: u < b),
                                 ("CUT_OUT", cut_out, lambda u, b: u > b)):
        if bound is not None and any(outside(u, bound) for u in speeds):
            refuse(name, "the wind speeds %g to %g m/s reach beyond %s %g m/s, which bounds the "
                   "fatigue table's bins" % (min(speeds), max(speeds), name, bound))


def fatigue_table_plan(template, model, value):
    """What the fatigue tables are drawn from: the template, the turbulence model and classes,
    the cut-in and cut-out speeds, the S-N exponents, lifetime and equivalent cycles, the
    availability, the safety factor of the extremes and the Markov matrices' bins."""
    ultimate = None
    if model == "ETM":
        ultimate = ("extreme turbulence (%s) is an ultimate-load case: its runs give "
                    "extremes, not a share of the lifetime's damage"
                    % ("DLC %s" % template if template else "TURB_MODEL = ETM"))
    return {
        "dlc": template, "turb_model": model, "iec_class": value.get("IEC_CLASS"),
        "turb_class": value.get("TURB_CLASS"),
        "v_ave": iec.v_ave(value["IEC_CLASS"]) if "IEC_CLASS" in value else None,
        "cut_in": value.get("CUT_IN"), "cut_out": value.get("CUT_OUT"),
        "woehler": value.get("WOEHLER") or [str(m) for m in DEFAULT_EXPONENTS],
        "lifetime": value.get("LIFETIME", 20.0), "n_eq": value.get("N_EQ", 1.0e7),
        "availability": value.get("AVAILABILITY", 1.0),
        "safety_factor": value.get("SAFETY_FACTOR", 1.35),
        "markov_bins": value.get("MARKOV_BINS", 50), "ultimate": ultimate,
        "settings": {k: v for k, v in value.items()},
    }


def input_files(plan):
    """The files a sweep reads: the case and sweep files and the files the case names."""
    case = CaseFile(plan["case"])
    files = [plan["case"], plan["sweep_file"]] + [case.file_path(k) for k in FILE_KEYS
                                                  if case.value(k)]
    for key in SWEPT_FILE_KEYS:
        files += sorted({run_file(case, row, key) for row in plan["rows"]
                         if key in row["values"]})
    platforms = {run_file(case, row, "PLATFORM") for row in plan["rows"]} - {None}
    for path in sorted(p for p in platforms if os.path.isfile(p)):
        platform = PlatformFile(path)
        if platform.value("WAVE_FORCE"):
            files.append(platform.file_path("WAVE_FORCE"))
    return files


def write_plan(plan, sweep_dir):
    write_whole(os.path.join(sweep_dir, PLAN_FILE), json.dumps(plan, indent=1))


def prepare_runs(plan, sweep_dir):
    """Writes each run's folder: case.txt, wind.inp, turbine.inp (and the motion file), and
    for a sweep prepared for a host (plan["host"]) the marker host.HOST_MARKER.

    The plan is written first, marked as not prepared, so that a sweep stopped on the way
    (a full disk, a signal) leaves a folder that --replace clears; it is marked prepared when
    every run folder is whole. A file that cannot be written ends the sweep with a WriteError
    that names the run and the file."""
    plan["prepared"] = False
    try:
        write_plan(plan, sweep_dir)
    except OSError as e:
        raise WriteError("cannot write %s; free some room, then start again"
                         % describe_os_error(e))
    case = CaseFile(plan["case"])
    wind = WindFile(case.file_path("WIND"))
    woehler = ((plan.get("fatigue") or {}).get("settings") or {}).get("WOEHLER")
    for row in plan["rows"]:
        folder = os.path.join(sweep_dir, row["folder"])
        try:
            prepare_run(case, wind, row, folder, woehler)
            if plan.get("host"):
                write_marker(row, folder)
        except OSError as e:
            raise WriteError("run %d (%s): cannot write %s; free some room, then start again "
                             "with --replace" % (row["run"], folder, describe_os_error(e)))
    plan["prepared"] = True
    try:
        write_plan(plan, sweep_dir)
    except OSError as e:
        raise WriteError("cannot write %s; free some room, then start again with --replace"
                         % describe_os_error(e))


def prepare_run(case, wind, row, folder, woehler=None):
    os.makedirs(os.path.join(folder, "out"), exist_ok=True)
    wind_values, case_values, turbine_values = {}, {}, {}
    for key, text in row["values"].items():
        if key in WIND_KEYS:
            wind_values[key] = text
        elif key in MOTION_KEYS and len(text.split()) == 1:
            period = case.value(key).replace(",", " ").split()[1]
            case_values[key] = "%s %s" % (text, period)
        elif key in TURBINE_KEYS:
            turbine_values[TURBINE_KEYS[key]] = text
        elif key not in SWEPT_FILE_KEYS:
            case_values[key] = text
    # The wind file's bytes stay as they were (it is read as Latin-1, one character a byte).
    atomic.write_text(os.path.join(folder, FILE_KEYS["WIND"]), wind.rewritten(wind_values),
                      newline="", encoding="latin-1")
    for key, local in FILE_KEYS.items():
        source = run_file(case, row, key)
        if key == "WIND" or source is None:
            continue
        if key == "PLATFORM":
            copy_platform(case, source, folder)
        elif key == "TURBINE" and turbine_values:
            # The turbine file's format stays; its rotor line gets the run's values.
            atomic.write_text(os.path.join(folder, local),
                              turbine_file(case).rewritten(turbine_values), newline="",
                              encoding="latin-1")
        else:
            copy_file(case, key, source, os.path.join(folder, local))
        case_values[key] = local
    case_values["WIND"] = FILE_KEYS["WIND"]
    if woehler:
        # The stand-in counts the DELs of these exponents into each run's summary.json.
        case_values["WOEHLER"] = " ".join(woehler)
    atomic.write_text(os.path.join(folder, "case.txt"), case.rewritten(case_values),
                      errors=CASE_BYTES)
    clear_run(folder)


def turbine_file(case):
    """The case's turbine file, read for its rotor line; refuses one it cannot read so."""
    path = case.file_path("TURBINE")
    try:
        return TurbineFile(path)
    except OSError as e:
        raise SweepError("%s: TURBINE: cannot read %s: %s" % (case.path, path, e.strerror))
    except ValueError as e:
        raise SweepError("%s: TURBINE: %s; RPM and WINDDIR are values of its rotor line"
                         % (case.path, e))


def copy_file(case, key, source, target):
    """Copies an input of the case into a run's folder; an OSError names the target."""
    try:
        with open(source, "rb") as f:
            data = f.read()
    except OSError as e:
        raise SweepError("%s: %s: cannot copy %s: %s" % (case.path, key, source, e.strerror))
    atomic.write_bytes(target, data)


def copy_platform(case, source, folder):
    """The run's platform.txt: the platform file, and the wave-force file it names copied
    beside it (the copy names the copy)."""
    try:
        platform = PlatformFile(source)
    except SweepError as e:
        raise SweepError("%s: PLATFORM: %s" % (case.path, e)) from None
    if platform.value("WAVE_FORCE"):
        copy_file(case, "PLATFORM", platform.file_path("WAVE_FORCE"),
                  os.path.join(folder, PLATFORM_WAVE_FORCE))
        atomic.write_text(os.path.join(folder, FILE_KEYS["PLATFORM"]),
                          platform.rewritten({"WAVE_FORCE": PLATFORM_WAVE_FORCE}),
                          errors=CASE_BYTES)
    else:
        copy_file(case, "PLATFORM", source, os.path.join(folder, FILE_KEYS["PLATFORM"]))


def clear_run(folder):
    """Removes what an earlier run left in its folder: its status, console and output."""
    for stale in ("exit_status", "interrupted", "stdout.txt", "stderr.txt"):
        if os.path.lexists(os.path.join(folder, stale)):
            os.remove(os.path.join(folder, stale))
    out = os.path.join(folder, "out")
    if os.path.isdir(out) and os.listdir(out):
        shutil.rmtree(out)
    os.makedirs(out, exist_ok=True)
