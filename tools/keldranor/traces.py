"""What becomes of a run's traces (fort.98, fort.99) once its own outputs are checked.

A 3-hour run at 20 Hz writes about 280 MB of fort.98. keldranor-sweep --traces chooses:

- keep: the traces stay as the library wrote them (the default);
- gzip: each is compressed to fort.98.gz / fort.99.gz (gzip level 6, as the gzip command),
  written through a temporary name, and the plain trace removed only when the compressed
  one is whole; the readers of this package read either form;
- drop: the traces are removed.

Only a run that succeeded loses its plain traces: exit status 0 and a summary.json that
reads (the loads.csv and summary.json are then written). A failed run keeps its traces
whatever the mode, for the post-mortem.
"""

import gzip
import os
import shutil

MODES = ("keep", "gzip", "drop")
TRACES = ("fort.98", "fort.99")
LEVEL = 6  # the gzip command's default: most of level 9's ratio at a third of its time


def _remove(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass


def compress(path):
    """path -> path.gz, then path removed; a failure leaves path as it was and no .gz.tmp."""
    tmp = path + ".gz.tmp"
    try:
        with open(path, "rb") as src, open(tmp, "wb") as raw:
            with gzip.GzipFile(filename=os.path.basename(path), mode="wb", fileobj=raw,
                               compresslevel=LEVEL, mtime=0) as dst:
                shutil.copyfileobj(src, dst, 1 << 20)
            raw.flush()
            os.fsync(raw.fileno())
        os.replace(tmp, path + ".gz")
    except OSError:
        _remove(tmp)
        raise
    os.remove(path)


def settle_traces(out_folder, mode):
    """Applies `mode` to the traces in a succeeded run's output folder. Returns None, or
    why the traces were kept (a trace could not be compressed or removed)."""
    if mode not in ("gzip", "drop"):
        return None
    for name in TRACES:
        path = os.path.join(out_folder, name)
        _remove(path + ".gz.tmp")  # left by a sweep killed while compressing
        try:
            if mode == "drop":
                _remove(path)
                _remove(path + ".gz")
            elif os.path.isfile(path):
                compress(path)
        except OSError as e:
            return "its %s is kept: cannot %s it: %s" % (
                name, "compress" if mode == "gzip" else "remove",
                "%s: %s" % (e.filename, e.strerror) if e.filename else (e.strerror or e))
    return None


def shell_lines(mode, out_dir_var):
    """The job script's lines for `mode` (bash), run after the exit status is recorded:
    the traces of a run with status 0 and a readable summary.json are compressed or
    removed; gzip removes a plain trace only once its .gz is whole."""
    if mode not in ("gzip", "drop"):
        return []
    out = '"%s"' % out_dir_var
    test = 'if [ "$status" -eq 0 ] && [ -r %s/summary.json ] && [ -s %s/summary.json ]; then' \
        % (out, out)
    if mode == "gzip":
        act = ['  for t in fort.98 fort.99; do',
               '    [ -f %s/"$t" ] && gzip -6 -n -f %s/"$t"' % (out, out),
               '  done']
    else:
        act = ['  rm -f %s/fort.98 %s/fort.99 %s/fort.98.gz %s/fort.99.gz' % (out, out, out, out)]
    return [test] + act + ['fi']
