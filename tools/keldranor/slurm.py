"""Runs as Slurm job arrays: the job script, its submission, and following the tasks."""

import os
import re
import shlex
import subprocess
import time

from . import slurmqueue
from .collect import failure_reason, run_failed
from .common import PLAN_FILE, PROGRAM, SweepError, folder_width, write_text
from .local import Progress
from .readers import read_exit_status
from .traces import shell_lines

ARRAY_LIMIT = 1000  # tasks of one job array at most, unless --array-limit says otherwise

# Characters Slurm reads in an #SBATCH line or a file name pattern: blanks end the option,
# quotes are taken away, % starts a replacement (%A, %a) and a backslash turns every
# replacement off.
SLURM_UNSAFE_RE = re.compile(r"[\s%\\\"']")


def check_sweep_dir_for_slurm(sweep_dir):
    bad = SLURM_UNSAFE_RE.search(sweep_dir)
    if bad:
        what = "a blank" if bad.group().isspace() else bad.group()
        raise SweepError("%s: Slurm's #SBATCH lines cannot hold a folder name with blanks, %%, "
                         "\\ or quotes (this one holds %s); name another sweep folder"
                         % (sweep_dir, what))


def array_spec(indices):
    """1,3,5-9: the task indices in ranges."""
    parts, start = [], None
    for i, n in enumerate(indices):
        if start is None:
            start = n
        if i + 1 == len(indices) or indices[i + 1] != n + 1:
            parts.append(str(start) if start == n else "%d-%d" % (start, n))
            start = None
    return ",".join(parts)


def slurm_script(plan, sweep_dir, runner, library, offset, count, jobs, indices=None,
                 traces="keep"):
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
        "#SBATCH --array=%s%s" % ("1-%d" % count if indices is None else array_spec(indices),
                                  concurrency),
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
    ] + shell_lines(traces, "$dir/out") + [
        "exit \"$status\"",
        "",
    ])


def submit_slurm(plan, sweep_dir, runner, library, sbatch_args, array_limit, jobs, submit,
                 only=None, traces="keep"):
    """Writes one script per block of at most array_limit rows and submits each; job ids.

    `only`, a set of run numbers, limits the arrays to those runs (--resume): a block without
    one is not submitted."""
    os.makedirs(os.path.join(sweep_dir, "slurm"), exist_ok=True)
    total = len(plan["rows"])
    ids, offsets = [], []
    for block, offset in enumerate(range(0, total, array_limit), 1):
        count = min(array_limit, total - offset)
        indices = None
        if only is not None:
            indices = [i for i in range(1, count + 1) if offset + i in only]
            if not indices:
                continue
        stem = "sweep" if only is None else "resume"
        name = "%s.sbatch" % stem if total <= array_limit else "%s-%d.sbatch" % (stem, block)
        path = os.path.join(sweep_dir, "slurm", name)
        write_text(path, slurm_script(plan, sweep_dir, runner, library, offset, count, jobs,
                                      indices, traces))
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
        offsets.append(offset)
    if submit:
        slurmqueue.write_job_ids(sweep_dir, list(zip(ids, offsets)))
    return ids


def slurm_jobs_left(ids):
    """The array tasks still queued or running, or None when squeue cannot tell."""
    try:
        return len(slurmqueue.queued_tasks(ids))
    except slurmqueue.QueueUnknown:
        return None


def wait_for_slurm(plan, sweep_dir, ids, rows=None):
    """Follows the tasks until none is left in the queue. A run whose task has left the
    queue without writing its exit status (cancelled, out of time, its node failed) is
    counted as failed and said at once, once it has been gone for two looks at the queue
    (a shared file system may show a status file late)."""
    rows = plan["rows"] if rows is None else rows
    jobs = slurmqueue.read_job_ids(sweep_dir)
    progress = Progress(len(rows))
    reported = set()
    gone = {}  # run -> looks at the queue since its task left it without a status
    delay = 0.5
    unknown_since = None
    while True:
        try:
            tasks = slurmqueue.queued_tasks(ids)
        except slurmqueue.QueueUnknown:
            tasks = None
        done = failed = 0
        last = tasks is not None and not tasks
        for row in rows:
            folder = os.path.join(sweep_dir, row["folder"])
            status = read_exit_status(folder)
            if status is None and not last:
                task = slurmqueue.task_of_run(jobs, row["run"])
                if tasks is None or task is None or task in tasks:
                    gone.pop(row["run"], None)
                    continue
                gone[row["run"]] = gone.get(row["run"], 0) + 1
                if gone[row["run"]] < 2:
                    continue
            done += 1
            if status is None or run_failed(folder, status):
                failed += 1
                if row["run"] not in reported:
                    reported.add(row["run"])
                    progress.note("%s: run %d failed (%s): %s" % (
                        PROGRAM, row["run"], folder, failure_reason(folder, status)))
        if last:
            progress.update(done, failed, force=True)
            return
        if tasks is None:
            unknown_since = unknown_since or time.monotonic()
            if time.monotonic() - unknown_since > 600:
                raise SweepError("squeue has not answered for 10 minutes; collect later with "
                                 "%s --collect %s" % (PROGRAM, sweep_dir))
        else:
            unknown_since = None
        progress.update(done, failed)
        time.sleep(delay)
        delay = min(delay * 1.5, 30.0)
