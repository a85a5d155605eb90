"""Every run checked by the stand-in itself (keldranor-run --check) before any run starts."""

import concurrent.futures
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


def refusal(done):
    """Why the stand-in refused a run, in one line: its messages, which name the cause (a
    library that cannot be loaded, a folder that cannot be made, too little free space),
    without the library's progress lines ('- OK -', 'Open ... file', 'Read ...')."""
    lines = [l.strip() for l in (done.stderr or "").splitlines() if l.strip()]
    said = [l for l in lines if l != "- OK -" and not l.startswith(("Open ", "Read "))]
    text = " ".join(said) or "keldranor-run --check ended with status %d" % done.returncode
    return text


def check_runs(plan, sweep_dir, runner, library, jobs, rows=None):
    """Checks each run's case and files with the stand-in; returns [(row, reason)] of the runs
    it refuses, in run order."""
    rows = plan["rows"] if rows is None else rows

    def one(row):
        folder = os.path.join(sweep_dir, row["folder"])
        try:
            done = subprocess.run(check_command(runner, library, folder), capture_output=True,
                                  text=True, errors="replace", stdin=subprocess.DEVNULL)
        except OSError as e:
            return row, "cannot run %s" % describe_os_error(e)
        return row, (None if done.returncode == 0 else refusal(done))

    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        checked = list(pool.map(one, rows))
    return [(row, reason) for row, reason in checked if reason]


def refusal_report(sweep_dir, refused, total):
    lines = ["%s: keldranor-run --check refuses %d of %d runs; nothing was run"
             % (PROGRAM, len(refused), total)]
    for row, reason in refused[:NAMED_REFUSALS]:
        lines.append("%s: run %d (%s): %s" % (PROGRAM, row["run"],
                                              os.path.join(sweep_dir, row["folder"]), reason))
    if len(refused) > NAMED_REFUSALS:
        lines.append("%s: ... and %d more runs refused" % (PROGRAM, len(refused) - NAMED_REFUSALS))
    return "\n".join(lines)
