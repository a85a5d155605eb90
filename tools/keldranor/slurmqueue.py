"""The Slurm jobs of a sweep as the queue sees them.

slurm/job_ids lists the job arrays the sweep submitted, one a line: the job id and the
block's offset (task i of the array runs row offset + i of the plan). A sweep written before
the offsets were kept gives the id alone; its tasks are then named by job and index only.
"""

import os
import subprocess

from .atomic import write_text

JOB_IDS = os.path.join("slurm", "job_ids")
STATES = {"PD": "queued", "CF": "starting", "R": "running", "CG": "ending", "S": "suspended",
          "RQ": "queued again", "RS": "queued again", "RH": "held", "RF": "queued again",
          "SO": "ending", "ST": "stopped", "SI": "ending", "RD": "held"}


class QueueUnknown(Exception):
    """squeue could not tell which tasks are left: `missing` when there is no squeue here."""

    def __init__(self, reason, missing=False):
        super().__init__(reason)
        self.missing = missing


def write_job_ids(sweep_dir, jobs):
    """jobs: [(job id, offset)]."""
    write_text(os.path.join(sweep_dir, JOB_IDS), "".join("%s %d\n" % j for j in jobs))


def read_job_ids(sweep_dir):
    """[(job id, offset or None)] of the sweep's job arrays; [] when it submitted none."""
    try:
        with open(os.path.join(sweep_dir, JOB_IDS), encoding="utf-8") as f:
            lines = [l.split() for l in f if l.strip()]
    except (OSError, ValueError):
        return []
    jobs = []
    for fields in lines:
        offset = int(fields[1]) if len(fields) > 1 and fields[1].isdigit() else None
        jobs.append((fields[0], offset))
    return jobs


def _indices(text):
    """'3' -> [3]; '[4-6,9%2]' -> [4, 5, 6, 9] (a pending array that squeue did not split)."""
    text = text.strip("[]").split("%")[0]
    out = []
    for part in text.split(","):
        first, _, last = part.partition("-")
        if first.isdigit() and (not last or last.isdigit()):
            out += range(int(first), int(last or first) + 1)
    return out


def queued_tasks(ids):
    """{(job id, array index): state in words} of the tasks of these jobs that squeue lists
    (queued, running, ending). Raises QueueUnknown when squeue cannot be run or fails: the
    tasks may then be alive."""
    try:
        done = subprocess.run(["squeue", "-h", "-r", "-o", "%i %t", "-j", ",".join(ids)],
                              capture_output=True, text=True, stdin=subprocess.DEVNULL,
                              timeout=120)
    except OSError as e:
        raise QueueUnknown("squeue cannot be run (%s)" % (e.strerror or e),
                           missing=isinstance(e, FileNotFoundError))
    except subprocess.TimeoutExpired:
        raise QueueUnknown("squeue did not answer within 120 s")
    if done.returncode != 0:
        # A job that has left the controller's memory is an invalid id: it has ended.
        if "Invalid job id" in done.stderr:
            return {}
        said = (done.stderr or done.stdout).strip().splitlines()
        raise QueueUnknown("squeue failed with status %d%s" % (
            done.returncode, (": " + said[-1].strip()) if said else ""))
    tasks = {}
    for line in done.stdout.splitlines():
        fields = line.split()
        if not fields:
            continue
        job, _, index = fields[0].partition("_")
        state = STATES.get(fields[1], fields[1]) if len(fields) > 1 else "in the queue"
        for i in _indices(index) if index else [0]:
            tasks[(job, i)] = state
    return tasks


def run_of_task(jobs, job, index):
    """The run (row number) a task runs, or None when the job's offset is not known."""
    for job_id, offset in jobs:
        if job_id == job and offset is not None:
            return offset + index
    return None


def task_of_run(jobs, run):
    """(job id, array index) of the latest job whose block holds the run, or None."""
    found = None
    for job_id, offset in jobs:
        if offset is not None and offset < run:
            if found is None or offset >= found[1]:
                found = (job_id, offset)
    return (found[0], run - found[1]) if found else None


def task_log(sweep_dir, jobs, run):
    """The Slurm log the run's task writes (slurm/task-JOB_INDEX.log), or None."""
    task = task_of_run(jobs, run)
    if task is None:
        return None
    return os.path.join(sweep_dir, "slurm", "task-%s_%d.log" % task)


def describe_tasks(jobs, tasks, folder_of):
    """One line per task left, in run order: 'run 3 (runs/0003): running (task 4242_3)'.
    folder_of(run) gives a run's folder."""
    lines = []
    for (job, index), state in sorted(tasks.items(), key=lambda t: (
            run_of_task(jobs, *t[0]) or 0, t[0])):
        run = run_of_task(jobs, job, index)
        where = "run %d (%s): " % (run, folder_of(run)) if run else ""
        lines.append("%s%s (task %s_%d)" % (where, state, job, index))
    return lines


def remedy(sweep_dir):
    return ("try again when squeue answers; if those jobs are gone for good (the cluster "
            "was left, its controller rebuilt), remove %s first"
            % os.path.join(sweep_dir, JOB_IDS))


def job_ids_text(jobs):
    return " ".join(j for j, _ in jobs)

