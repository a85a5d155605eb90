"""The keldranor-sweep command: its arguments and the course of a sweep.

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
import os
import re
import shlex
import sys

from .collect import collect, report
from .common import PROGRAM, SweepError
from .figures import draw_figures
from .local import find_runner, run_locally
from .plan import claim_sweep_dir, plan_sweep, prepare_runs
from .readers import read_plan
from .slurm import submit_slurm, wait_for_slurm


def finish(plan, sweep_dir):
    results = collect(plan, sweep_dir)
    figures, problem = draw_figures(plan, results, sweep_dir)
    return report(plan, sweep_dir, results, figures, problem)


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
            return finish(read_plan(args.collect), args.collect)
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
