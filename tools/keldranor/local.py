"""Runs on this machine: as many at once as asked, with a progress line."""

import os
import queue
import shutil
import signal
import subprocess
import sys
import threading
import time

from .collect import failure_reason, remember_summary, run_failed
from .common import (PROGRAM, TOOLS_DIR, Interrupted, SweepError, death_signal,
                     describe_os_error, fmt_duration, signal_name, write_text)
from .plan import clear_run
from .readers import read_summary
from .traces import settle_traces


def find_runner(given):
    candidates = [given] if given else [
        os.environ.get("KELDRANOR_RUN"),
        os.path.join(TOOLS_DIR, "..", "build", "keldranor-run"),
        shutil.which("keldranor-run"),
    ]
    for c in candidates:
        if c and os.path.isfile(c) and os.access(c, os.X_OK):
            return os.path.abspath(c)
    if given:
        raise SweepError("%s: not an executable stand-in host" % given)
    raise SweepError("cannot find keldranor-run: build it (cmake --build build --target "
                     "keldranor-run), or name it with --run PATH")


def run_command(plan, runner, library, folder):
    cmd = [runner]
    if library:
        cmd += ["--library", library]
    return cmd + ["-o", os.path.join(folder, "out"), os.path.join(folder, "case.txt")]


class Progress:
    """One progress line on the error output: rewritten in place on a terminal."""

    def __init__(self, total, stream=None):
        self.total, self.done, self.failed = total, 0, 0
        self.start = time.monotonic()
        stream = stream or sys.stderr
        self.stream = stream
        self.tty = stream.isatty()
        self.last = 0.0

    def line(self):
        text = "%s: %d of %d runs done, %d failed" % (PROGRAM, self.done, self.total, self.failed)
        if 0 < self.done < self.total:
            elapsed = time.monotonic() - self.start
            text += ", about %s left" % fmt_duration(elapsed / self.done * (self.total - self.done))
        elif self.done == self.total:
            text += ", %s in all" % fmt_duration(time.monotonic() - self.start)
        return text

    def update(self, done, failed, force=False):
        self.done, self.failed = done, failed
        now = time.monotonic()
        if self.tty:
            self.stream.write("\r\033[K" + self.line())
            if done == self.total:
                self.stream.write("\n")
        elif force or done == self.total or now - self.last >= 5.0:
            self.stream.write(self.line() + "\n")
            self.last = now
        self.stream.flush()

    def note(self, text):
        if self.tty:
            self.stream.write("\r\033[K")
        self.stream.write(text + "\n")
        self.stream.flush()


def write_exit_status(folder, status):
    write_text(os.path.join(folder, "exit_status"), "%d\n" % status)


