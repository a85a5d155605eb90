"""Files written whole or not at all.

Every file the tools write (tables, figures, run folders' inputs, job scripts, converted
traces) goes through write_file(): the content goes to a temporary name in the same folder,
PATH.<process>-<token>.tmp, made anew by each writer, which is renamed to PATH once it is
complete; two processes writing the same table at once (two collections of one sweep) each
rename a whole file of their own, and the last one stays. A full disk, a file-size limit, an
error while the content is made or a signal leaves no torn file under PATH: an earlier
PATH stays as it was, and the temporary is removed. The OSError raised names PATH (not the
temporary), so that a message reads "PATH: No space left on device".
"""

import os
import re

SUFFIX = ".tmp"


def temporary_name(path):
    """A fresh name beside PATH that no other writer uses: the process and a random token."""
    # os.urandom as secrets.token_hex draws it; secrets would load hmac and OpenSSL, about
    # 2 ms of every tool's start.
    return "%s.%d-%s%s" % (path, os.getpid(), os.urandom(4).hex(), SUFFIX)


# What follows NAME in the name of a temporary of NAME: today's ".PID-TOKEN.tmp", or the
# earlier ".tmp".
TEMPORARY_TAIL = r"(\.[0-9]+-[0-9a-f]{8})?\.tmp"


def is_temporary_of(name, base):
    """Whether the file NAME is a temporary left by a writer of BASE (both bare names)."""
    return re.fullmatch(re.escape(base) + TEMPORARY_TAIL, name) is not None


def _open_new(path, binary, encoding, newline, errors):
    """Opens PATH for writing, which must not exist yet (mode as the umask sets it)."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_BINARY", 0), 0o666)
    try:
        if binary:
            return os.fdopen(fd, "wb")
        return os.fdopen(fd, "w", encoding=encoding, newline=newline, errors=errors)
    except BaseException:
        os.close(fd)
        raise


def _remove(path):
    try:
        os.remove(path)
    except OSError:
        pass


def write_file(path, fill, binary=False, encoding="utf-8", newline="", errors="strict"):
    """Calls fill(f) with a file open for writing at a temporary name, then renames it to PATH.

    Text mode by default (`encoding`, `newline` and `errors` as for open()); `binary` opens
    it for bytes. An OSError of the writing, closing or renaming is raised again naming PATH;
    one that fill() met on another file (a trace it reads) keeps that file's name."""
    tmp = temporary_name(path)
    try:
        f = _open_new(tmp, binary, encoding, newline, errors)
        with f:
            fill(f)
        os.replace(tmp, path)
    except OSError as e:
        _remove(tmp)
        if e.filename is None or e.filename == tmp:
            raise OSError(e.errno, e.strerror or str(e), path) from None
        raise
    except BaseException:  # a signal, a fault of fill(): no temporary stays behind
        _remove(tmp)
        raise


def write_text(path, text, newline="\n", errors="strict", encoding="utf-8"):
    """Writes a text file (UTF-8 unless `encoding` says otherwise) whole."""
    write_file(path, lambda f: f.write(text), encoding=encoding, newline=newline,
               errors=errors)


def write_bytes(path, data):
    write_file(path, lambda f: f.write(data), binary=True)


def save_figure(fig, path, dpi):
    """Saves a matplotlib figure as PNG, whole (the temporary name has another suffix,
    so the format is named), and closes it whatever happens."""
    try:
        write_file(path, lambda f: fig.savefig(f, format="png", dpi=dpi), binary=True)
    finally:
        import matplotlib.pyplot as plt
        plt.close(fig)
