"""The keldranor-sweep command: its arguments and the course of a sweep.

Usage:
  keldranor-sweep -o SWEEP_DIR [options] CASE_FILE SWEEP_FILE
  keldranor-sweep --resume SWEEP_DIR [options]
  keldranor-sweep --collect SWEEP_DIR
  keldranor-sweep --prepare --host -o SWEEP_DIR CASE_FILE SWEEP_FILE
  keldranor-sweep --collect --post SWEEP_DIR
  keldranor-sweep --compare SWEEP_A SWEEP_B [-o DIR]

CASE_FILE is a stand-in case file (docs/standin.md); SWEEP_FILE lists the values to vary
(docs/sweeps.md). Every run gets a folder of its own, SWEEP_DIR/runs/NNNN, holding its case
file, wind specification file, turbine input file, console output and the stand-in's output
folder out/. Nothing is written outside SWEEP_DIR. When the runs are over, their summaries
are collected into SWEEP_DIR/sweep.csv (one row per run) and the figures are drawn.

Exit status: 0 every run succeeded; 1 one or more runs failed (each is named with its folder
and reason); 2 the command line, the case file or the sweep file is wrong, nothing was run;
3 a file of the sweep could not be written (a run folder's file, a job script, a table or
a figure: each is named with the reason), or the runs could not be started (stand-in not
found, Slurm submission refused); 4 (--collect) Slurm tasks of the sweep are still queued or
running, or squeue cannot tell: each is named, no table is written; 128 + N stopped by
signal N (SIGHUP, SIGINT, SIGTERM).

Only the Python standard library is needed to run a sweep; the figures need matplotlib
(Debian: python3-matplotlib).
"""

import argparse
import importlib
import os
import shlex
import signal
import sys
import threading

from . import slurmqueue as queue
from .check import check_runs, refusal_report
from .collect import TablesNotWritten, read_results, report, write_table
from .common import (PROGRAM, ConsoleStream, Interrupted, SweepError, WriteError,
                     describe_os_error, say)
from .folder import Starting, claim_new, claim_resume, runner_of, take_lock
from .host import post_host_runs
from .local import run_locally
from .plan import prepare_runs
from .readers import read_plan
from .slurm import ARRAY_LIMIT, submit_slurm, wait_for_slurm
from .sweepfile import MAX_RUNS
from .sweepfigures import end_warm_up, start_figures, warm_up
from .traces import MODES as TRACE_MODES

TASKS_LEFT = 4  # --collect while Slurm tasks of the sweep are queued or running
STOP_SIGNALS = [getattr(signal, n) for n in ("SIGTERM", "SIGHUP", "SIGINT") if hasattr(signal, n)]


def preload_collection():
    """Imports the modules of the tables in a thread while the runs go, when the sweep
    itself only waits; finish() waits for it (no fork while an import is half done)."""
    global _PRELOAD

    def load():
        for name in (".tables", ".markov"):
            try:
                importlib.import_module(name, __package__)
            except ImportError:  # said when the tables are written
                pass
    _PRELOAD = threading.Thread(target=load, name="import the tables", daemon=True)
    _PRELOAD.start()


_PRELOAD = None  # the thread of preload_collection()


