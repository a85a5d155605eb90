"""The shared readers of run and sweep outputs, as user scripts and the plotting tools use them."""

import json
import math
import os
import subprocess
import sys
import unittest

import sweep_fixtures as fx
from keldranor import readers


class Readers(fx.Scratch):
    def test_a_trace_reads_asterisks_as_nan_and_passes_over_empty_lines(self):
        path = fx.write(os.path.join(self.tmp, "fort.99"),
                        "  0.1 2.5E+05\n\n  0.2 ******************\n  0.3\n")
        rows = readers.read_trace(path)
        self.assertEqual(len(rows), 3)
        self.assertEqual(readers.column(rows, 1), [0.1, 0.2, 0.3])
        second = readers.column(rows, 2)
        self.assertEqual(second[0], 2.5e5)
        # A field too wide for its format, and a field a short line does not have.
        self.assertTrue(math.isnan(second[1]) and math.isnan(second[2]))
        self.assertEqual([n for n, _ in readers.trace_tokens(path)], [1, 3, 4])

    def test_loads_csv_reads_as_columns_of_numbers_by_name(self):
        path = fx.write(os.path.join(self.tmp, "loads.csv"),
                        "time [s],repeat,FX [N],IERR\n0,0,762664.2,0\n0.1,1,-5e-3,0\n")
        columns = readers.read_loads_csv(path)
        self.assertEqual(list(columns), ["time [s]", "repeat", "FX [N]", "IERR"])
        # Each value is the single-precision number its text names (the stand-in writes
        # floats in shortest form): 762664.2 is the float 762664.1875, not the double.
        self.assertEqual(columns["FX [N]"], [762664.1875, -0.004999999888241291])
        self.assertEqual(columns["repeat"], [0.0, 1.0])

    def test_a_summary_that_is_not_an_object_is_refused(self):
        good = fx.write(os.path.join(self.tmp, "good.json"), fx.summary(8.0, 1, 4.0e5))
        self.assertEqual(readers.load_summary(good)["loads"]["FX"]["mean"], 4.0e5)
        for text in ("[1, 2]", "{\"cut\": ", "null"):
            with self.subTest(text=text):
                path = fx.write(os.path.join(self.tmp, "bad.json"), text)
                with self.assertRaises(ValueError):
                    readers.load_summary(path)

    def test_the_thrust_table_comes_from_the_summary_beside_the_trace(self):
        fx.write(os.path.join(self.tmp, "summary.json"),
                 json.dumps({"thrust_table": {"wind": [4.0, 25.0], "ct": [0.8, 0.1]}}))
        self.assertEqual(readers.thrust_table(self.tmp), ([4.0, 25.0], [0.8, 0.1]))
        fx.write(os.path.join(self.tmp, "summary.json"), "[]")
        self.assertIsNone(readers.thrust_table(self.tmp))

    def test_the_channel_98_names_are_64_distinct_fields(self):
        names = readers.trace98_names()
        self.assertEqual(len(set(names)), 64)
        self.assertEqual((names[0], names[8], names[47], names[63]),
                         ("time [s]", "F_T [N]", "U_n [m/s]", "N [m/s]"))

    def test_the_converter_finds_the_readers_when_run_from_another_folder(self):
        line = " ".join(["1.0"] * 63 + ["*" * 18]) + "\n"
        trace = fx.write(os.path.join(self.tmp, "run", "fort.98"), line)
        done = subprocess.run([sys.executable, os.path.join(fx.TOOLS, "fort98_to_csv.py"),
                               trace, "-o", "-"], capture_output=True, text=True, cwd=self.tmp,
                              timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        header, row = done.stdout.splitlines()
        self.assertEqual(header.split(",")[0], "time [s]")
        self.assertEqual(row.split(",")[-1], "nan")


if __name__ == "__main__":
    unittest.main()
