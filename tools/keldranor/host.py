"""Run folders for a host: prepared here, run in the simulation host, collected here.

keldranor-sweep --prepare --host writes each run's folder as for the stand-in (case.txt,
wind.inp, turbine.inp, out/) and a marker, host_run.txt, that says the folder is the host's
to run. The host runs each case with out/ as its working folder, so that the library's
traces fort.98 and fort.99 land there (plain or compressed). keldranor-sweep --collect
--post then turns every marked folder that holds traces and no summary into a run of the
sweep: keldranor-run --post writes its summary.json and loads.out, and the folder gets the
exit status of that post-processing, as a stand-in run gets its own.
"""

import os
import subprocess

from .atomic import write_text

HOST_MARKER = "host_run.txt"
ENTRY_TRACES = ("fort.99", "fort.99.gz")


def marker_text(row):
    values = ", ".join("%s %s" % kv for kv in row["values"].items()) or "the case as given"
    return (
        "Run %d of the sweep (%s) is for a host.\n"
        "Run it in the host with out/ as the working folder, so that fort.98 and fort.99 land\n"
        "there. The library's inputs are ../wind.inp and ../turbine.inp (relative to out/);\n"
        "DURATION, DT, RHO and HUBPOS are those of case.txt. Then collect the sweep with\n"
        "    keldranor-sweep --collect --post SWEEP_DIR\n"
        "which post-processes this folder once out/ holds fort.99 (or fort.99.gz) and no\n"
        "summary.json.\n" % (row["run"], values))


def write_marker(row, folder):
    write_text(os.path.join(folder, HOST_MARKER), marker_text(row))


def for_host(folder):
    return os.path.isfile(os.path.join(folder, HOST_MARKER))


def has_entry_trace(folder):
    out = os.path.join(folder, "out")
    return any(os.path.isfile(os.path.join(out, name)) for name in ENTRY_TRACES)


def waiting(folder):
    """Why a marked folder without a status is no run yet, in words; None for another."""
    if not for_host(folder):
        return None
    if has_entry_trace(folder):
        return "a run for the host: its traces are not post-processed yet; collect with " \
            "--collect --post"
    return "a run for the host: out/ holds no fort.99 yet; run it in the host (see %s), then " \
        "collect with --collect --post" % HOST_MARKER


def to_post(plan, sweep_dir):
    """The rows whose folders are for a host, hold traces and no summary."""
    rows = []
    for row in plan["rows"]:
        folder = os.path.join(sweep_dir, row["folder"])
        if for_host(folder) and has_entry_trace(folder) and \
                not os.path.exists(os.path.join(folder, "out", "summary.json")):
            rows.append(row)
    return rows


def write_exit_status(folder, status):
    """The folder's exit_status, written whole as a stand-in run's is."""
    write_text(os.path.join(folder, "exit_status"), "%d\n" % status)


def post_host_runs(plan, sweep_dir, runner):
    """Runs keldranor-run --post on every folder to_post finds, its console into stdout.txt
    and stderr.txt and its status into exit_status. Returns the rows post-processed."""
    rows = to_post(plan, sweep_dir)
    for row in rows:
        folder = os.path.join(sweep_dir, row["folder"])
        with open(os.path.join(folder, "stdout.txt"), "wb") as out, \
                open(os.path.join(folder, "stderr.txt"), "wb") as err:
            status = subprocess.call([runner, "--post", os.path.join(folder, "out")],
                                     stdout=out, stderr=err, stdin=subprocess.DEVNULL)
        write_exit_status(folder, status)
    return rows
