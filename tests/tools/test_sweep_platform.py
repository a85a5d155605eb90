"""A sweep of coupled runs: the platform file and the wave forces (each run's own copies, a
sea state per wind-speed bin of a template) and what the plan refuses before anything runs."""

import os
import unittest

import sweep_fixtures as fx
from keldranor import sweepfigures
from keldranor.common import SweepError
from keldranor.folder import claim_sweep_dir
from keldranor.plan import input_files, plan_sweep, prepare_runs

COUPLED_CASE = fx.CASE.replace("PITCH    = 4.0   30         # amplitude deg, period s\n",
                               "PLATFORM = platform/semi.txt  # the body answers its loads\n")
PLATFORM = "# a platform\nMASS = 1 0 0 0 0 0, 0 1 0 0 0 0\nSTIFFNESS = 2 0 0 0 0 0\n"
DLC = ("DLC = 1.2\nIEC_CLASS = I\nTURB_CLASS = B\nCUT_IN = 3\nCUT_OUT = 9\nSEEDS = 2\n")


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


class CoupledSweep(fx.Scratch):
    def setUp(self):
        super().setUp()
        self.case_dir = os.path.join(self.tmp, "case")
        self.case = fx.make_case(self.case_dir, case=COUPLED_CASE)
        self.platform = fx.write(os.path.join(self.case_dir, "platform", "semi.txt"), PLATFORM)
        for u in (4, 6, 8):  # each file says which sea state it holds
            fx.write(os.path.join(self.case_dir, "waves", "u%d.csv" % u), "sea state %d\n" % u)

    def plan(self, sweep_text, case=None):
        return plan_sweep(case or self.case, fx.write(os.path.join(self.tmp, "sw.txt"), sweep_text))

    def prepare(self, plan):
        out = os.path.join(self.tmp, "sweep")
        claim_sweep_dir(out, False)
        prepare_runs(plan, out)
        return out

    def test_each_bin_of_the_template_runs_in_its_own_sea_state(self):
        # The rows in another order than the bins: each bin still gets its own file.
        plan = self.plan(DLC + "ROWS = UMEAN WAVE_FORCE\n 8 waves/u8.csv\n 4.0 waves/u4.csv\n"
                         " 6 waves/u6.csv\nRHO = 1.2 1.3\n")
        self.assertEqual(plan["keys"], ["UMEAN", "TURB", "ISEED", "WAVE_FORCE", "RHO"])
        got = [(r["values"]["UMEAN"], r["values"]["ISEED"], r["values"]["WAVE_FORCE"],
                r["values"]["RHO"]) for r in plan["rows"]]
        base = 20090915
        expected = [(u, str(base + 1000 * i + j), "waves/u%s.csv" % u, rho)
                    for i, u in enumerate(["4", "6", "8"]) for j in range(2)
                    for rho in ("1.2", "1.3")]
        self.assertEqual(got, expected)
        # The sea state follows the bin: the figures group the runs by RHO alone.
        self.assertEqual(plan["per_bin_keys"], ["WAVE_FORCE"])
        self.assertEqual(sweepfigures.varying_keys(plan), ["UMEAN", "ISEED", "RHO"])
        out = self.prepare(plan)
        for row in plan["rows"]:
            folder = os.path.join(out, row["folder"])
            case = read(os.path.join(folder, "case.txt"))
            self.assertIn("WAVE_FORCE = wave_force.csv", case)
            self.assertIn("PLATFORM = platform.txt", case)
            self.assertEqual(read(os.path.join(folder, "wave_force.csv")),
                             "sea state %s\n" % row["values"]["UMEAN"])
            self.assertEqual(read(os.path.join(folder, "platform.txt")), PLATFORM)
        # --replace never removes an input of the sweep: the wave files are among them.
        inputs = input_files(plan)
        for u in (4, 6, 8):
            self.assertIn(os.path.join(self.case_dir, "waves", "u%d.csv" % u), inputs)

    def test_the_platform_s_own_wave_force_is_copied_beside_the_run_s_platform_file(self):
        fx.write(os.path.join(self.case_dir, "platform", "still.csv"), "still water\n")
        fx.write(self.platform, PLATFORM + "WAVE_FORCE = still.csv   # beside the platform\n")
        other = fx.write(os.path.join(self.case_dir, "spar.txt"), "# another platform\n")
        plan = self.plan("PLATFORM = platform/semi.txt spar.txt\n")
        out = self.prepare(plan)
        first, second = (os.path.join(out, r["folder"]) for r in plan["rows"])
        platform = read(os.path.join(first, "platform.txt"))
        self.assertIn("WAVE_FORCE = platform_wave_force.csv   # beside the platform", platform)
        self.assertIn("STIFFNESS = 2 0 0 0 0 0", platform)
        self.assertEqual(read(os.path.join(first, "platform_wave_force.csv")), "still water\n")
        self.assertNotIn("WAVE_FORCE", read(os.path.join(first, "case.txt")))
        self.assertEqual(read(os.path.join(second, "platform.txt")), read(other))
        self.assertFalse(os.path.exists(os.path.join(second, "platform_wave_force.csv")))
        self.assertIn(os.path.join(self.case_dir, "platform", "still.csv"), input_files(plan))

    def test_what_cannot_run_coupled_is_refused_by_file_and_line(self):
        rows = "ROWS = UMEAN WAVE_FORCE\n 4 waves/u4.csv\n 6 waves/u6.csv\n 8 waves/u8.csv\n"
        cases = [
            (DLC + rows.replace(" 8 waves", " 9 waves"), "sw.txt:10: UMEAN: 9 m/s is not a "
             "wind-speed bin of the DLC template (4, 6, 8 m/s)"),
            (DLC + rows.replace(" 8 waves/u8.csv\n", ""), "sw.txt:8: UMEAN: the ROWS table keyed "
             "by UMEAN names no row for the bin of 8 m/s"),
            (DLC + rows + " 6.0 waves/u8.csv\n", "sw.txt:11: UMEAN: the bin of 6.0 m/s is already "
             "named at line 9"),
            (DLC + "UMEAN = 4 6 8\n", "sw.txt:7: UMEAN: DLC 1.2 sets each run's UMEAN from its "
             "wind-speed bins; leave UMEAN out, or give each bin's own values in a ROWS table"),
            ("WAVE_FORCE = waves/u4.csv waves/none.csv\n", "sw.txt:1: WAVE_FORCE: "),
            ("PITCH = 2 4\n", "sw.txt:1: PITCH: the platform moves the body (PLATFORM)"),
            ("WAVE_FORCE = waves/u4.csv waves/./u4.csv\n", "sw.txt:1: WAVE_FORCE: the value "
             "waves/./u4.csv is listed twice"),
            ("WIND = a.inp b.inp\n", "sw.txt:1: WIND names a file"),
        ]
        for sweep, message in cases:
            with self.subTest(sweep=sweep):
                with self.assertRaises(SweepError) as caught:
                    self.plan(sweep)
                self.assertIn(message, str(caught.exception))
        with self.assertRaisesRegex(SweepError, "none.csv: cannot read the WAVE_FORCE file"):
            self.plan("WAVE_FORCE = waves/none.csv\n")
        # A wave force needs a platform to act on.
        uncoupled = fx.make_case(os.path.join(self.tmp, "plain"))
        with self.assertRaisesRegex(SweepError, "sw.txt:1: WAVE_FORCE: a wave force acts on a "
                                    "platform, and the case names none"):
            self.plan("WAVE_FORCE = ../case/waves/u4.csv\n", case=uncoupled)
        # The platform's own wave-force file must be there too.
        fx.write(self.platform, PLATFORM + "WAVE_FORCE = gone.csv\n")
        with self.assertRaisesRegex(SweepError, "gone.csv: cannot read the WAVE_FORCE file named "
                                    "in .*semi.txt"):
            self.plan("RHO = 1.2\n")


if __name__ == "__main__":
    unittest.main()
