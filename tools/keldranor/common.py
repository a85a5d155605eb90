"""What every part of the sweep shares: its name, its error, and small helpers."""

import os
import signal
import stat
import sys

from . import atomic

PROGRAM = "keldranor-sweep"
PLAN_FILE = "sweep_plan.json"
# tools/, which holds the commands (plot_spectrum.py) and the build folder beside it.
TOOLS_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class SweepError(Exception):
    """A wrong input, reported as 'file:line: message' before anything runs."""


class WriteError(SweepError):
    """A file of the sweep could not be written (a full disk, a file-size limit)."""


class Interrupted(Exception):
    """The sweep received SIGTERM, SIGHUP or SIGINT."""

    def __init__(self, signum):
        super().__init__(signal_name(signum))
        self.signum = signum


def signal_name(signum):
    try:
        return signal.Signals(signum).name
    except ValueError:
        return "signal %d" % signum


def file_kind(mode):
    """What a file that is not a regular one is, in words."""
    if stat.S_ISDIR(mode):
        return "a folder"
    if stat.S_ISFIFO(mode):
        return "a named pipe (FIFO)"
    if stat.S_ISCHR(mode) or stat.S_ISBLK(mode):
        return "a device"
    if stat.S_ISSOCK(mode):
        return "a socket"
    return "not a regular file"


def check_regular_file(path, what):
    """Refuses, before it is opened, a file that cannot be read as a whole: a missing one, a
    folder, a FIFO (which would wait for a writer) or a device (/dev/zero has no end)."""
    try:
        mode = os.stat(path).st_mode
    except OSError as e:
        raise SweepError("%s: cannot read the %s: %s" % (path, what, e.strerror))
    if not stat.S_ISREG(mode):
        raise SweepError("%s: cannot read the %s: it is %s, not a file" % (path, what, file_kind(mode)))


def strip_comment(line):
    """'#' at the start of a line or after a blank starts a comment (as in case files)."""
    for i, c in enumerate(line):
        if c == "#" and (i == 0 or line[i - 1] in " \t"):
            return line[:i]
    return line


def folder_width(count):
    return max(4, len(str(count)))


def write_text(path, text):
    """Writes a text file whole (atomic.write_file); an OSError names the file."""
    atomic.write_text(path, text)


# Kept for the callers that name it: every text file is written whole now.
write_whole = write_text


def describe_os_error(e):
    """'PATH: No space left on device' from an OSError ('a file' when it names none)."""
    name = e.filename if e.filename is not None else "a file"
    return "%s: %s" % (name, e.strerror or e)


class ConsoleStream:
    """A console stream whose reader may have gone (keldranor-sweep ... 2>&1 | head -1): a
    write or flush that meets a closed pipe sends the rest of the output to the null device
    and returns, so that the sweep's work and its exit status never depend on its console."""

    def __init__(self, stream):
        self._stream = stream

    def write(self, text):
        try:
            return self._stream.write(text)
        except BrokenPipeError:
            self._reader_gone()
            return len(text)

    def flush(self):
        try:
            self._stream.flush()
        except BrokenPipeError:
            self._reader_gone()

    def _reader_gone(self):
        try:
            devnull = os.open(os.devnull, os.O_WRONLY)
            try:
                os.dup2(devnull, self._stream.fileno())
            finally:
                os.close(devnull)
            self._stream.flush()  # what the buffer still holds goes to the null device
        except (OSError, ValueError, AttributeError):
            pass

    def __getattr__(self, name):
        return getattr(self._stream, name)


def fmt_duration(seconds):
    seconds = int(round(seconds))
    return "%d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60)


def death_signal():
    """A function for a child, to call right after the fork, that asks Linux to kill it when
    the sweep's thread that forked it ends, however it ends (SIGKILL included); None
    elsewhere. It is made in the sweep before the fork (a run's child between fork and exec
    then only calls into libc)."""
    if not sys.platform.startswith("linux"):
        return None
    try:
        import ctypes
        prctl = ctypes.CDLL(None, use_errno=True).prctl
    except (OSError, AttributeError, ImportError):
        return None
    pr_set_pdeathsig = ctypes.c_int(1)
    sigkill = ctypes.c_ulong(signal.SIGKILL)
    parent = os.getpid()

    def set_death_signal():
        prctl(pr_set_pdeathsig, sigkill)
        if os.getppid() != parent:  # the sweep ended before the signal was asked for
            os._exit(128 + signal.SIGKILL)
    return set_death_signal


def say(text):
    print("%s: %s" % (PROGRAM, text), file=sys.stderr)
