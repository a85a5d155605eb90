#!/usr/bin/env python3
"""Times the stages of a local sweep the way keldranor-sweep goes through them.

Usage: python3 bench/sweep_split.py RUNNER CASE_FILE SWEEP_FILE SWEEP_DIR [JOBS]

Prints one line per stage (plan and run folders, the stand-in's check of every run, the
runs, the collection into sweep.csv and the tables, the figures) with its wall time in
seconds, and the whole. SWEEP_DIR is replaced. Used by scripts/bench_sweep.sh.
"""

import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))

from keldranor.check import check_runs  # noqa: E402
from keldranor.collect import read_results, write_table  # noqa: E402
from keldranor.sweepfigures import draw_figures, warm_up  # noqa: E402
from keldranor.folder import claim_sweep_dir  # noqa: E402
from keldranor.local import run_locally  # noqa: E402
from keldranor.plan import plan_sweep, prepare_runs  # noqa: E402


def main():
    runner, case, sweep_file, sweep_dir = sys.argv[1:5]
    jobs = int(sys.argv[5]) if len(sys.argv) > 5 else 1
    shutil.rmtree(sweep_dir, ignore_errors=True)
    stages = []
    start = last = time.monotonic()

    def stage(name):
        nonlocal last
        now = time.monotonic()
        stages.append((name, now - last))
        last = now

    warm_up()
    plan = plan_sweep(case, sweep_file)
    claim_sweep_dir(sweep_dir, False)
    prepare_runs(plan, sweep_dir)
    stage("plan and run folders")
    refused = check_runs(plan, sweep_dir, runner, None, max(jobs, os.cpu_count() or 1))
    if refused:
        sys.exit("bench: the check refuses %d runs" % len(refused))
    stage("check (keldranor-run --check)")
    devnull = open(os.devnull, "w")
    saved, sys.stderr = sys.stderr, devnull
    try:
        run_locally(plan, sweep_dir, runner, None, jobs, None)
    finally:
        sys.stderr = saved
    stage("runs (-j %d)" % jobs)
    results = read_results(plan, sweep_dir)
    write_table(plan, sweep_dir, results)
    stage("collection (sweep.csv, fatigue.csv, extremes.csv)")
    paths, note, _ = draw_figures(plan, results, sweep_dir)
    stage("figures (%d)" % len(paths))
    for name, seconds in stages:
        print("%-52s %7.3f s" % (name, seconds))
    print("%-52s %7.3f s" % ("whole", time.monotonic() - start))
    if note:
        print("note:", note)


if __name__ == "__main__":
    main()