def finish(plan, sweep_dir, problems=None, figures=True):
    if _PRELOAD is not None:
        _PRELOAD.join()
    results = read_results(plan, sweep_dir, problems)
    # The figure process draws while the tables are written.
    drawing = start_figures(plan, results, sweep_dir) if figures else lambda: ([], None, [])
    unwritten = []
    try:
        write_table(plan, sweep_dir, results)
    except TablesNotWritten as e:
        unwritten += e.unwritten
    drawn, problem, lost = drawing()
    return report(plan, sweep_dir, results, drawn, problem, unwritten + lost)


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
    p.add_argument("--sbatch", default=None, metavar="ARGS",
                   help="more options for sbatch, e.g. \"--partition=short --time=0:30:00\"")
    p.add_argument("--array-limit", type=int, default=None, metavar="N",
                   help="most tasks per job array (the cluster's MaxArraySize - 1; default %d)"
                   % ARRAY_LIMIT)
    p.add_argument("--no-wait", action="store_true",
                   help="with --slurm: submit and return; collect later with --collect")
    p.add_argument("--prepare", action="store_true",
                   help="write the run folders (and the Slurm script) without running")
    p.add_argument("--host", action="store_true",
                   help="with --prepare: the run folders are for a host to run (each gets a "
                   "marker, host_run.txt); collect them with --collect --post")
    p.add_argument("--collect", metavar="SWEEP_DIR",
                   help="collect the results of a sweep that has run: sweep.csv and figures")
    p.add_argument("--post", action="store_true",
                   help="with --collect: first turn the traces of every run folder for a host "
                   "that holds them and no summary into its summary (keldranor-run --post)")
    p.add_argument("--resume", metavar="SWEEP_DIR",
                   help="continue an interrupted or killed sweep: run again every run that "
                   "did not succeed, then collect")
    p.add_argument("--replace", action="store_true", help="replace an earlier sweep in SWEEP_DIR")
    p.add_argument("--traces", choices=TRACE_MODES, default=None,
                   help="what becomes of a run's fort.98 and fort.99 once it has succeeded: "
                   "keep them, gzip them (fort.98.gz) or drop them; a failed run keeps them "
                   "(default: keep; --resume: as the first start)")
    p.add_argument("--max-runs", type=int, default=MAX_RUNS, metavar="N",
                   help="refuse a sweep of more than N runs (default %d)" % MAX_RUNS)
    p.add_argument("--compare", nargs=2, metavar=("SWEEP_A", "SWEEP_B"),
                   help="compare two collected sweeps of the same bins: compare.csv and "
                   "compare.png in the folder -o DIR (default: the current folder)")
    args = p.parse_args(argv)
    if args.compare:
        given = [o for o, v in (("a case or sweep file", args.case or args.sweep),
                                ("--collect", args.collect), ("--resume", args.resume),
                                ("--slurm", args.slurm), ("--prepare", args.prepare),
                                ("--replace", args.replace), ("--run", args.run)) if v]
        if given:
            p.error("--compare takes two sweep folders and -o DIR only, not %s" % given[0])
        return args
    if args.collect or args.resume:
        if args.collect and args.resume:
            p.error("give --collect or --resume, not both")
        if args.case or args.sweep or args.output or args.replace or args.prepare or \
                (args.collect and args.traces):
            p.error("%s takes only the sweep folder" % ("--collect" if args.collect else
                                                         "--resume and the options of its runs"))
    else:
        if not args.case or not args.sweep:
            p.error("give a case file and a sweep file")
        if not args.output:
            p.error("name the sweep folder with -o SWEEP_DIR")
    if args.host and (not args.prepare or args.slurm):
        p.error("--host goes with --prepare (and without --slurm): the host runs the folders")
    if args.post and not args.collect:
        p.error("--post goes with --collect SWEEP_DIR")
    if args.jobs is not None and args.jobs < 1:
        p.error("--jobs must be 1 or more")
    if args.array_limit is not None and args.array_limit < 1:
        p.error("--array-limit must be 1 or more")
    if args.timeout is not None and not args.timeout > 0:
        p.error("--timeout must be positive")
    if args.max_runs < 1:
        p.error("--max-runs must be 1 or more")
    return args


def stop_on_signals():
    """SIGTERM, SIGHUP and SIGINT raise Interrupted in the main thread, once: a second
    signal while the runs are being stopped is let pass."""
    def quiet(signum, frame):
        pass

    def handler(signum, frame):
        for s in STOP_SIGNALS:
            signal.signal(s, quiet)
        raise Interrupted(signum)
    for s in STOP_SIGNALS:
        signal.signal(s, handler)


def main(argv=None):
    for stream in (sys.stdout, sys.stderr):
        try:
            stream.reconfigure(errors="backslashreplace")
        except (AttributeError, ValueError):
            pass
    # A reader of the console that has gone must not stop the sweep, nor set its status.
    consoles = sys.stdout, sys.stderr
    sys.stdout, sys.stderr = ConsoleStream(sys.stdout), ConsoleStream(sys.stderr)
    try:
        return main_guarded(argv)
    finally:
        sys.stdout.flush()
        sys.stderr.flush()
        sys.stdout, sys.stderr = consoles