class LocalRuns:
    """Runs rows of a plan, `jobs` at once; stop() ends every run still going."""

    def __init__(self, plan, sweep_dir, runner, library, timeout, lock_fd=None, traces="keep"):
        self.plan, self.sweep_dir = plan, sweep_dir
        self.traces = traces
        self.runner, self.library, self.timeout = runner, library, timeout
        self.pass_fds = (lock_fd,) if lock_fd is not None else ()
        self.preexec = death_signal()
        self.lock = threading.Lock()
        self.running = {}  # Popen -> row
        self.stopped = set()  # runs stopped by stop()
        self.stopping = None  # the signal name once stop() is called
        self.problems = {}  # run -> why its outcome could not be recorded
        self.trace_notes = {}  # run -> why its traces were kept against --traces

    def one(self, row):
        folder = os.path.join(self.sweep_dir, row["folder"])
        with self.lock:
            if self.stopping:
                return row, None
        try:
            clear_run(folder)
            out = open(os.path.join(folder, "stdout.txt"), "wb")
        except OSError as e:
            self.problems[row["run"]] = "not run: cannot write %s" % describe_os_error(e)
            return row, None
        try:
            with out, open(os.path.join(folder, "stderr.txt"), "wb") as err:
                status = self.start_and_wait(row, folder, out, err)
        except OSError as e:
            self.problems[row["run"]] = "cannot start or follow it: %s" % describe_os_error(e)
            return row, None
        if status is None:
            return row, None
        try:
            if row["run"] in self.stopped and status != 0:
                write_text(os.path.join(folder, "interrupted"),
                           "%s\n" % (self.stopping or "stopped"))
            write_exit_status(folder, status)
        except OSError as e:
            self.problems[row["run"]] = "it ended with status %d, which cannot be recorded: " \
                "cannot write %s" % (status, describe_os_error(e))
            return row, status
        if status == 0 and self.traces != "keep" and read_summary(folder)[0] is not None:
            note = settle_traces(os.path.join(folder, "out"), self.traces)
            if note:
                self.trace_notes[row["run"]] = note
        return row, status

    def start_and_wait(self, row, folder, out, err):
        proc = subprocess.Popen(run_command(self.plan, self.runner, self.library, folder),
                                stdout=out, stderr=err, stdin=subprocess.DEVNULL,
                                pass_fds=self.pass_fds, preexec_fn=self.preexec)
        with self.lock:
            self.running[proc] = row
            late = self.stopping is not None
        if late:
            self.stop_one(proc)
        try:
            status = proc.wait(timeout=self.timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            status = proc.wait()
            if row["run"] not in self.stopped:
                err.write(b"%s: stopped after the time limit of %g s\n"
                          % (PROGRAM.encode(), self.timeout))
                status = -9
        finally:
            with self.lock:
                self.running.pop(proc, None)
        return status

    def stop_one(self, proc):
        with self.lock:
            row = self.running.get(proc)
            if row is not None:
                self.stopped.add(row["run"])
        try:
            proc.terminate()
        except OSError:
            pass

    def stop(self, reason, grace=2.0):
        """Ends every run still going: SIGTERM, then SIGKILL after `grace` seconds."""
        with self.lock:
            self.stopping = reason
            procs = list(self.running)
        for proc in procs:
            self.stop_one(proc)
        deadline = time.monotonic() + grace
        for proc in procs:
            try:
                proc.wait(timeout=max(0.0, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                proc.kill()
        return len(procs)


class RunThreads:
    """`jobs` threads that take the rows in turn and run each (LocalRuns.one); the sweep's
    thread takes their outcomes as the runs end. (A thread pool of concurrent.futures would
    do as well, but importing it, with the logging it needs, costs 4 ms of every start.)"""

    def __init__(self, runs, rows, jobs):
        self.runs = runs
        self.todo = queue.SimpleQueue()
        for row in rows:
            self.todo.put(row)
        self.ended = queue.SimpleQueue()
        self.threads = [threading.Thread(target=self.work, name="runs %d" % (k + 1))
                        for k in range(max(1, min(jobs, len(rows))))]
        for thread in self.threads:
            thread.start()

    def work(self):
        while True:
            try:
                row = self.todo.get_nowait()
            except queue.Empty:
                return
            try:
                self.ended.put((self.runs.one(row), None))
            except BaseException as e:  # raised again in the sweep's thread
                self.ended.put((None, e))

    def next_ended(self):
        """(row, status) of the next run that ends; a fault of its thread is raised here."""
        outcome, fault = self.ended.get()
        if fault is not None:
            raise fault
        return outcome

    def shutdown(self):
        """Drops the rows not yet started and waits for the threads."""
        while True:
            try:
                self.todo.get_nowait()
            except queue.Empty:
                break
        for thread in self.threads:
            thread.join()


def run_locally(plan, sweep_dir, runner, library, jobs, timeout, rows=None, lock_fd=None,
                traces="keep"):
    """Runs the rows (every row of the plan by default); returns {run: problem} for the runs
    whose outcome could not be recorded. A signal that stops the sweep (Interrupted) stops
    every run, records the runs it stopped as interrupted, and is raised on."""
    rows = plan["rows"] if rows is None else rows
    runs = LocalRuns(plan, sweep_dir, runner, library, timeout, lock_fd, traces)
    progress = Progress(len(rows))
    done = failed = 0
    progress.update(0, 0, force=True)
    pool = RunThreads(runs, rows, jobs)
    try:
        for _ in rows:
            row, status = pool.next_ended()
            done += 1
            folder = os.path.join(sweep_dir, row["folder"])
            problem = runs.problems.get(row["run"])
            if problem or run_failed(folder, status):
                failed += 1
                progress.note("%s: run %d failed (%s): %s" % (
                    PROGRAM, row["run"], folder, problem or failure_reason(folder, status)))
            else:
                if row["run"] in runs.trace_notes:
                    progress.note("%s: run %d (%s): %s" % (PROGRAM, row["run"], folder,
                                                            runs.trace_notes[row["run"]]))
                remember_summary(folder)  # read now, while the other runs go
            progress.update(done, failed)
    except (Interrupted, KeyboardInterrupt) as e:
        signum = e.signum if isinstance(e, Interrupted) else signal.SIGINT
        stopped = runs.stop(signal_name(signum))
        pool.shutdown()
        progress.note("%s: stopped by %s: %d running run%s stopped and recorded as interrupted, "
                      "%d of %d runs done" % (PROGRAM, signal_name(signum), stopped,
                                              "" if stopped == 1 else "s", done, len(rows)))
        raise Interrupted(signum) from None
    pool.shutdown()
    return runs.problems
