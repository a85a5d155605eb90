"""Collecting a sweep: each run's outcome, why a run failed, sweep.csv and the closing report."""

import csv
import json
import os
import sys

from .common import PROGRAM, strip_comment
from .readers import LOAD_KEYS, STATISTICS, read_exit_status, read_lines, read_summary


EXIT_MEANINGS = {
    1: "the library returned IERR = -10 or a load that is not a finite number",
    2: "the library ended the process: an input line it could not read, or invalid notch "
    "filter parameters",
    3: "the command line or the case file is wrong",
    4: "the library cannot be loaded or the output folder cannot be used",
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