def main_guarded(argv):
    stop_on_signals()
    # With --collect, matplotlib is imported in a thread while the summaries are read
    # (sweepfigures.warm_up): a short switch interval lets the reading take its turn at once.
    sys.setswitchinterval(0.001)
    try:
        return sweep(parse_arguments(sys.argv[1:] if argv is None else argv))
    except Interrupted as e:
        say("stopped by %s" % e)
        return 128 + e.signum
    except OSError as e:
        say("cannot go on: %s" % describe_os_error(e))
        return 3
    except MemoryError:
        say("cannot go on: out of memory")
        return 3
    finally:
        end_warm_up()


class Stage:
    """Where the sweep is, for the message when a signal stops it."""

    def __init__(self):
        self.name, self.sweep_dir, self.ids = "planning", None, []


def compare_sweeps(args):
    from .compare import compare
    out_dir = args.output or "."
    if not os.path.isdir(out_dir):
        say("%s: not a folder; name an existing folder for compare.csv with -o" % out_dir)
        return 2
    try:
        return compare(args.compare[0], args.compare[1], out_dir)
    except SweepError as e:
        say(str(e))
        return 2


def sweep(args):
    if args.compare:
        return compare_sweeps(args)
    stage = Stage()
    try:
        return sweep_stages(args, stage)
    except Interrupted as e:
        d = stage.sweep_dir
        if stage.name == "preparing":
            say("stopped by %s while writing the run folders; start again with --replace" % e)
        elif stage.name == "slurm":
            say("stopped by %s while following the Slurm jobs %s, which go on; collect them "
                "with %s --collect %s when they have ended (or cancel them: scancel %s)"
                % (e, " ".join(stage.ids), PROGRAM, d, " ".join(stage.ids)))
        elif stage.name == "running":
            say("stopped by %s; what ended is in %s; continue with: %s --resume %s"
                % (e, os.path.join(d, "sweep.csv"), PROGRAM, d))
        elif stage.name == "collecting":
            say("stopped by %s while collecting; collect again with %s --collect %s"
                % (e, PROGRAM, d))
        else:
            say("stopped by %s" % e)
        return 128 + e.signum


def runs_on_slurm(args):
    """Whether the sweep's runs go to Slurm: --slurm, or a resumed sweep that was."""
    if args.slurm:
        return True
    if not args.resume:
        return False
    try:
        return bool((read_plan(args.resume).get("options") or {}).get("slurm"))
    except (SweepError, OSError, AttributeError):
        return False  # claim_resume says what is wrong with the folder


def sweep_stages(args, stage):
    if not args.prepare and not args.no_wait and not runs_on_slurm(args):
        # matplotlib is imported while the runs go, in a process of its own: in a thread,
        # it would hold the interpreter that starts and follows them. --collect runs
        # nothing and reads the summaries meanwhile, which the figures then share. A Slurm
        # sweep may wait for hours: it keeps no figure process (and its workers) that long.
        warm_up(separate_process=not args.collect)
    if args.collect:
        try:
            plan = read_plan(args.collect)
        except SweepError as e:
            say(str(e))
            return 2
        stage.name, stage.sweep_dir = "collecting", args.collect
        waiting = tasks_left(args.collect, plan)
        if waiting:
            return waiting
        if args.post:
            status = post_for_host(args, plan)
            if status:
                return status
        return finish(plan, args.collect)
    try:
        if args.resume:
            stage.sweep_dir = os.path.abspath(args.resume)
            plan, options, lock, todo = claim_resume(args, stage.sweep_dir)
        else:
            stage.sweep_dir = os.path.abspath(args.output)
            plan, options, lock = claim_new(args, stage.sweep_dir)
            todo = plan["rows"]
    except (Starting, WriteError) as e:
        say(str(e))
        return 3
    except SweepError as e:
        say(str(e))
        return 2
    sweep_dir = stage.sweep_dir
    try:
        if not args.resume:
            print("%s: %d runs in %s" % (PROGRAM, len(plan["rows"]), sweep_dir))
            stage.name = "preparing"
            try:
                prepare_runs(plan, sweep_dir)
            except WriteError:
                raise
            except SweepError as e:
                say(str(e))
                return 2
            if options["run"]:
                stage.name = "checking"
                # Checks are short and run nothing: as many at once as there are cores,
                # whatever -j allows the runs.
                refused = check_runs(plan, sweep_dir, options["run"], options["library"],
                                     max(options["jobs"] or 1, os.cpu_count() or 1))
                if refused:
                    print(refusal_report(sweep_dir, refused, len(plan["rows"])), file=sys.stderr)
                    return 2
        return run_and_collect(args, plan, options, lock, todo, stage)
    except SweepError as e:  # a write that failed (WriteError) among them
        say(str(e))
        return 3
    finally:
        lock.release()


