"""Shared fixtures for the sweep tool's tests: a scratch folder, a small case, a fake stand-in
host."""

import json
import os
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
TOOLS = os.path.join(SOURCE, "tools")
sys.path.insert(0, TOOLS)


class Scratch(unittest.TestCase):
    """A test with a scratch folder of its own, self.tmp, removed after it."""

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.tmp = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

GENERATED_WIND = textwrap.dedent("""\
    Kaimal wind for the sweep tests
       -1    0
    UMEAN TURB LAMBDA TSLEN FMIN FMAX ISEED

       11.4    0.14    42.0    600.0    0.0
       2.0    20090915   remark after the values
    ICOH NRINT
       1    10

    Notes below the last read line: 11.4 0.14 must stay as written.
    """)

SERIES_WIND = textwrap.dedent("""\
    A wind series read from file
       3    0
    0.0  0.0  10.0
    1.0  0.0  11.0
    2.0  0.0  12.0
    """)

CASE = textwrap.dedent("""\
    # sweep test case
    WIND     = wind/gen.inp     # wind specification file
    TURBINE  = turbine.inp
    RESULT   = sweep.res
    DURATION = 60
    DT       = 0.1
    RHO      = 1.225            # kg/m3
    HUBPOS   = 0 0 90
    PITCH    = 4.0   30         # amplitude deg, period s
    """)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def make_case(folder, wind=GENERATED_WIND, case=CASE):
    """A case folder with its wind and turbine files; returns the case file's path."""
    write(os.path.join(folder, "wind", "gen.inp"), wind)
    write(os.path.join(folder, "turbine.inp"), "turbine input copied as it stands\n")
    return write(os.path.join(folder, "case.txt"), case)


# A stand-in that reads its run's own files and writes a summary from them: the thrust mean
# is RHO x UMEAN^2 and the seed is ISEED, so a run that got another row's files shows it.
# RHO = 0.5 fails the way a wrong case file does; ISEED 666 ends with status 0 and no
# summary; ISEED 999 is killed by a signal. --check refuses ISEED 777.
FAKE_RUN = r'''#!%(python)s
import json, os, signal, sys, time
args = sys.argv[1:]
out = args[args.index("-o") + 1]
case = args[-1]
folder = os.path.dirname(case)
if "--check" in args:
    # The check refuses seed 777 as the library refuses a value, and runs nothing.
    if " 777 " in open(os.path.join(folder, "wind.inp"), errors="surrogateescape").read():
        sys.stderr.write("keldranor-run: %%s: the library refuses the inputs; it says:\n"
                         "   - OK -\n  ERROR: seed 777 is unlucky\n" %% case)
        sys.exit(1)
    print("%%s: ok" %% case)
    sys.exit(0)
values = {}
for line in open(case, errors="surrogateescape"):
    line = line.split("#")[0]
    if "=" in line:
        k, v = line.split("=", 1)
        values[k.strip().upper()] = v.split()
if values["RHO"][0] == "0.5":
    sys.stderr.write("keldranor-run: %%s:7: RHO: too thin for the test\n" %% case)
    sys.exit(3)
# For the fault tests: a run that says it started, takes its time, writes a long trace.
open(os.path.join(folder, "pid"), "w").write("%%d\n" %% os.getpid())
time.sleep(float(os.environ.get("KELDRANOR_FAKE_SLEEP", "0")))
lines = open(os.path.join(folder, values["WIND"][0]), errors="surrogateescape").read().split("\n")
umean = float(lines[4].split()[0])
seed = int(lines[5].split()[1])
if seed == 999:
    os.kill(os.getpid(), signal.SIGKILL)
os.makedirs(out, exist_ok=True)
with open(os.path.join(out, "fort.98"), "w") as f:
    f.write("trace\n" + "x" * int(os.environ.get("KELDRANOR_FAKE_TRACE_BYTES", "0")))
if seed == 666:
    sys.exit(0)
rho = float(values["RHO"][0])
summary = {
    "version": "test", "case": case, "exit_status": 0, "steps": 600, "failed_calls": 0,
    "wind": {"kind": "generated", "seed": [seed], "umean": umean, "turb": 0.14,
             "target_mean": umean, "realised_mean": umean + 0.1,
             "target_std": 1.9, "realised_std": 1.6},
    "loads": {k: {"mean": 0.0, "std": 0.0, "min": 0.0, "max": 0.0}
              for k in ["FY", "FZ", "MX", "MY", "MZ"]},
    "spectrum": None, "controller_wind_outside_thrust_table": 0.0,
    "zero_thrust_mode": False, "warnings": []}
summary["loads"]["FX"] = {"mean": rho * umean ** 2, "std": 1.0, "min": 0.0, "max": 2 * rho * umean ** 2}
json.dump(summary, open(os.path.join(out, "summary.json"), "w"))
'''


