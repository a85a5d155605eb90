"""keldranor.Library: the library's entry routine gfexfo_ called from Python through ctypes,
for a host that couples the rotor to a body model of its own.

What the library implies for such a host (docs/python.md says more):
- one turbine model per process: the first call with IFIRST = 1 reads the case's files, and
  a second case needs a new process (run each case, and each test, in a process of its own);
- the library writes its traces fort.98 and fort.99 into the current folder, and the result
  file under the name FILNAM gives it (relative to the current folder);
- on an input line it cannot read the library ends the process itself (status 2), so a host
  that must survive that runs the library in a child process.
"""

from __future__ import annotations

import ctypes
import os
import sys
from typing import Any, List, Optional, Sequence, Union

import numpy as np

PathName = Union[str, "os.PathLike[str]"]

# Positions in the host's arrays (from 1, as the host numbers them).
ICALL_MODE, ICALL_IBODY, ICALL_IFIRST, ICALL_IREPEAT = 2, 3, 6, 12
RCALL_TSIM, RCALL_DTSIM, RCALL_RHO = 1, 2, 5
IWORK_ACCEL_INDEX = 718
ACCEL_BLOCK_START = 101  # entry of RWORK where body 1's acceleration block begins
FILNAM_FIELD = 120
UNREAD_REAL = np.float32(np.nan)
UNREAD_INT = np.iinfo(np.int32).min


def library_name() -> str:
    if sys.platform == "win32":
        return "keldranor.dll"
    return "libkeldranor.dylib" if sys.platform == "darwin" else "libkeldranor.so"


def find_library(path: Optional[PathName] = None) -> str:
    """The library to load: `path` when given, else $KELDRANOR_LIBRARY, else the one of the
    installed prefix (this package in PREFIX/lib/pythonX.Y/site-packages, the library in
    PREFIX/lib), else the build folder's of a source tree; FileNotFoundError otherwise."""
    if path is not None:
        return os.fspath(path)
    here = os.path.dirname(os.path.abspath(__file__))
    name = library_name()
    candidates = [os.environ.get("KELDRANOR_LIBRARY") or ""]
    prefix = os.path.join(here, "..", "..", "..", "..")  # PREFIX/lib/pythonX.Y/site-packages
    candidates += [os.path.join(prefix, libdir, name) for libdir in ("lib", "lib64")]
    candidates += [os.path.join(here, "..", "..", "bin", name)]  # Windows: beside the programs
    candidates += [os.path.join(here, "..", "..", "build", name)]
    for c in candidates:
        if c and os.path.isfile(c):
            return os.path.abspath(c)
    raise FileNotFoundError("cannot find %s: name it (keldranor.Library(path)) or set "
                            "KELDRANOR_LIBRARY" % name)


class HostArrays:
    """The 25 arguments of gfexfo_ as numpy arrays, laid out as the library reads them.

    Only the entries the library reads carry data; the others hold NaN (reals) or the least
    int32 (integers), so that a library reading one would show it in its loads. Positions the
    library never reads all point at `unread`."""

    def __init__(self, nbody: int = 1, ibody: int = 1, mode: int = 3, dt: float = 0.1,
                 rho: float = 1.225, hubpos: Sequence[float] = (0.0, 0.0, 90.0),
                 files: Sequence[str] = ("wind.inp", "turbine.inp", "keldranor.res"),
                 icoord: int = 1) -> None:
        if not 1 <= ibody <= nbody:
            raise ValueError("body %d of %d" % (ibody, nbody))
        self.nbody, self.ibody = nbody, ibody
        self.rwork = np.full(ACCEL_BLOCK_START - 1 + 6 * nbody + 10, UNREAD_REAL, np.float32)
        self.iwork = np.full(1000, UNREAD_INT, np.int32)
        self.iwork[IWORK_ACCEL_INDEX - 1] = ACCEL_BLOCK_START
        self.icall = np.full(20, UNREAD_INT, np.int32)
        self.icall[ICALL_MODE - 1] = mode
        self.icall[ICALL_IBODY - 1] = ibody
        self.icall[ICALL_IFIRST - 1] = 0
        self.icall[ICALL_IREPEAT - 1] = 0
        self.rcall = np.full(10, UNREAD_REAL, np.float32)
        self.rcall[RCALL_TSIM - 1] = 0.0
        self.rcall[RCALL_DTSIM - 1] = np.float32(dt)
        self.rcall[RCALL_RHO - 1] = np.float32(rho)
        self.hubpos = np.array(hubpos, np.float32)
        self.icoord = np.array([icoord], np.int32)
        self.filnam = np.frombuffer(filnam(files), np.uint8).copy()
        # Every body at rest: the entries read are zero, the matrix is the identity.
        self.bodymot = np.full(12 * nbody, UNREAD_REAL, np.float32)
        self.transf = np.zeros(9 * nbody, np.float32)
        self.velloc = np.full(6 * nbody, UNREAD_REAL, np.float32)
        for b in range(nbody):
            self.bodymot[12 * b + 6:12 * b + 9] = 0.0
            self.transf[9 * b:9 * b + 9:4] = 1.0
            self.velloc[6 * b + 3:6 * b + 6] = 0.0
            self.rwork[ACCEL_BLOCK_START - 1 + 6 * b:ACCEL_BLOCK_START + 5 + 6 * b] = 0.0
        self.fext = np.full(9, UNREAD_REAL, np.float32)
        self.ierr = np.zeros(1, np.int32)
        self.unread = np.full(64, UNREAD_REAL, np.float32)

    def set_step(self, tsim: float, ifirst: bool, irepeat: int = 0,
                 velocity: Sequence[float] = (0.0, 0.0, 0.0),
                 transf: Sequence[float] = (1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0),
                 omega: Sequence[float] = (0.0, 0.0, 0.0),
                 acceleration: Sequence[float] = (0.0,) * 6) -> None:
        """One call's inputs for body IBODY: the time, whether it is the simulation's first
        call, IREPEAT, the body's velocity (global frame), its body-to-global matrix (column by
        column), its angular velocity (body frame) and its accelerations (translational, then
        angular; body frame). FEXT is set to NaN (the library writes all nine) and IERR to 0."""
        b = self.ibody - 1
        self.icall[ICALL_IFIRST - 1] = 1 if ifirst else 0
        self.icall[ICALL_IREPEAT - 1] = irepeat
        self.rcall[RCALL_TSIM - 1] = np.float32(tsim)
        self.bodymot[12 * b + 6:12 * b + 9] = np.asarray(velocity, np.float32)
        self.transf[9 * b:9 * b + 9] = np.asarray(transf, np.float32)
        self.velloc[6 * b + 3:6 * b + 6] = np.asarray(omega, np.float32)
        start = int(self.iwork[IWORK_ACCEL_INDEX - 1]) - 1 + 6 * b
        self.rwork[start:start + 6] = np.asarray(acceleration, np.float32)
        self.fext[:] = UNREAD_REAL
        self.ierr[0] = 0

    def arguments(self) -> List[Any]:
        """The 25 addresses in the host's order."""
        u = self.unread
        return [u, self.rwork, u, self.iwork, self.icall, self.rcall, u, u, u, u, self.hubpos,
                u, u, u, self.icoord, u, u, u, u, self.filnam, self.bodymot, self.transf,
                self.velloc, self.fext, self.ierr]


