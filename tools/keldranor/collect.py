"""Collecting a sweep: each run's outcome, why a run failed, sweep.csv and the closing report."""

import csv
import json
import os
import sys

from . import atomic, slurmqueue
from .common import PROGRAM, WriteError, strip_comment
from .fatigue import DEFAULT_EXPONENTS, SECONDS_PER_YEAR
from .host import waiting
from .readers import LOAD_KEYS, STATISTICS, read_exit_status, read_lines, read_summary
from .values import real_value


EXIT_MEANINGS = {
    1: "the library returned IERR = -10 or a load that is not a finite number",
    2: "the library ended the process: an input line it could not read, or invalid notch "
    "filter parameters",
    3: "the command line or the case file is wrong",
    4: "the library cannot be loaded or the output folder cannot be used",
    5: "the coupled platform left its linear model: a state that is not finite, or an angle "
    "of 30 degrees",
}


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


def no_status_reason(folder):
    """Why a run left no exit status, and where to look: its Slurm task's log when the task
    wrote one, else its console files."""
    sweep_dir = os.path.dirname(os.path.dirname(os.path.abspath(folder)))
    jobs = slurmqueue.read_job_ids(sweep_dir)
    name = os.path.basename(os.path.normpath(folder))
    log = slurmqueue.task_log(sweep_dir, jobs, int(name)) if jobs and name.isdigit() else None
    if log and os.path.isfile(log):
        return "the run left no exit status (cancelled while running, out of time or its " \
               "node failed); see %s" % log
    if jobs:
        task = " %s_%s" % slurmqueue.task_of_run(jobs, int(name)) if log else ""
        return "the run left no exit status and its Slurm task%s no log: it never started " \
               "(cancelled while queued, or its job was refused)" % task
    return "the run left no exit status (not run, or stopped from outside); see its console " \
           "files stdout.txt and stderr.txt"


def failure_reason(folder, status):
    """Why a run failed, in one line: the exit status and what it means, then what the
    stand-in, the library's console and the result file said."""
    interrupted = read_lines(os.path.join(folder, "interrupted"))
    if interrupted and status != 0:
        return "interrupted: the sweep was stopped (%s) while the run was going; --resume " \
               "runs it again" % (interrupted[0] or "by a signal")
    if status == 0:
        return "exit status 0 but " + (read_summary(folder)[1] or "no summary")
    if status is None and waiting(folder):
        return waiting(folder)
    if status is None:
        return no_status_reason(folder)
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


def plan_exponents(plan):
    """The Woehler exponents of the sweep (WOEHLER, or 3 4 5 10), as text."""
    return list((plan.get("fatigue") or {}).get("woehler") or [str(m) for m in DEFAULT_EXPONENTS])


def complete_loads(result, exponents):
    """Gives the run's summary the DELs of every exponent and the times of the extremes,
    counted from its loads.csv where the summary does not give them. Returns a note on
    what could not be counted, or None."""
    from . import tables
    s = result["summary"]
    loads = s.get("loads") if isinstance(s.get("loads"), dict) else {}
    missing = sorted({m for ch in LOAD_KEYS for m in exponents
                      if m not in tables.run_dels(s, ch)}, key=float)
    untimed = any(not isinstance(loads.get(ch), dict) or "time_of_max" not in loads[ch]
                  or "time_of_min" not in loads[ch] for ch in LOAD_KEYS)
    if not missing and not untimed:
        return None
    path = os.path.join(result["folder"], "out", "loads.csv")
    dt = s.get("dt")
    if not isinstance(dt, (int, float)) or isinstance(dt, bool) or not dt > 0:
        return "run %d: no DELs counted: its summary gives no time step dt" % result["row"]["run"]
    try:
        counted = tables.loads_csv_statistics(path, float(dt), [float(m) for m in missing])
    except OSError as e:
        return "run %d: no DELs counted: %s: %s" % (result["row"]["run"], path, e.strerror)
    except ValueError as e:
        return "run %d: no DELs counted: %s" % (result["row"]["run"], e)
    s = dict(s)
    s["loads"] = loads = dict(loads)
    for ch in LOAD_KEYS:
        entry = dict(loads.get(ch) or {})
        got = counted[ch]
        dels = dict(entry.get("del_1hz") or {}) if isinstance(entry.get("del_1hz"), dict) else {}
        for m in missing:
            if m not in tables.run_dels(s, ch):
                dels["m" + m] = got["del_1hz"]["m" + m]
        entry["del_1hz"] = dels
        if "time_of_max" not in entry or "time_of_min" not in entry:
            # The extremes and their times from the same calls, so that they belong together.
            for k in ("max", "min", "time_of_max", "time_of_min"):
                entry[k] = got[k]
        loads[ch] = entry
    result["summary"] = s
    return None


