"""The sweep folder: claiming it for a new sweep or a resumed one, replacing an earlier sweep
in it, and its lock (refused while Slurm tasks of an earlier sweep in it are left).

Everything a sweep writes has a name of its own here, so that --replace removes exactly that
and nothing else: the run folders of the earlier plan, the Slurm scripts, job ids and task
logs, the plan, sweep.csv and the figures.
"""

import errno
import json
import os
import re
import shutil

from . import slurmqueue as queue
from .atomic import TEMPORARY_TAIL, is_temporary_of
from .common import PLAN_FILE, PROGRAM, SweepError, WriteError, describe_os_error, say
from .local import find_runner
from .plan import clear_run, input_files, plan_sweep
from .readers import read_exit_status, read_plan, read_summary
from .slurm import ARRAY_LIMIT, check_sweep_dir_for_slurm
from .sweepfigures import figure_names
from .traces import settle_traces


def host_name():
    """This machine's name, as socket.gethostname() gives it (socket takes 1.5 ms to import)."""
    if hasattr(os, "uname"):
        return os.uname().nodename
    import socket
    return socket.gethostname()


LOCK_FILE = "sweep.lock"
TABLE_FILE = "sweep.csv"
TABLE_FILES = [TABLE_FILE, "sweep_units.csv", "fatigue.csv", "extremes.csv"]
RUN_FOLDER_RE = re.compile(r"runs/\d+$")
SLURM_FILE_RE = re.compile(r"(sweep(-\d+)?|resume(-\d+)?)\.sbatch$|job_ids$|task-[0-9_]+\.log$")

try:
    import fcntl
except ImportError:  # not POSIX: no lock
    fcntl = None  # type: ignore[assignment]


# The derived tables and figures, whose names depend on the results (channels, groups, an
# ultimate case) rather than on the plan alone.
DERIVED_RE = re.compile(r"(statistics|markov_[A-Za-z0-9]+|fatigue|extremes|curves)"
                        r"(-[A-Za-z0-9_.+-]+)?\.(csv|png)(" + TEMPORARY_TAIL + ")?$")


def top_files(sweep_dir, plan):
    """The files a sweep of this plan writes at the top of its folder, and the temporary
    names they are written through (left by a sweep that was killed)."""
    names = [PLAN_FILE] + TABLE_FILES + [os.path.basename(f)
                                          for f in figure_names(plan, sweep_dir)]
    try:
        present = sorted(os.listdir(sweep_dir))
    except OSError:
        present = []
    left = [n for n in present if any(is_temporary_of(n, base) for base in names)]
    tops = [os.path.join(sweep_dir, n) for n in names + left]
    derived = [n for n in present if DERIVED_RE.match(n)]
    return tops + [os.path.join(sweep_dir, n) for n in derived
                   if os.path.join(sweep_dir, n) not in tops]


def sweep_entries(sweep_dir):
    """What is in the folder but the lock (a folder that holds only the lock is empty)."""
    return [n for n in os.listdir(sweep_dir) if n != LOCK_FILE]


def inside(path, folder):
    folder = os.path.join(folder, "")
    return path.startswith(folder)


def claim_sweep_dir(sweep_dir, replace, inputs=(), take_lock=None):
    """The sweep folder must be new or empty, or an earlier sweep's that may be replaced.

    `inputs` are the files the new sweep reads (case, sweep file and the files the case
    names, the stand-in and its library): --replace never removes one, and refuses when one
    lies where the sweep writes its runs. `take_lock`, when given, is called once the folder
    may be used and before anything in it is removed; its result is returned."""
    if os.path.lexists(sweep_dir) and not os.path.isdir(sweep_dir):
        raise SweepError("%s: exists and is not a folder" % sweep_dir)
    if os.path.isdir(sweep_dir) and sweep_entries(sweep_dir):
        if not os.path.exists(os.path.join(sweep_dir, PLAN_FILE)):
            raise SweepError("%s: the folder is not empty and holds no sweep; name a new folder"
                             % sweep_dir)
        if not replace:
            raise SweepError("%s: holds an earlier sweep; name a new folder, or pass --replace "
                             "to replace it" % sweep_dir)
        try:
            with open(os.path.join(sweep_dir, PLAN_FILE), encoding="utf-8") as f:
                old = json.load(f)
            folders = [r["folder"] for r in old["rows"]]
            tops = top_files(sweep_dir, old)
        except (OSError, ValueError, KeyError, TypeError, AttributeError) as e:
            raise SweepError("%s: the earlier sweep's %s cannot be read (%s), so what it wrote "
                             "is not known; clear the folder by hand" % (sweep_dir, PLAN_FILE, e))
        check_inputs(sweep_dir, tops, inputs)
        lock = take_lock() if take_lock else None
        remove_sweep(sweep_dir, folders, tops)
        return lock
    try:
        os.makedirs(sweep_dir, exist_ok=True)
    except OSError as e:
        raise WriteError("cannot make the sweep folder %s" % describe_os_error(e))
    return take_lock() if take_lock else None


