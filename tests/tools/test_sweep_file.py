"""The sweep file reader: lists as a product, explicit rows, and refusals by file and line."""

import importlib
import os
import tempfile
import textwrap
import unittest

importlib.import_module("sweep_fixtures")  # puts tools/ on the path
from keldranor.common import SweepError
from keldranor.sweepfile import read_sweep_file, read_sweep_text


def read(text):
    return read_sweep_text(textwrap.dedent(text), "sw.txt")


def values(runs, keys):
    return [tuple(run[k][0] for k in keys) for run in runs]


class SweepFileReadsRuns(unittest.TestCase):
    def test_lists_give_every_combination_with_the_last_list_fastest(self):
        keys, runs = read("""\
            # wind speeds and seeds
            UMEAN = 8, 11.4 16     # commas or blanks
            isEED = 1 2
            """)
        self.assertEqual(keys, ["UMEAN", "ISEED"])
        self.assertEqual(values(runs, keys), [("8", "1"), ("8", "2"), ("11.4", "1"),
                                              ("11.4", "2"), ("16", "1"), ("16", "2")])
        self.assertEqual(runs[0]["UMEAN"][1], "sw.txt:2")

    def test_explicit_rows_alone_and_times_the_lists(self):
        keys, runs = read("""\
            ROWS = UMEAN TURB   SURGE
                   8     0.17   "2 100"
                   12    0.14   3
            ISEED = 5 6
            """)
        self.assertEqual(keys, ["UMEAN", "TURB", "SURGE", "ISEED"])
        self.assertEqual(values(runs, keys), [("8", "0.17", "2 100", "5"), ("8", "0.17", "2 100", "6"),
                                              ("12", "0.14", "3", "5"), ("12", "0.14", "3", "6")])
        self.assertEqual(runs[2]["UMEAN"][1], "sw.txt:3")
        keys, runs = read("ROWS = RHO\n 1.2\n 1.3\n")
        self.assertEqual(values(runs, keys), [("1.2",), ("1.3",)])

    def test_values_are_kept_as_written_for_the_files(self):
        # A D exponent is read by the library; a quoted value holds several numbers.
        keys, runs = read("TSLEN = 600 6.5D2\nHUBPOS = '0 0 90'\n")
        self.assertEqual(values(runs, keys), [("600", "0 0 90"), ("6.5D2", "0 0 90")])


class SweepFileRefusals(unittest.TestCase):
    CASES = [
        # (text, message expected, starting with file:line); the ranges of the values are
        # the stand-in's to check (test_sweep_standin)
        ("UMEAN = 8\nGUST = 3\n", "sw.txt:2: GUST cannot be varied"),
        ("UMEAN = 8 fast\n", "sw.txt:1: UMEAN: expected a number, found \"fast\""),
        ("ISEED = 1.5\n", "sw.txt:1: ISEED: expected a 32-bit integer, found \"1.5\""),
        ("ISEED = 4294967296\n", "sw.txt:1: ISEED: expected a 32-bit integer"),
        ("RHO = -1.2\n", "sw.txt:1: RHO: must be positive"),
        ("HUBPOS = '0 90'\n", "sw.txt:1: HUBPOS: expected 3 numbers, found 2"),
        ("MODE = 3.5\n", "sw.txt:1: MODE: expected an integer, found \"3.5\""),
        ("PITCH = '1 2 3'\n", "sw.txt:1: PITCH: expected an amplitude"),
        ("UMEAN =\n", "sw.txt:1: UMEAN: no values"),
        ("\n\nUMEAN = 8\n# c\nUMEAN = 9\n", "sw.txt:5: UMEAN is already varied at line 3"),
        ("ISEED = 1 2 1\n", "sw.txt:1: ISEED: the value 1 is listed twice"),
        ("TSLEN = 600 6E2\n", "sw.txt:1: TSLEN: the value 6E2 is listed twice"),
        ("WIND = a.inp\n", "sw.txt:1: WIND names a file"),
        ("RESULT = r.res\n", "sw.txt:1: RESULT names a file"),
        ("UMEAN 8 9\n", "sw.txt:1: expected KEY = values, or a row after a ROWS heading"),
        ("SURGE = \"2 100\n", "sw.txt:1: a quote is not closed"),
        ("ROWS = UMEAN TURB\n 8 0.1\n 9\n", "sw.txt:3: the row has 1 value, the ROWS heading at "
         "line 1 names 2 (UMEAN TURB)"),
        ("ROWS = UMEAN\n 8\n 9\n 8.0\n", "sw.txt:4: the row repeats the one at line 2"),
        ("ROWS = UMEAN\n 8\nISEED = 1\n 9\n", "sw.txt:4: expected KEY = values, or a row"),
        ("ROWS = UMEAN\nISEED = 1\n", "sw.txt:1: the ROWS heading is followed by no rows"),
        ("ROWS = UMEAN\n 8\nROWS = TURB\n 0.1\n", "sw.txt:3: a second ROWS heading; the first is "
         "at line 1"),
        ("ROWS = ISEED\n 1\nISEED = 2\n", "sw.txt:3: ISEED is already varied at line 1"),
        ("ROWS = UMEAN TURB\n 8 low\n", "sw.txt:2: TURB: expected a number, found \"low\""),
        ("# nothing\n\n", "sw.txt: names no values to vary"),
    ]

    def test_each_bad_line_is_named_by_file_and_line(self):
        for text, expected in self.CASES:
            with self.subTest(text=text):
                with self.assertRaises(SweepError) as caught:
                    read_sweep_text(text, "sw.txt")
                self.assertTrue(str(caught.exception).startswith(expected),
                                "%r gave %r" % (text, str(caught.exception)))

    def test_a_missing_sweep_file_is_named(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "none.txt")
            with self.assertRaisesRegex(SweepError, "none.txt: cannot read the sweep file"):
                read_sweep_file(path)


if __name__ == "__main__":
    unittest.main()