UNITS = {"UMEAN": "m/s", "TURB": "-", "LAMBDA": "m", "TSLEN": "s", "FMIN": "Hz", "FMAX": "Hz",
         "ISEED": "-", "ICOH": "-", "NRINT": "-", "DURATION": "s", "DT": "s", "RHO": "kg/m3",
         "HUBPOS": "m", "SURGE": "m, s", "SWAY": "m, s", "HEAVE": "m, s", "ROLL": "deg, s",
         "PITCH": "deg, s", "YAW": "deg, s", "steps": "-", "failed_calls": "-",
         "wind_umean": "m/s", "wind_turb": "-", "wind_target_mean": "m/s",
         "wind_realised_mean": "m/s", "wind_target_std": "m/s", "wind_realised_std": "m/s",
         "controller_wind_outside_thrust_table": "-"}
TRACE_UNITS = {"thrust": "N", "power": "W", "ct": "-", "controller_wind": "m/s",
               "axial_wind": "m/s"}


# A coupled run's motions, in summary.json's platform.motion: m, m, m, deg, deg, deg.
PLATFORM_MOTIONS = ["surge", "sway", "heave", "roll", "pitch", "yaw"]


def column_unit(name, load_units):
    if name in UNITS:
        return UNITS[name]
    channel = name.split("_", 1)[0]
    if channel in LOAD_KEYS:
        return load_units.get(channel, "N" if channel.startswith("F") else "N m")
    if name.startswith("trace_"):
        for trace, unit in TRACE_UNITS.items():
            if name.startswith("trace_%s_" % trace):
                return unit
    if name.startswith("ratio_"):
        return "-"
    if name.startswith("platform_"):
        return "m" if name.split("_")[1] in PLATFORM_MOTIONS[:3] else "deg"
    return ""


def collect(plan, sweep_dir, problems=None):
    """Reads every run's outcome; writes sweep.csv, its units, fatigue.csv and extremes.csv;
    returns the list of result dicts (each run's summary completed with its DELs)."""
    results = read_results(plan, sweep_dir, problems)
    write_table(plan, sweep_dir, results)
    return results


def remember_summary(folder):
    """Reads the summary of a run that has just ended, while the others go, for
    read_results() to take (once) as long as the file is as it was read."""
    path = os.path.join(folder, "out", "summary.json")
    try:
        before = _identity(path)
        read = read_summary(folder)
        if before is not None and _identity(path) == before:
            _SUMMARIES[folder] = before, read
    except OSError:
        pass


def _identity(path):
    try:
        st = os.stat(path)
    except FileNotFoundError:
        return None
    return st.st_ino, st.st_size, st.st_mtime_ns


def _summary_of(folder):
    remembered = _SUMMARIES.pop(folder, None)
    if remembered is not None:
        try:
            if _identity(os.path.join(folder, "out", "summary.json")) == remembered[0]:
                return remembered[1]
        except OSError:
            pass
    return read_summary(folder)


_SUMMARIES: dict = {}  # folder -> (the summary file's identity, read_summary's answer)


def read_results(plan, sweep_dir, problems=None):
    """Every run's outcome. `problems` maps a run to why its outcome could not be recorded
    (its status file could not be written): such a run has failed, whatever it left."""
    from . import tables
    results = []
    for row in plan["rows"]:
        folder = os.path.join(sweep_dir, row["folder"])
        status = read_exit_status(folder)
        summary, problem = _summary_of(folder)
        failed = status != 0 or summary is None
        reason = failure_reason(folder, status) if failed else ""
        if problems and row["run"] in problems:
            failed, reason = True, problems[row["run"]]
        results.append({"row": row, "folder": folder, "status": status, "summary": summary,
                        "failed": failed, "reason": reason})
    exponents = plan_exponents(plan)
    notes = []
    for r in results:
        if not r["failed"]:
            note = complete_loads(r, exponents)
            if note:
                notes.append(note)
    for r in results:
        for ch in LOAD_KEYS:
            for m in tables.run_dels(r["summary"], ch):
                if m not in exponents:
                    exponents.append(m)
    exponents.sort(key=float)
    for r in results:
        r["notes"] = notes
        r["exponents"] = exponents
    return results


