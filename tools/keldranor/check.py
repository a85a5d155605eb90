"""Every run checked by the stand-in itself (keldranor-run --check) before any run starts."""

import collections
import os
import subprocess

from .common import PROGRAM, describe_os_error

# The most refused runs named one by one; the others are counted.
NAMED_REFUSALS = 10


def check_command(runner, library, folder):
    cmd = [runner, "--check"]
    if library:
        cmd += ["--library", library]
    return cmd + ["-o", os.path.join(folder, "out"), os.path.join(folder, "case.txt")]


def refusal(stderr, returncode):
    """Why the stand-in refused a run, in one line: its messages, which name the cause (a
    library that cannot be loaded, a folder that cannot be made, too little free space),
    without the library's progress lines ('- OK -', 'Open ... file', 'Read ...')."""
    lines = [l.strip() for l in (stderr or "").splitlines() if l.strip()]
    said = [l for l in lines if l != "- OK -" and not l.startswith(("Open ", "Read "))]
    text = " ".join(said) or "keldranor-run --check ended with status %d" % returncode
    return text


def check_runs(plan, sweep_dir, runner, library, jobs, rows=None):
    """Checks each run's case and files with the stand-in, `jobs` at once; returns [(row,
    reason)] of the runs it refuses, in run order. The checks are started straight from
    here, the next as soon as the oldest has been read (threads to wait for them would cost
    more than the checks of a small sweep)."""
    rows = plan["rows"] if rows is None else rows
    refused = []
    window = collections.deque()  # (row, process or the reason it could not start)

    def start(row):
        folder = os.path.join(sweep_dir, row["folder"])
        try:
            return row, subprocess.Popen(check_command(runner, library, folder),
                                         stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.PIPE)
        except OSError as e:
            return row, "cannot run %s" % describe_os_error(e)

    def finish(row, proc):
        if isinstance(proc, str):
            refused.append((row, proc))
            return
        # Only stderr is kept: read whole, the other checks of the window go on meanwhile.
        err = proc.communicate()[1]
        if proc.returncode != 0:
            refused.append((row, refusal(err.decode("utf-8", "replace"), proc.returncode)))

    try:
        for row in rows:
            if len(window) >= max(1, jobs):
                finish(*window.popleft())
            window.append(start(row))
        while window:
            finish(*window.popleft())
    finally:  # a signal: no check is left behind
        for _, proc in window:
            if not isinstance(proc, str):
                proc.kill()
                proc.wait()
    return refused


def refusal_report(sweep_dir, refused, total):
    lines = ["%s: keldranor-run --check refuses %d of %d runs; nothing was run"
             % (PROGRAM, len(refused), total)]
    for row, reason in refused[:NAMED_REFUSALS]:
        lines.append("%s: run %d (%s): %s" % (PROGRAM, row["run"],
                                              os.path.join(sweep_dir, row["folder"]), reason))
    if len(refused) > NAMED_REFUSALS:
        lines.append("%s: ... and %d more runs refused" % (PROGRAM, len(refused) - NAMED_REFUSALS))
    return "\n".join(lines)
