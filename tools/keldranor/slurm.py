"""Runs as Slurm job arrays: the job script, its submission, and following the tasks."""

import os
import shlex
import subprocess
import time

from .collect import failure_reason, run_failed
from .common import PLAN_FILE, PROGRAM, SweepError, folder_width, write_text
from .local import Progress
from .readers import read_exit_status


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