def write_table(plan, sweep_dir, results):
    """sweep.csv, sweep_units.csv, fatigue.csv and extremes.csv, each written whole
    (atomic.write_file) whatever became of the others. Raises TablesNotWritten, naming each
    table that could not be written and why, after trying them all."""
    exponents = results[0]["exponents"] if results else plan_exponents(plan)
    del_columns = [(ch, m) for ch in LOAD_KEYS for m in exponents]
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
    # A coupled run's platform motions (summary.json platform.motion): one column of each
    # motion's statistic, when a run of the sweep is coupled.
    motion_columns = [(m, st) for m in PLATFORM_MOTIONS for st in STATISTICS] \
        if any(platform_motion(r) for r in results) else []
    wind_fields = ["kind", "seed", "umean", "turb", "target_mean", "realised_mean",
                   "target_std", "realised_std"]
    header = (["run", "folder"] + plan["keys"] + ["result", "reason", "exit_status", "steps",
              "failed_calls"] + ["wind_" + k for k in wind_fields]
              + ["%s_%s" % (l, s) for l in LOAD_KEYS for s in STATISTICS]
              + ["%s_del_m%s" % c for c in del_columns]
              + ["trace_%s_%s" % c for c in trace_columns] + band_columns
              + ["platform_%s_%s" % c for c in motion_columns]
              + ["controller_wind_outside_thrust_table", "zero_thrust_mode", "warnings"])
    unwritten = []
    _write_whole(os.path.join(sweep_dir, "sweep.csv"), unwritten, lambda f: write_csv(
        f, header, results, plan, band_columns, trace_columns, wind_fields, del_columns,
        motion_columns), errors="backslashreplace")
    load_units = {}
    for r in results:
        units = (r["summary"] or {}).get("load_units")
        load_units.update(units if isinstance(units, dict) else {})

    def units_table(f):
        writer = csv.writer(f)
        writer.writerow(header)
        writer.writerow([column_unit(c, load_units) for c in header])
    _write_whole(os.path.join(sweep_dir, "sweep_units.csv"), unwritten, units_table)
    notes = write_load_tables(plan, sweep_dir, results, exponents, unwritten)
    if results:
        results[0]["notes"].extend(notes)
    if unwritten:
        raise TablesNotWritten(unwritten)


class TablesNotWritten(WriteError):
    """Tables of the sweep that could not be written: `unwritten` holds (path, reason) of
    each; the others were written."""

    def __init__(self, unwritten):
        super().__init__("; ".join("cannot write %s: %s" % u for u in unwritten))
        self.unwritten = unwritten


def _write_whole(path, unwritten, fill, errors="strict"):
    """Writes one table whole; a failure is added to `unwritten` as (path, reason)."""
    try:
        atomic.write_file(path, fill, errors=errors)
    except OSError as e:
        unwritten.append((path, e.strerror or str(e)))


def platform_motion(result):
    """The platform.motion of a run's summary (a coupled run's), or {}."""
    platform = (result["summary"] or {}).get("platform")
    motion = platform.get("motion") if isinstance(platform, dict) else None
    return motion if isinstance(motion, dict) else {}


def write_csv(f, header, results, plan, band_columns, trace_columns, wind_fields,
              del_columns, motion_columns=()):
    """sweep.csv's rows, to the open file f."""
    from . import tables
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
        line += [tables.run_dels(s, ch).get(m) for ch, m in del_columns]
        trace = s.get("trace") or {}
        line += [trace[n].get(k) if isinstance(trace.get(n), dict) else None
                 for n, k in trace_columns]
        line += [bands.get(c) for c in band_columns]
        motion = platform_motion(r)
        line += [motion[m].get(st) if isinstance(motion.get(m), dict) else None
                 for m, st in motion_columns]
        warnings = s.get("warnings")
        line += [s.get("controller_wind_outside_thrust_table"), s.get("zero_thrust_mode"),
                 "; ".join(str(w) for w in warnings) if isinstance(warnings, list) else warnings]
        writer.writerow([cell(v) for v in line])


