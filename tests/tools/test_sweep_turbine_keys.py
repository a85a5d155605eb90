"""RPM and WINDDIR varied per run, and RPM_CURVE: the values in each run's copy of the
turbine file, every other byte of it as written, and what the plan refuses."""

import os
import unittest

import sweep_fixtures as fx
from keldranor.common import SweepError
from keldranor.folder import claim_sweep_dir
from keldranor.plan import plan_sweep, prepare_runs

with open(os.path.join(fx.SOURCE, "examples", "dlc12", "turbine.inp"), encoding="latin-1") as _f:
    TURBINE = _f.read()
ROTOR_LINE = "   63.0    1.0  0.0  0.0    12.1    3.9E7    0.0\n"


class TurbineKeys(fx.Scratch):
    def setUp(self):
        super().setUp()
        self.case = fx.make_case(os.path.join(self.tmp, "case"))
        # The bundled rotor, its rotor line run on over two lines after an empty one.
        fx.write(os.path.join(self.tmp, "case", "turbine.inp"), TURBINE.replace(
            ROTOR_LINE, "\n   63.0    1.0  0.0  0.0\n    12.1    3.9E7    0.0   remark\n"))

    def prepare(self, sweep_text):
        plan = plan_sweep(self.case, fx.write(os.path.join(self.tmp, "sw.txt"), sweep_text))
        out = os.path.join(self.tmp, "sweep")
        claim_sweep_dir(out, True)
        prepare_runs(plan, out)
        turbines = []
        for row in plan["rows"]:
            with open(os.path.join(out, row["folder"], "turbine.inp"), encoding="latin-1") as f:
                turbines.append(f.read())
        return plan, turbines

    def expected(self, rpm, winddir):
        return TURBINE.replace(ROTOR_LINE, "\n   63.0    1.0  0.0  0.0\n    %s    3.9E7    %s"
                               "   remark\n" % (rpm, winddir))

    def test_each_run_gets_its_rotor_speed_and_wind_direction_in_place(self):
        plan, turbines = self.prepare("UMEAN = 8\nRPM = 6 12.1\nWINDDIR = 0 -8.5\n")
        self.assertEqual(plan["keys"], ["UMEAN", "RPM", "WINDDIR"])
        self.assertEqual(turbines, [self.expected(r, d) for r in ("6", "12.1")
                                    for d in ("0", "-8.5")])

    def test_the_curve_sets_each_bins_rotor_speed_by_its_wind_speed(self):
        plan, turbines = self.prepare("UMEAN = 3 8 11.4 30\nRPM_CURVE = 4 6.9, 11.4 12.1, 25 "
                                      "12.1\n")
        got = [r["values"]["RPM"] for r in plan["rows"]]
        # Below and above the curve: its end values; between its points: linear.
        self.assertEqual(got[0], "6.9")
        self.assertAlmostEqual(float(got[1]), 6.9 + 5.2 * 4 / 7.4, delta=1e-7)
        self.assertEqual(got[2:], ["12.1", "12.1"])
        self.assertEqual(turbines[1], self.expected(got[1], "0.0"))
        # A template keeps its seeds; the curve follows its bins.
        plan, _ = self.prepare("DLC = 1.2\nIEC_CLASS = I\nTURB_CLASS = B\nCUT_IN = 3\n"
                               "CUT_OUT = 7\nSEEDS = 2\nISEED = 100\nRPM_CURVE = 4 6, 6 8\n")
        self.assertEqual([(r["values"]["UMEAN"], r["values"]["ISEED"], r["values"]["RPM"])
                          for r in plan["rows"]],
                         [("4", "100", "6"), ("4", "101", "6"), ("6", "1100", "8"),
                          ("6", "1101", "8")])

    def test_what_cannot_be_set_is_refused_by_line(self):
        cases = [
            ("UMEAN = 8\nRPM = 6\nRPM_CURVE = 4 6, 8 9\n", "sw.txt:2: RPM: RPM_CURVE sets each "
             "run's RPM from its wind speed; leave RPM out"),
            ("UMEAN = 8\nRPM_CURVE = 4 6, 8\n", "sw.txt:2: RPM_CURVE: expected pairs of a wind "
             "speed"),
            ("UMEAN = 8\nRPM_CURVE = 8 6, 4 9\n", "sw.txt:2: RPM_CURVE: the wind speeds must rise "
             "from pair to pair, found 4 after 8"),
            ("UMEAN = 8\nRPM_CURVE = 4 -6\n", "sw.txt:2: RPM_CURVE: wind speeds and rotor speeds "
             "must not be negative"),
            ("RPM = fast\n", "sw.txt:1: RPM: expected a number, found \"fast\""),
            ("INERTIA = 1e7\n", "sw.txt:1: INERTIA cannot be varied"),
        ]
        for sweep, message in cases:
            with self.subTest(sweep=sweep):
                with self.assertRaises(SweepError) as caught:
                    self.prepare(sweep)
                self.assertIn(message, str(caught.exception))
        fx.write(os.path.join(self.tmp, "case", "turbine.inp"), "a title\nand one line more\n")
        with self.assertRaisesRegex(SweepError, "TURBINE: .*turbine.inp: the file ends before "
                                    "the rotor line; RPM and WINDDIR are values of its rotor line"):
            self.prepare("RPM = 6 8\n")


if __name__ == "__main__":
    unittest.main()
