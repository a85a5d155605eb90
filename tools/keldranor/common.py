"""What every part of the sweep shares: its name, its error, and small helpers."""

import os

PROGRAM = "keldranor-sweep"
PLAN_FILE = "sweep_plan.json"
# tools/, which holds the commands (plot_spectrum.py) and the build folder beside it.
TOOLS_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class SweepError(Exception):
    """A wrong input, reported as 'file:line: message' before anything runs."""


def strip_comment(line):
    """'#' at the start of a line or after a blank starts a comment (as in case files)."""
    for i, c in enumerate(line):
        if c == "#" and (i == 0 or line[i - 1] in " \t"):
            return line[:i]
    return line


def folder_width(count):
    return max(4, len(str(count)))


def write_text(path, text):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def fmt_duration(seconds):
    seconds = int(round(seconds))
    return "%d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60)