def make_fake_run(folder):
    path = os.path.join(folder, "fake-keldranor-run")
    write(path, FAKE_RUN % {"python": sys.executable})
    os.chmod(path, 0o755)
    return path


# A Slurm stand-in for the submission path: sbatch runs every task of the array at once, in
# reverse order, with SLURM_ARRAY_TASK_ID set as Slurm sets it (none while the file
# sbatch.hold is beside it: the tasks stay queued); squeue reports nothing left, or prints
# squeue.out and squeue.err and ends with the status in squeue.status where those are.
# The array is a list of indices and ranges: 1-12, or 2,5-7 (a resumed sweep).
FAKE_SBATCH = r'''#!/bin/bash
echo "$@" >> "$(dirname "$0")/sbatch.args"
[ -f "$(dirname "$0")/sbatch.hold" ] && { echo "4242;cluster"; exit 0; }
script="${@: -1}"
spec=$(sed -n 's/^#SBATCH --array=\([0-9,-]*\).*/\1/p' "$script")
tasks=()
for part in ${spec//,/ }; do
  first=${part%-*} last=${part#*-}
  for ((i = first; i <= last; i++)); do tasks=("$i" "${tasks[@]}"); done
done
for i in "${tasks[@]}"; do SLURM_ARRAY_TASK_ID=$i bash "$script" >/dev/null 2>&1; done
echo "4242;cluster"
'''
FAKE_SQUEUE = r'''#!/bin/bash
here=$(dirname "$0")
[ -f "$here/squeue.err" ] && cat "$here/squeue.err" >&2
[ -f "$here/squeue.out" ] && cat "$here/squeue.out"
exit "$(cat "$here/squeue.status" 2>/dev/null || echo 0)"
'''


def make_fake_slurm(folder):
    for name, text in (("sbatch", FAKE_SBATCH), ("squeue", FAKE_SQUEUE)):
        write(os.path.join(folder, name), text)
        os.chmod(os.path.join(folder, name), 0o755)
    return folder


def summary(umean, seed, fx_mean, bands=None, **extra):
    """A summary.json as the stand-in writes it, with the values a collector test checks."""
    s = {
        "version": "2.0", "case": "case.txt", "exit_status": 0, "steps": 6000,
        "failed_calls": 0,
        "wind": {"kind": "generated", "seed": [seed], "umean": umean, "turb": 0.14,
                 "target_mean": umean, "realised_mean": umean + 0.25, "target_std": 1.98,
                 "realised_std": 1.57},
        "loads": {k: {"mean": 1.0 * i, "std": 0.5, "min": -1.0, "max": 2.0 * i}
                  for i, k in enumerate(["FX", "FY", "FZ", "MX", "MY", "MZ"], 1)},
        "spectrum": None if bands is None else {
            "window": "hann", "segment_length": 1024, "overlap": 0.5, "frequency": [0.1],
            "realised": [1.0], "target_kaimal": [1.0], "target_coherent": [1.0],
            "band_low": 0.0017, "band_high": 2.0,
            "bands": [{"f_low": lo, "f_high": hi, "realised": r, "target": 1.0, "ratio": r}
                      for lo, hi, r in bands]},
        "controller_wind_outside_thrust_table": 0.02, "zero_thrust_mode": None,
        "warnings": [],
    }
    s["loads"]["FX"]["mean"] = fx_mean
    s.update(extra)
    return json.dumps(s)
