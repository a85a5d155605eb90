"""loads.out of a run of the real stand-in host, read as other tools read such tables.

pandas reads it with the title lines and the row of units skipped; readers of this layout
split the rows on whitespace, find the names on the row that starts with Time and take the
units from the row below. Needs KELDRANOR_RUN, the built keldranor-run; the pandas check
needs python3-pandas.
"""

import csv
import math
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SERIES = os.path.join(HERE, "..", "..", "examples", "series")
RUNNER = os.environ.get("KELDRANOR_RUN", "")

try:
    import pandas
except ImportError:
    pandas = None

NAMES = ["Time", "U", "U_ax", "U_c", "Ct", "Cp", "P", "F_T", "Surge", "Sway", "Heave", "Roll",
         "Pitch", "Yaw", "FX", "FY", "FZ", "MX", "MY", "MZ"]
TITLE_LINES = 6
STEPS = 200


def run_case(tmp):
    case = os.path.join(tmp, "case.txt")
    with open(case, "w", encoding="utf-8") as f:
        f.write("WIND = %s\nTURBINE = %s\nRESULT = run.res\nDURATION = 20\nDT = 0.1\n"
                "IREPEAT = 1\nHUBPOS = 0 0 90\nHEAVE = 1.5 20\nPITCH = 2 30\n"
                % (os.path.join(SERIES, "wind.inp"), os.path.join(SERIES, "turbine.inp")))
    out = os.path.join(tmp, "out")
    done = subprocess.run([RUNNER, "-o", out, case], capture_output=True, text=True,
                          timeout=120)
    return done, out


def first_calls(out):
    """The loads.csv rows of the steps' first calls, as floats."""
    with open(os.path.join(out, "loads.csv"), newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))[1:]
    return [[float(v) for v in r] for r in rows if r[1] == "0"]


class LoadsOutReadByOtherTools(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.done, cls.out = run_case(cls.tmp.name)
        cls.path = os.path.join(cls.out, "loads.out")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def setUp(self):
        self.assertEqual(self.done.returncode, 0, self.done.stdout + self.done.stderr)

    def test_rows_split_on_whitespace_after_the_row_that_starts_with_time(self):
        with open(self.path, encoding="ascii", errors="ignore") as f:
            lines = f.read().splitlines()
        at = next(i for i, line in enumerate(lines) if (line + " x").split()[0].lower() == "time")
        self.assertEqual(at, TITLE_LINES)
        self.assertEqual(lines[at].split(), NAMES)
        units = [u[1:-1] for u in lines[at + 1].split()]
        self.assertEqual(len(units), len(NAMES), lines[at + 1])
        self.assertEqual(units[0], "s")
        rows = [[float(v) for v in line.split()] for line in lines[at + 2:]]
        self.assertEqual(len(rows), STEPS)  # the repeated calls are left out
        self.assertTrue(all(len(r) == len(NAMES) for r in rows))
        loads = first_calls(self.out)
        self.assertEqual([r[0] for r in rows], [r[0] for r in loads])
        self.assertEqual([r[NAMES.index("FX")] for r in rows], [r[2] for r in loads])

    @unittest.skipUnless(pandas, "needs python3-pandas")
    def test_pandas_reads_a_column_of_floats_per_channel(self):
        table = pandas.read_csv(self.path, sep="\t", header=0,
                                skiprows=list(range(TITLE_LINES)) + [TITLE_LINES + 1])
        self.assertEqual(list(table.columns), NAMES)
        self.assertEqual(len(table), STEPS)
        self.assertTrue(all(str(t) == "float64" for t in table.dtypes), table.dtypes)
        self.assertFalse(table.isna().any().any())
        loads = first_calls(self.out)
        for i, name in enumerate(["FX", "FY", "FZ", "MX", "MY", "MZ"]):
            self.assertEqual(table[name].tolist(), [r[2 + i] for r in loads], name)
        # The heave of 1.5 m over 20 s, in single precision.
        for t, heave in zip(table["Time"], table["Heave"]):
            self.assertAlmostEqual(heave, 1.5 * math.sin(2 * math.pi * t / 20), places=6)


if __name__ == "__main__":
    if not RUNNER or not os.access(RUNNER, os.X_OK):
        print("KELDRANOR_RUN does not name the built keldranor-run")
        sys.exit(1)
    unittest.main()