def filnam(files: Sequence[str]) -> bytes:
    """FILNAM: the wind specification file, the turbine input file and the result file, each
    blank-padded to 120 characters (UTF-8); ValueError when a name does not fit."""
    if len(files) != 3:
        raise ValueError("FILNAM holds three names, not %d" % len(files))
    fields = []
    for name in files:
        data = os.fsencode(name)
        if len(data) > FILNAM_FIELD:
            raise ValueError("%s: longer than the %d characters of its field"
                             % (name, FILNAM_FIELD))
        fields.append(data.ljust(FILNAM_FIELD, b" "))
    return b"".join(fields)


class Library:
    """The shared library, loaded once for the process, and its entry routine gfexfo_.

    call(arrays) passes the 25 arrays of a HostArrays and returns IERR (0 success, -10
    failure); the loads are then in arrays.fext (1..3 thrust, 4..6 gyroscopic moment, body
    frame). One turbine model per process: see the module's text."""

    def __init__(self, path: Optional[PathName] = None) -> None:
        self.path = find_library(path)
        self._dll = ctypes.CDLL(self.path)
        self._gfexfo = self._dll.gfexfo_
        self._gfexfo.argtypes = [ctypes.c_void_p] * 25
        self._gfexfo.restype = None

    def call(self, arrays: HostArrays) -> int:
        """One call of gfexfo_; IERR. ValueError, before the call, for an array of the wrong
        type or too short for what the library reads (it would read past its end)."""
        check_arrays(arrays)
        self._gfexfo(*[a.ctypes.data for a in arrays.arguments()])
        return int(arrays.ierr[0])


def check_arrays(arrays: HostArrays) -> None:
    n = arrays.nbody
    accel = int(arrays.iwork[IWORK_ACCEL_INDEX - 1]) if arrays.iwork.size >= 718 else 0
    needs = [("rwork", np.float32, max(accel, 1) - 1 + 6 * n), ("iwork", np.int32, 718),
             ("icall", np.int32, 12), ("rcall", np.float32, 5), ("hubpos", np.float32, 3),
             ("icoord", np.int32, 1), ("filnam", np.uint8, 3 * FILNAM_FIELD),
             ("bodymot", np.float32, 12 * n), ("transf", np.float32, 9 * n),
             ("velloc", np.float32, 6 * n), ("fext", np.float32, 9), ("ierr", np.int32, 1)]
    for name, dtype, size in needs:
        a = getattr(arrays, name)
        if not isinstance(a, np.ndarray) or a.dtype != dtype or a.size < size or \
                not a.flags["C_CONTIGUOUS"] or not a.flags["WRITEABLE"]:
            raise ValueError("%s: must be a contiguous, writeable %s array of %d entries at "
                             "least" % (name.upper(), np.dtype(dtype).name, size))
    if accel < 1:
        raise ValueError("IWORK(718) must be 1 or more")