def check_inputs(sweep_dir, tops, inputs):
    """Refuses to replace a sweep where an input of the new one would be removed."""
    real = os.path.realpath(sweep_dir)
    tops = {os.path.realpath(p) for p in tops}
    for path in sorted({os.path.realpath(p) for p in inputs if p}):
        if inside(path, os.path.join(real, "runs")) or inside(path, os.path.join(real, "slurm")) \
                or path in tops:
            raise SweepError("%s: lies where the sweep in %s writes (its runs, Slurm files, plan, "
                             "table or figures), which --replace clears; move it elsewhere first"
                             % (path, sweep_dir))


def remove_sweep(sweep_dir, folders, tops):
    try:
        for folder in folders:
            if isinstance(folder, str) and RUN_FOLDER_RE.match(folder):
                shutil.rmtree(os.path.join(sweep_dir, folder), ignore_errors=True)
        slurm = os.path.join(sweep_dir, "slurm")
        if os.path.isdir(slurm) and not os.path.islink(slurm):
            for name in os.listdir(slurm):
                if SLURM_FILE_RE.match(name):
                    os.remove(os.path.join(slurm, name))
        for path in tops:
            if os.path.lexists(path) and not os.path.isdir(path):
                os.remove(path)
        for name in ("runs", "slurm"):
            path = os.path.join(sweep_dir, name)
            if os.path.isdir(path) and not os.path.islink(path) and not os.listdir(path):
                os.rmdir(path)
    except OSError as e:
        raise WriteError("cannot clear the earlier sweep: %s" % describe_os_error(e))