def post_for_host(args, plan):
    """--collect --post: the host's runs that hold traces and no summary post-processed, under
    the sweep's lock. Returns 0, or the exit status when they cannot be."""
    try:
        runner = runner_of(args.run)
        lock = take_lock(args.collect)
    except (Starting, SweepError) as e:
        say(str(e))
        return 3
    try:
        done = post_host_runs(plan, args.collect, runner)
    except OSError as e:
        say("cannot post-process the host's runs: %s" % describe_os_error(e))
        return 3
    finally:
        lock.release()
    print("%s: %d run%s of the host post-processed" % (PROGRAM, len(done),
                                                        "" if len(done) == 1 else "s"))
    return 0


def tasks_left(sweep_dir, plan):
    """Before a sweep is collected: None when no task of its Slurm jobs is left (or it
    submitted none), else the exit status after saying which runs are still queued or
    running, or that squeue cannot tell."""
    jobs = queue.read_job_ids(sweep_dir)
    if not jobs:
        return None
    ids = queue.job_ids_text(jobs)
    try:
        tasks = queue.queued_tasks([j for j, _ in jobs])
    except queue.QueueUnknown as e:
        if e.missing:
            say("no squeue on this machine: the Slurm tasks of job %s are taken as ended" % ids)
            return None
        say("%s: cannot tell whether the Slurm tasks of job %s have ended: %s; no table was "
            "written; collect again when squeue answers" % (sweep_dir, ids, e))
        return TASKS_LEFT
    if not tasks:
        return None
    folders = {row["run"]: os.path.join(sweep_dir, row["folder"]) for row in plan["rows"]}
    say("%s: %d run%s of job %s still queued or running; no table was written, collect "
        "again when they have ended (or cancel them: scancel %s):" % (
            sweep_dir, len(tasks), "" if len(tasks) == 1 else "s", ids, ids))
    for line in queue.describe_tasks(jobs, tasks, lambda run: folders.get(run, "?")):
        print("  " + line, file=sys.stderr)
    return TASKS_LEFT


def run_and_collect(args, plan, options, lock, todo, stage):
    sweep_dir = stage.sweep_dir
    problems = None
    if todo and not options["prepare"]:
        preload_collection()
    if todo and options["slurm"]:
        only = None if len(todo) == len(plan["rows"]) else {r["run"] for r in todo}
        stage.name = "submitting"
        ids = submit_slurm(plan, sweep_dir, options["run"], options["library"],
                           shlex.split(options["sbatch"]), options["array_limit"],
                           options["jobs"], not options["prepare"], only, options["traces"])
        if options["prepare"]:
            print("%s: Slurm script in %s; submit it with sbatch" % (
                PROGRAM, os.path.join(sweep_dir, "slurm")))
            return 0
        print("%s: submitted job %s" % (PROGRAM, " ".join(ids)))
        if options["no_wait"]:
            print("%s: collect the results when it has ended: %s --collect %s"
                  % (PROGRAM, PROGRAM, sweep_dir))
            return 0
        stage.name, stage.ids = "slurm", ids
        wait_for_slurm(plan, sweep_dir, ids, todo)
    elif options["prepare"]:
        if plan.get("host"):
            print("%s: run folders for the host in %s: run each in the host with its out/ as "
                  "the working folder (%s in each says how), then collect them with: %s "
                  "--collect --post %s" % (PROGRAM, os.path.join(sweep_dir, "runs"),
                                           "host_run.txt", PROGRAM, sweep_dir))
        return 0
    elif todo:
        stage.name = "running"
        try:
            problems = run_locally(plan, sweep_dir, options["run"], options["library"],
                                   options["jobs"] or os.cpu_count() or 1, options["timeout"],
                                   todo, lock.fd, options["traces"])
        except Interrupted:
            # What ended is tabulated at once; the figures wait for the whole sweep.
            try:
                write_table(plan, sweep_dir, read_results(plan, sweep_dir))
            except WriteError as e:
                say(str(e))
            raise
    stage.name = "collecting"
    return finish(plan, sweep_dir, problems)