def wind_speed(result):
    """The run's bin: its UMEAN as swept, else the mean wind of its summary."""
    text = result["row"]["values"].get("UMEAN")
    if text is not None and real_value(text) is not None:
        return real_value(text)
    u = ((result["summary"] or {}).get("wind") or {}).get("umean")
    return u if isinstance(u, (int, float)) and not isinstance(u, bool) else None


def table_groups(plan, results):
    """The runs in groups that each make one fatigue table: runs that differ in a swept key
    other than UMEAN and ISEED (and keys that follow UMEAN, as TURB in rows of UMEAN TURB)
    belong to different groups. [(group [(key, value)], [runs])], in run order."""
    rows = plan["rows"]
    keys = []
    for k in plan["keys"]:
        if k in ("UMEAN", "ISEED"):
            continue
        by_speed = {}
        for row in rows:
            by_speed.setdefault(row["values"].get("UMEAN"), set()).add(row["values"][k])
        if any(len(v) > 1 for v in by_speed.values()):
            keys.append(k)
    groups = {}
    for r in results:
        label = tuple((k, r["row"]["values"][k]) for k in keys)
        groups.setdefault(label, []).append(r)
    return [(list(label), members) for label, members in groups.items()]


def table_runs(members):
    """A group's runs as the tables take them: wind speed, folder, summary (None if failed)."""
    runs = []
    for r in members:
        u = wind_speed(r)
        if u is not None:
            runs.append({"wind_speed": u, "folder": r["row"]["folder"],
                         "summary": None if r["failed"] else r["summary"]})
    return runs


def fatigue_options(plan):
    """The fatigue table's settings from the plan, as tables.fatigue_table() takes them."""
    f = plan.get("fatigue") or {}
    return {"v_ave": f.get("v_ave"), "cut_in": f.get("cut_in"), "cut_out": f.get("cut_out"),
            "lifetime_years": f.get("lifetime", 20.0), "n_eq": f.get("n_eq", 1.0e7),
            "availability": f.get("availability", 1.0), "ultimate": f.get("ultimate"),
            "describe_v_ave": " (IEC class %s)" % f["iec_class"] if f.get("iec_class") else ""}


def write_load_tables(plan, sweep_dir, results, exponents, unwritten):
    """fatigue.csv, extremes.csv, statistics.csv and the Markov matrices, each written whole;
    one that cannot be written is added to `unwritten` as (path, reason). Returns notes on
    what they leave out."""
    from . import tables
    f = plan.get("fatigue") or {}
    parts = {"fatigue.csv": [], "extremes.csv": [], "statistics.csv": []}
    notes = []
    groups = table_groups(plan, results)
    for group, members in groups:
        runs = table_runs(members)
        if not runs:
            continue
        parts["fatigue.csv"].append(tables.prefixed(tables.fatigue_table(
            runs, exponents=exponents, **fatigue_options(plan)), group))
        parts["extremes.csv"].append(tables.prefixed(tables.extremes_table(
            runs, safety_factor=f.get("safety_factor", tables.DEFAULT_SAFETY_FACTOR)), group))
        parts["statistics.csv"].append(tables.prefixed(tables.statistics_table(runs), group))
        notes += write_markov(plan, sweep_dir, group, runs, len(groups) > 1, unwritten)
    for name, pieces in parts.items():
        if not pieces:
            continue
        header = []
        for h, _, _ in pieces:
            header += [line for line in h if line not in header]
        if name == "fatigue.csv":
            notes = ["fatigue.csv: %s" % line for line in header
                     if (line.startswith("no lifetime") or "not a finite number" in line)
                     and "IEC class is needed" not in line] + notes
        table = (header, pieces[0][1], [row for _, _, rows in pieces for row in rows])
        try:
            tables.write_table(os.path.join(sweep_dir, name), table)
        except OSError as e:
            unwritten.append((os.path.join(sweep_dir, name), e.strerror or str(e)))
    return notes


