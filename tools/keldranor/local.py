"""Runs on this machine: as many at once as asked, with a progress line."""

import concurrent.futures
import os
import shutil
import subprocess
import sys
import threading
import time

from .collect import failure_reason, run_failed
from .common import PROGRAM, TOOLS_DIR, SweepError, fmt_duration, write_text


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

    def __init__(self, total, stream=sys.stderr):
        self.total, self.done, self.failed = total, 0, 0
        self.start = time.monotonic()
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
    tmp = os.path.join(folder, "exit_status.tmp")
    write_text(tmp, "%d\n" % status)
    os.replace(tmp, os.path.join(folder, "exit_status"))


def run_locally(plan, sweep_dir, runner, library, jobs, timeout):
    rows = plan["rows"]
    progress = Progress(len(rows))
    running = set()
    lock = threading.Lock()
    stopping = threading.Event()

    def one(row):
        folder = os.path.join(sweep_dir, row["folder"])
        if stopping.is_set():
            return row, None
        with open(os.path.join(folder, "stdout.txt"), "wb") as out, \
                open(os.path.join(folder, "stderr.txt"), "wb") as err:
            proc = subprocess.Popen(run_command(plan, runner, library, folder), stdout=out,
                                    stderr=err, stdin=subprocess.DEVNULL)
            with lock:
                running.add(proc)
            try:
                status = proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
                err.write(b"%s: stopped after the time limit of %g s\n" % (PROGRAM.encode(), timeout))
                status = -9
            finally:
                with lock:
                    running.discard(proc)
        write_exit_status(folder, status)
        return row, status

    done = failed = 0
    progress.update(0, 0, force=True)
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=jobs)
    try:
        futures = [pool.submit(one, row) for row in rows]
        for future in concurrent.futures.as_completed(futures):
            row, status = future.result()
            done += 1
            if run_failed(os.path.join(sweep_dir, row["folder"]), status):
                failed += 1
                progress.note("%s: run %d failed (%s): %s" % (
                    PROGRAM, row["run"], os.path.join(sweep_dir, row["folder"]),
                    failure_reason(os.path.join(sweep_dir, row["folder"]), status)))
            progress.update(done, failed)
    except KeyboardInterrupt:
        stopping.set()
        with lock:
            for proc in list(running):
                proc.kill()
        pool.shutdown(wait=True, cancel_futures=True)
        progress.note("%s: interrupted; %d of %d runs done" % (PROGRAM, done, len(rows)))
        raise
    pool.shutdown(wait=True)
