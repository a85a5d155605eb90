"""KELDRANOR from Python: the outputs of runs and sweeps as pandas frames, the stand-in host
and the sweep run from a script, and the library itself for a host of one's own.

    import keldranor
    run = keldranor.run_case("examples/kaimal/case.txt", out="kaimal")
    loads = run.loads()                       # loads.csv as a frame
    trace = keldranor.read_fort98("kaimal")   # fort.98 or fort.98.gz
    lib = keldranor.Library()                 # gfexfo_ through ctypes (docs/python.md)

The readers need pandas, the library binding numpy; the sweep itself (keldranor.cli, the
command keldranor-sweep) needs only the standard library, so these are imported when first
used. The sweep's modules: keldranor.plan (sweep file, case and wind files, run folders),
keldranor.local and keldranor.slurm (running; keldranor.slurmqueue asks squeue which tasks
are left), keldranor.collect (exit statuses, reasons, sweep.csv), keldranor.compare (two
sweeps side by side), keldranor.sweepfigures, keldranor.cli (the command line). Every file
the tools write goes through keldranor.atomic: whole or not at all.
"""

from __future__ import annotations

from typing import TYPE_CHECKING, Any

__version__ = "2.0"

_EXPORTS = {
    "read_loads_csv": "frames", "read_loads_out": "frames", "read_fort98": "frames",
    "read_fort99": "frames", "read_summary": "frames", "read_sweep_table": "frames",
    "run_case": "running", "sweep": "running", "find_program": "running",
    "RunFailed": "running", "RunOutputs": "running", "SweepOutputs": "running",
    "Library": "library", "HostArrays": "library", "find_library": "library",
}
__all__ = ["HostArrays", "Library", "RunFailed", "RunOutputs", "SweepOutputs", "find_library",
           "find_program", "read_fort98", "read_fort99", "read_loads_csv", "read_loads_out",
           "read_summary", "read_sweep_table", "run_case", "sweep"]

if TYPE_CHECKING:
    from .frames import (read_fort98, read_fort99, read_loads_csv, read_loads_out,
                         read_summary, read_sweep_table)
    from .library import HostArrays, Library, find_library
    from .running import RunFailed, RunOutputs, SweepOutputs, find_program, run_case, sweep


def __getattr__(name: str) -> Any:
    module = _EXPORTS.get(name)
    if module is None:
        raise AttributeError("module 'keldranor' has no attribute %r" % name)
    import importlib
    value = getattr(importlib.import_module("." + module, __name__), name)
    globals()[name] = value
    return value