class SweepLock:
    """A lock on the sweep folder, held by the sweep and by every run it starts.

    The runs inherit the locked descriptor (`fd`, passed to them), so the lock stays taken
    while any run of the sweep is alive, even one that outlived a killed sweep."""

    def __init__(self, sweep_dir):
        self.path = os.path.join(sweep_dir, LOCK_FILE)
        self.fd = None
        if fcntl is None:
            return
        try:
            self.fd = os.open(self.path, os.O_RDWR | os.O_CREAT | getattr(os, "O_CLOEXEC", 0),
                              0o644)
        except OSError as e:
            raise WriteError("cannot make the lock file %s" % describe_os_error(e))
        try:
            fcntl.flock(self.fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError as e:
            holder = self.holder()
            os.close(self.fd)
            self.fd = None
            if e.errno in (errno.EWOULDBLOCK, errno.EAGAIN, errno.EACCES):
                raise SweepError(
                    "%s: a sweep (%s) or runs it started are still at work in this folder; "
                    "wait for them to end, or stop them, then try again"
                    % (os.path.dirname(self.path), holder or "unknown process"))
            raise WriteError("cannot lock %s" % describe_os_error(e))
        try:
            os.ftruncate(self.fd, 0)
            os.write(self.fd, ("process %d on %s\n" % (os.getpid(), host_name())).encode())
        except OSError:
            pass  # the lock holds without its note

    def holder(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                return f.read().strip()
        except OSError:
            return None

    def release(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None


class Starting(SweepError):
    """The runs cannot be started: no stand-in."""


def runner_of(given):
    try:
        return find_runner(given)
    except SweepError as e:
        raise Starting(str(e))


def take_lock(sweep_dir):
    """Locks the folder, and refuses it while Slurm tasks of an earlier sweep in it are left,
    or while squeue cannot tell whether they are: nothing in the folder is changed then."""
    lock = SweepLock(sweep_dir)
    jobs = queue.read_job_ids(sweep_dir)
    if not jobs:
        return lock
    ids = queue.job_ids_text(jobs)
    try:
        left = len(queue.queued_tasks([j for j, _ in jobs]))
    except queue.QueueUnknown as e:
        lock.release()
        raise SweepError("%s: cannot tell whether the Slurm tasks of the sweep in it (job %s) "
                         "have ended: %s, so they may still be queued or running; nothing was "
                         "changed; %s" % (sweep_dir, ids, e, queue.remedy(sweep_dir)))
    if left:
        lock.release()
        raise SweepError("%s: %d Slurm task%s of the sweep in it (job %s) are still queued or "
                         "running; wait for them to end, or cancel them (scancel %s)"
                         % (sweep_dir, left, "" if left == 1 else "s", ids, ids))
    return lock


def claim_new(args, sweep_dir):
    plan = plan_sweep(args.case, args.sweep, args.max_runs)
    runner = runner_of(args.run) if not args.prepare or args.slurm else None
    library = os.path.abspath(args.library) if args.library else None
    if args.slurm:
        check_sweep_dir_for_slurm(sweep_dir)
    inputs = input_files(plan) + [runner, library]
    lock = claim_sweep_dir(sweep_dir, args.replace, inputs, lambda: take_lock(sweep_dir))
    if args.host:
        plan["host"] = True
    options = {"slurm": args.slurm, "run": runner, "library": library, "jobs": args.jobs,
               "timeout": args.timeout, "sbatch": args.sbatch or "",
               "array_limit": args.array_limit or ARRAY_LIMIT, "traces": args.traces or "keep"}
    plan["options"] = options
    return plan, dict(options, no_wait=args.no_wait, prepare=args.prepare), lock


def succeeded(sweep_dir, row):
    folder = os.path.join(sweep_dir, row["folder"])
    return read_exit_status(folder) == 0 and read_summary(folder)[0] is not None


def claim_resume(args, sweep_dir):
    plan = read_plan(sweep_dir)
    if plan.get("host"):
        raise SweepError("%s: the runs of this sweep are for a host (--prepare --host): run each "
                         "folder in the host, then collect them with %s --collect --post %s"
                         % (sweep_dir, PROGRAM, sweep_dir))
    if not plan.get("prepared", True):
        raise SweepError("%s: the sweep was stopped while its run folders were being written; "
                         "start it again with --replace" % sweep_dir)
    stored = plan.get("options") or {}
    slurm = args.slurm or bool(stored.get("slurm"))
    options = {
        "slurm": slurm,
        "run": runner_of(args.run or stored.get("run")),
        "library": os.path.abspath(args.library) if args.library else stored.get("library"),
        "jobs": args.jobs or stored.get("jobs"),
        "timeout": args.timeout or stored.get("timeout"),
        "sbatch": args.sbatch if args.sbatch is not None else stored.get("sbatch", ""),
        "array_limit": args.array_limit or stored.get("array_limit") or ARRAY_LIMIT,
        "traces": args.traces or stored.get("traces") or "keep",
        "no_wait": args.no_wait, "prepare": False}
    if slurm:
        check_sweep_dir_for_slurm(sweep_dir)
    lock = take_lock(sweep_dir)
    try:
        todo = [row for row in plan["rows"] if not succeeded(sweep_dir, row)]
        for row in todo:
            clear_run(os.path.join(sweep_dir, row["folder"]))
        if not slurm:
            # The runs kept get the traces' mode too (and lose what a kill left half-written).
            again = {row["run"] for row in todo}
            for row in (r for r in plan["rows"] if r["run"] not in again):
                note = settle_traces(os.path.join(sweep_dir, row["folder"], "out"),
                                     options["traces"])
                if note:
                    say("run %d (%s): %s" % (row["run"], os.path.join(sweep_dir, row["folder"]),
                                             note))
    except OSError as e:
        lock.release()
        raise WriteError("cannot clear a run to run it again: %s" % describe_os_error(e))
    print("%s: resuming %s: %d of %d runs succeeded before, %d to run"
          % (PROGRAM, sweep_dir, len(plan["rows"]) - len(todo), len(plan["rows"]), len(todo)))
    return plan, options, lock, todo
