"""keldranor.run_case and keldranor.sweep: the installed programs run from Python, their
outputs returned."""

from __future__ import annotations

import os
import shutil
import subprocess
import sys
from typing import Any, Dict, List, Optional, Sequence, Union

from . import frames

PathName = Union[str, "os.PathLike[str]"]
PACKAGE_PARENT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class RunFailed(RuntimeError):
    """A program ended with a status other than 0; the outputs it left are in `outputs`."""

    def __init__(self, message: str, outputs: Any) -> None:
        super().__init__(message)
        self.outputs = outputs


def find_program(name: str = "keldranor-run") -> str:
    """The stand-in host: $KELDRANOR_RUN, else the one installed beside this package
    (PREFIX/bin), else a source tree's build/, else the first on the PATH."""
    here = os.path.dirname(os.path.abspath(__file__))
    exe = name + (".exe" if sys.platform == "win32" else "")
    candidates = [os.environ.get("KELDRANOR_RUN") or ""]
    candidates += [os.path.join(here, *[".."] * up, "bin", exe) for up in (4, 5)]
    candidates += [os.path.join(here, "..", "..", "build", exe), shutil.which(name) or ""]
    for c in candidates:
        if c and os.path.isfile(c) and os.access(c, os.X_OK):
            return os.path.abspath(c)
    raise FileNotFoundError("cannot find %s: build or install it, or set KELDRANOR_RUN" % name)


class RunOutputs:
    """What a run of the stand-in left in its folder: the exit status, the console output,
    and readers of its files (each read when asked for)."""

    def __init__(self, folder: str, status: int, stdout: str, stderr: str) -> None:
        self.folder, self.status, self.stdout, self.stderr = folder, status, stdout, stderr

    def path(self, name: str) -> str:
        return os.path.join(self.folder, name)

    def summary(self) -> Dict[str, Any]:
        return frames.read_summary(self.folder)

    def loads(self) -> Any:
        """loads.csv as a frame (every call's loads)."""
        return frames.read_loads_csv(self.folder)

    def loads_out(self) -> Any:
        return frames.read_loads_out(self.folder)

    def fort98(self) -> Any:
        return frames.read_fort98(self.folder)

    def fort99(self) -> Any:
        return frames.read_fort99(self.folder)


def run_case(path: PathName, out: Optional[PathName] = None, library: Optional[PathName] = None,
             program: Optional[PathName] = None, check: bool = True,
             timeout: Optional[float] = None) -> RunOutputs:
    """Runs the case file `path` with the stand-in host (keldranor-run) in the folder `out`
    (default: the case's folder; created when missing) and returns its outputs. With
    `check`, a status other than 0 raises RunFailed, which carries the outputs."""
    case = os.path.abspath(os.fspath(path))
    folder = os.path.abspath(os.fspath(out)) if out is not None else os.path.dirname(case)
    cmd = [os.fspath(program) if program is not None else find_program()]
    if library is not None:
        cmd += ["--library", os.path.abspath(os.fspath(library))]
    cmd += ["--output", folder, case]
    done = subprocess.run(cmd, capture_output=True, text=True, errors="replace", timeout=timeout)
    outputs = RunOutputs(folder, done.returncode, done.stdout, done.stderr)
    if check and done.returncode != 0:
        raise RunFailed("%s ended with status %d: %s" % (os.path.basename(cmd[0]),
                        done.returncode, done.stderr.strip()), outputs)
    return outputs


class SweepOutputs:
    """What a sweep left in its folder: the exit status, the console output, its tables."""

    def __init__(self, folder: str, status: int, stdout: str, stderr: str) -> None:
        self.folder, self.status, self.stdout, self.stderr = folder, status, stdout, stderr

    def table(self, name: str = "sweep.csv") -> Any:
        """A table of the sweep as a frame: sweep.csv (one row per run), fatigue.csv, ..."""
        return frames.read_sweep_table(self.folder, name)

    def run_folder(self, run: int) -> str:
        """The output folder of run `run` (numbered from 1, as sweep.csv numbers them)."""
        folder = self.table().set_index("run").loc[run, "folder"]
        return os.path.join(self.folder, str(folder), "out")


def sweep_command() -> List[str]:
    """The sweep's command: this package's keldranor.cli, run by this interpreter."""
    return [sys.executable, "-c", "import sys; sys.path.insert(0, sys.argv.pop(1)); "
            "from keldranor.cli import main; sys.exit(main())", PACKAGE_PARENT]


def sweep(case: Optional[PathName] = None, sweep_file: Optional[PathName] = None,
          out: Optional[PathName] = None, args: Sequence[str] = (), check: bool = True,
          program: Optional[PathName] = None,
          timeout: Optional[float] = None) -> SweepOutputs:
    """Runs keldranor-sweep -o `out` [args] `case` `sweep_file` and returns the sweep's outputs.
    `args` are more options of the command (["-j", "4"], ["--traces", "gzip"], or a whole
    command line such as ["--collect", DIR] with case and sweep_file left out); the stand-in is
    find_program()'s unless `program` or --run names another. With `check`, a status other
    than 0 raises RunFailed, which carries the outputs."""
    cmd = sweep_command() + [str(a) for a in args]
    env = dict(os.environ)
    if program is not None:
        env["KELDRANOR_RUN"] = os.path.abspath(os.fspath(program))
    elif "--run" not in args and not env.get("KELDRANOR_RUN"):
        try:
            env["KELDRANOR_RUN"] = find_program()
        except FileNotFoundError:
            pass  # the sweep says what is missing
    folder = None
    if out is not None:
        folder = os.path.abspath(os.fspath(out))
        cmd += ["-o", folder]
    cmd += [os.fspath(p) for p in (case, sweep_file) if p is not None]
    done = subprocess.run(cmd, capture_output=True, text=True, errors="replace", env=env,
                          timeout=timeout)
    if folder is None:
        named = [a for a in args if not str(a).startswith("-")]
        folder = os.path.abspath(str(named[-1])) if named else os.getcwd()
    outputs = SweepOutputs(folder, done.returncode, done.stdout, done.stderr)
    if check and done.returncode != 0:
        raise RunFailed("keldranor-sweep ended with status %d: %s"
                        % (done.returncode, done.stderr.strip()), outputs)
    return outputs