def group_suffix(group, many):
    """"" for the only group, else "-KEY_value..." as the figures of a group are named."""
    if not many or not group:
        return ""
    text = "_".join("%s_%s" % (k, v) for k, v in group)
    return "-" + "".join(c if c.isalnum() or c in ".+-" else "_" for c in text)


def write_markov(plan, sweep_dir, group, runs, many, unwritten):
    """markov_<channel>.csv of a group, for the lifetime; returns notes on what is left out."""
    from . import markov, tables
    options = fatigue_options(plan)
    f = plan.get("fatigue") or {}
    if options["ultimate"] or options["v_ave"] is None:
        return []  # no lifetime to scale to: fatigue.csv says why
    speeds, probabilities, _ = tables.bin_probabilities(
        runs, options["v_ave"], options["cut_in"], options["cut_out"])
    if not probabilities:
        return []
    edges = markov.channel_edges([r["summary"] for r in runs], LOAD_KEYS,
                                 f.get("markov_bins", markov.DEFAULT_BINS))
    life = {"availability": options["availability"], "years": options["lifetime_years"],
            "seconds_per_year": SECONDS_PER_YEAR}
    cells, why = markov.lifetime_cycles(sweep_dir, runs, speeds, probabilities, life, edges)
    label = "".join(", %s=%s" % kv for kv in group)
    if cells is None:
        return ["no Markov matrices%s: %s" % (label, why)]
    header = ["Markov matrix: the lifetime's rainflow cycles N_ij = A T_life sum_b p_b (mean "
              "over bin b's seeds of n_ij / T), A = %g, T_life = %g years, p_b as in "
              "fatigue.csv%s" % (life["availability"], life["years"], label)]
    for ch, e in edges.items():
        path = os.path.join(sweep_dir, "markov_%s%s.csv" % (ch, group_suffix(group, many)))
        try:
            markov.write_matrix(path, ch, e, cells[ch], header)
        except OSError as err:
            unwritten.append((path, err.strerror or str(err)))
    return []


def report(plan, sweep_dir, results, figures, problem, unwritten=()):
    """The closing report; returns the sweep's exit status: 3 when a table or a figure
    (`unwritten`: (path, reason) of each) could not be written, else 1 when a run failed,
    else 0."""
    failed = [r for r in results if r["failed"]]
    out = sys.stdout
    out.write("%s: %d runs, %d succeeded, %d failed\n"
              % (PROGRAM, len(results), len(results) - len(failed), len(failed)))
    for r in failed:
        out.write("  failed: run %d in %s: %s\n" % (r["row"]["run"], r["folder"], r["reason"]))
    lost = {path for path, _ in unwritten}
    for name, what in (("sweep.csv", "one row per run (units: sweep_units.csv)"),
                       ("fatigue.csv", "damage-equivalent loads per wind-speed bin and lifetime"),
                       ("extremes.csv", "largest and smallest loads per wind-speed bin, "
                        "characteristic and design extremes"),
                       ("statistics.csv", "mean, standard deviation and extremes per wind-speed "
                        "bin")):
        path = os.path.join(sweep_dir, name)
        if path not in lost and os.path.isfile(path):
            out.write("  %s  %s\n" % (path, what))
    matrices = sorted(n for n in os.listdir(sweep_dir) if n.startswith("markov_")
                      and n.endswith(".csv") and os.path.join(sweep_dir, n) not in lost) \
        if os.path.isdir(sweep_dir) else []
    if matrices:
        out.write("  %s  the lifetime's rainflow cycles by range and mean\n"
                  % ", ".join(os.path.join(sweep_dir, n) for n in matrices))
    for note in (results[0].get("notes") or []) if results else []:
        out.write("  %s\n" % note)
    for f in figures:
        out.write("  %s\n" % f)
    if problem:
        out.write("  %s\n" % problem)
    for path, reason in unwritten:
        out.write("  not written: cannot write %s: %s\n" % (path, reason))
    if unwritten:
        out.write("  the files not written keep what they held before (if anything); free "
                  "some room, then write them with: %s --collect %s\n" % (PROGRAM, sweep_dir))
        return 3
    return 1 if failed else 0
