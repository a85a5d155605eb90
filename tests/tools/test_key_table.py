"""The key table (tools/keldranor/keys.def) as the stand-in compiled it and as the sweep reads
it: keldranor-run --print-keys against tools/keldranor/values.py. An entry that the C++
preprocessor and the sweep's reader take differently (a comma inside a text, an entry over two
lines, a stand-in built from an older table) shows here as a difference.

Needs KELDRANOR_RUN, the built keldranor-run.
"""

import importlib
import os
import subprocess
import unittest

importlib.import_module("sweep_fixtures")  # puts tools/ on the path
from keldranor import values

RUNNER = os.environ.get("KELDRANOR_RUN", "")


def printed_keys():
    done = subprocess.run([RUNNER, "--print-keys"], capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError("keldranor-run --print-keys: status %d\n%s"
                             % (done.returncode, done.stderr))
    return [line.split("\t") for line in done.stdout.splitlines()]


@unittest.skipUnless(RUNNER, "KELDRANOR_RUN names no stand-in")
class TheStandInAndTheSweepReadOneTable(unittest.TestCase):
    def test_case_keys_in_order_with_need_unit_and_meaning(self):
        standin = [row[1:] for row in printed_keys() if row[0] == "case"]
        sweep = [[name, need.lower(), unit, what]
                 for name, need, _, _, _, _, unit, what, _ in values.CASE_TABLE]
        self.assertEqual(standin, sweep)

    def test_wind_file_values_line_by_line(self):
        standin = [row[1:] for row in printed_keys() if row[0] == "wind"]
        sweep = [[name, line, kind, unit] for name, line, kind, unit, _ in values.WIND_TABLE]
        self.assertEqual(standin, sweep)
        self.assertEqual([name for name, line, *_ in standin if line == "4"], values.WIND_LINE4)
        self.assertEqual([name for name, line, *_ in standin if line == "6"], values.WIND_LINE6)

    def test_every_key_is_known_to_one_file_alone(self):
        names = ([f[0] for f in values.CASE_TABLE] + [f[0] for f in values.SWEEP_TABLE] +
                 [f[0] for f in values.WIND_TABLE] + [f[0] for f in values.TURBINE_TABLE])
        self.assertEqual(sorted(n for n in set(names) if names.count(n) > 1), [])


class TheSweepReadsTheTable(unittest.TestCase):
    def test_every_case_key_says_how_a_sweep_treats_it(self):
        for name, *_, sweep, _, _, _ in values.CASE_TABLE:
            with self.subTest(key=name):
                self.assertRegex(sweep, r"^(vary|setting|fixed|(vary )?copy [\w.-]+)$")

    def test_a_comma_inside_a_text_and_an_entry_in_a_comment(self):
        path = os.path.join(os.environ.get("TEST_TMPDIR", "/tmp"), "keys-%d.def" % os.getpid())
        with open(path, "w", encoding="utf-8") as f:
            f.write('// CASE_KEY(NOT, an, entry)\n'
                    'SWEEP_KEY(SAFETY, "", "the factor, applied to every load")\n'
                    'WIND_KEY(UMEAN, 4, "real", "m/s", umean)\n')
        try:
            entries = values.read_key_table(path)
        finally:
            os.remove(path)
        self.assertEqual(entries, [("SWEEP_KEY", ["SAFETY", "", "the factor, applied to every load"]),
                                   ("WIND_KEY", ["UMEAN", "4", "real", "m/s", "umean"])])


if __name__ == "__main__":
    unittest.main()
