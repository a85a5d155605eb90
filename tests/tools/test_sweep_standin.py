"""A small sweep through the real stand-in host over the bundled generated-wind case.

Needs KELDRANOR_RUN, the built keldranor-run. Exits with status 77 (reported as skipped by
CTest) when that stand-in writes no summary.json, so that the sweep cannot be checked.
"""

import csv
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import sweep_fixtures as fx
from keldranor import fatigue, readers

# The stand-in counts in double precision from the same single-precision loads that
# loads.csv writes in their shortest exact form: both counts see the same numbers.
DEL_AGREEMENT = 1e-9

SKIPPED = 77
RUNNER = os.environ.get("KELDRANOR_RUN", "")
KAIMAL = os.path.join(fx.SOURCE, "examples", "kaimal", "case.txt")


def standin_writes_summary():
    with tempfile.TemporaryDirectory() as tmp:
        case = os.path.join(tmp, "case.txt")
        with open(KAIMAL, encoding="utf-8") as f:
            text = f.read().replace("wind.inp", os.path.join(os.path.dirname(KAIMAL), "wind.inp"))
        text = text.replace("turbine.inp", os.path.join(os.path.dirname(KAIMAL), "turbine.inp"))
        with open(case, "w", encoding="utf-8") as f:
            f.write(text.replace("DURATION = 600", "DURATION = 1"))
        subprocess.run([RUNNER, "-o", os.path.join(tmp, "out"), case], capture_output=True,
                       timeout=120)
        return os.path.isfile(os.path.join(tmp, "out", "summary.json"))


class SweepThroughTheStandIn(unittest.TestCase):
    def test_two_wind_speeds_by_two_seeds(self):
        with tempfile.TemporaryDirectory() as tmp:
            sweep = fx.write(os.path.join(tmp, "sw.txt"),
                             "UMEAN = 8 11.4\nISEED = 3 4\nDURATION = 120\n")
            out = os.path.join(tmp, "sweep")
            done = subprocess.run([sys.executable, os.path.join(fx.TOOLS, "keldranor_sweep.py"),
                                   "-o", out, "--run", RUNNER, KAIMAL, sweep],
                                  capture_output=True, text=True, timeout=600)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            with open(os.path.join(out, "sweep.csv"), newline="", encoding="utf-8") as f:
                rows = list(csv.DictReader(f))
            self.assertEqual([(r["UMEAN"], r["ISEED"], r["result"]) for r in rows],
                             [("8", "3", "ok"), ("8", "4", "ok"), ("11.4", "3", "ok"),
                              ("11.4", "4", "ok")])
            for r in rows:
                # Each run read its own wind file: the summary names its wind and seed.
                self.assertEqual(float(r["wind_umean"]), float(r["UMEAN"]))
                self.assertEqual(r["wind_seed"].split(), [r["ISEED"]])
                self.assertEqual(r["steps"], "1200")
                self.assertTrue(os.path.isfile(os.path.join(out, r["folder"], "out", "fort.98")))
            # Two seeds give two series. The thrust 0.5 RHO A Ct U^2 along the rotor axis
            # (body x) is about 7637 x 0.79 x 8^2 = 386 kN in a steady 8 m/s and twice that
            # at the rated 11.4 m/s (Ct 0.80); turbulence over 120 s blurs the ratio, and
            # above rated the thrust falls again, but it stays well above 1.2.
            self.assertNotEqual(rows[0]["wind_realised_mean"], rows[1]["wind_realised_mean"])
            self.assertGreater(float(rows[0]["FX_mean"]), 0.0)
            self.assertGreater(float(rows[2]["FX_mean"]), 1.2 * float(rows[0]["FX_mean"]))


class TheStandInChecksEveryRun(unittest.TestCase):
    CASES = [
        # (sweep file, the stand-in's refusal of run 1)
        ("UMEAN = 0 8\nDURATION = 5\n", "mean wind speed is zero or negative"),
        ("ICOH = 2\nDURATION = 5\n", "Illegal input for ICOH"),
        ("MODE = 99999999999\nDURATION = 5\n", "MODE: expected the host run mode"),
        ("NBODY = 2000\nDURATION = 5\n", "NBODY: must lie between 1 and 1000, found 2000"),
        ("DURATION = 1e30\n", "DURATION / DT asks for more than"),
    ]

    def test_values_the_stand_in_refuses_stop_the_sweep_before_any_run(self):
        for text, said in self.CASES:
            with self.subTest(sweep=text), tempfile.TemporaryDirectory() as tmp:
                sweep = fx.write(os.path.join(tmp, "sw.txt"), text)
                out = os.path.join(tmp, "sweep")
                done = subprocess.run([sys.executable, os.path.join(fx.TOOLS, "keldranor_sweep.py"),
                                       "-o", out, "--run", RUNNER, KAIMAL, sweep],
                                      capture_output=True, text=True, timeout=120)
                self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
                self.assertRegex(done.stderr, r"run 1 \(%s\): keldranor-run: .*%s"
                                 % (re.escape(os.path.join(out, "runs", "0001")), re.escape(said)))
                self.assertFalse(os.path.exists(os.path.join(out, "runs", "0001", "exit_status")))

class LoadCasesThroughTheStandIn(unittest.TestCase):
    def sweep(self, tmp, case, sweep_text):
        sweep = fx.write(os.path.join(tmp, "sw.txt"), sweep_text)
        out = os.path.join(tmp, "sweep")
        done = subprocess.run([sys.executable, os.path.join(fx.TOOLS, "keldranor_sweep.py"),
                               "-o", out, "-j", "2", "--run", RUNNER, case, sweep],
                              capture_output=True, text=True, timeout=600)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        return out, done.stdout

    def test_dlc_13_targets_the_extreme_turbulence_and_its_dels_match_loads_csv(self):
        with tempfile.TemporaryDirectory() as tmp:
            out, _ = self.sweep(tmp, KAIMAL, "DLC = 1.3\nIEC_CLASS = I\nTURB_CLASS = B\n"
                                "CUT_IN = 11\nCUT_OUT = 13\nSEEDS = 2\nDURATION = 120\n")
            with open(os.path.join(out, "sweep.csv"), newline="", encoding="utf-8") as f:
                rows = list(csv.DictReader(f))
            self.assertEqual(len(rows), 2)
            self.assertNotEqual(rows[0]["ISEED"], rows[1]["ISEED"])
            for r in rows:
                # The stand-in's target: TURB (0.75 UMEAN + 5.6) with TURB as the library
                # reads it, in single precision: 1e-6 of 3.1 m/s covers its rounding.
                self.assertAlmostEqual(float(r["wind_target_std"]), 3.1226, delta=5e-5)
                summary = readers.load_summary(os.path.join(out, r["folder"], "out",
                                                            "summary.json"))
                loads = readers.read_loads_csv(os.path.join(out, r["folder"], "out", "loads.csv"))
                keep = [i for i, rep in enumerate(loads["repeat"]) if rep == 0]
                duration = len(keep) * summary["dt"]
                for ch, unit in (("FX", "N"), ("MZ", "N m")):
                    series = [loads["%s [%s]" % (ch, unit)][i] for i in keep]
                    for m in (3, 4, 5, 10):
                        counted = fatigue.del_1hz(series, m, duration)
                        given = summary["loads"][ch].get("del_1hz", {}).get("m%d" % m)
                        # The stand-in's own count, where it gives one, and the sweep's column.
                        for value in ([given] if given is not None else []) + \
                                [float(r["%s_del_m%d" % (ch, m)])]:
                            self.assertAlmostEqual(value / counted, 1.0, delta=DEL_AGREEMENT)
            self.assertTrue(os.path.isfile(os.path.join(out, "extremes.csv")))
            # An ultimate-load case: bin rows, no lifetime row.
            with open(os.path.join(out, "fatigue.csv"), encoding="utf-8") as f:
                table = list(csv.DictReader(l for l in f if not l.startswith("#")))
            self.assertEqual([r["wind_speed"] for r in table], ["12.0"])
            self.assertFalse(os.path.exists(os.path.join(out, "fatigue.png")))
            self.assertTrue(os.path.isfile(os.path.join(out, "extremes.png")))

    def test_the_sweeps_woehler_exponents_are_counted_by_the_stand_in_itself(self):
        with tempfile.TemporaryDirectory() as tmp:
            out, _ = self.sweep(tmp, KAIMAL, "UMEAN = 8\nDURATION = 30\nWOEHLER = 4 7\n")
            with open(os.path.join(out, "sweep.csv"), newline="", encoding="utf-8") as f:
                row = next(csv.DictReader(f))
            summary = readers.load_summary(os.path.join(out, row["folder"], "out",
                                                        "summary.json"))
            # The run's own summary holds exactly the sweep's exponents, so they reached its
            # case file; the sweep's columns are the stand-in's numbers.
            self.assertEqual(sorted(summary["loads"]["FX"]["del_1hz"]), ["m4", "m7"])
            self.assertEqual(float(row["FX_del_m7"]), summary["loads"]["FX"]["del_1hz"]["m7"])

    def test_the_rotor_speed_scales_the_gyroscopic_moment_and_leaves_the_thrust(self):
        # M_gyro = I Omega x (the body's rotation rate): linear in the rotor speed; the
        # thrust of this load model does not depend on it.
        with tempfile.TemporaryDirectory() as tmp:
            out, _ = self.sweep(tmp, KAIMAL, "UMEAN = 8\nDURATION = 30\nRPM = 6 12\n")
            loads = []
            for run in ("runs/0001", "runs/0002"):
                loads.append(readers.read_loads_csv(os.path.join(out, run, "out", "loads.csv")))
            self.assertEqual(loads[0]["FX [N]"], loads[1]["FX [N]"])
            mz = [l["MZ [N m]"] for l in loads]
            self.assertGreater(max(abs(v) for v in mz[0]), 0)
            for slow, fast in zip(*mz):
                # Both single-precision products of the same factors but the rotor speed.
                self.assertAlmostEqual(fast, 2 * slow, delta=1e-6 * abs(fast) + 1e-3)

    def test_the_bundled_dlc_12_example_gives_its_tables_and_figures(self):
        with tempfile.TemporaryDirectory() as tmp:
            example = os.path.join(fx.SOURCE, "examples", "dlc12")
            with open(os.path.join(example, "dlc12.txt"), encoding="utf-8") as f:
                text = f.read()
            out, stdout = self.sweep(tmp, os.path.join(example, "case.txt"), text)
            self.assertIn("66 runs, 66 succeeded, 0 failed", stdout)
            for name in ("sweep.csv", "sweep_units.csv", "fatigue.csv", "extremes.csv",
                         "fatigue.png", "extremes.png", "curves.png", "loads.png"):
                self.assertTrue(os.path.isfile(os.path.join(out, name)), name)
            with open(os.path.join(out, "fatigue.csv"), encoding="utf-8") as f:
                rows = list(csv.DictReader(l for l in f if not l.startswith("#")))
            self.assertEqual([r["wind_speed"] for r in rows],
                             ["%.1f" % (4 + 2 * k) for k in range(11)] + ["lifetime"])
            # Eleven full-width bins tile 3 to 25 m/s: P(3 < V < 25) of the Rayleigh, V_ave
            # 10 m/s.
            inside = math.exp(-math.pi * 0.15 ** 2) - math.exp(-math.pi * 1.25 ** 2)
            self.assertAlmostEqual(float(rows[-1]["probability"]), inside, delta=1e-12)
            self.assertGreater(float(rows[-1]["FX_del_m4"]), float(rows[4]["FX_del_m4"]))
            # The bin rows, as written, recombine into the lifetime row.
            t_life = 20 * 365.25 * 86400
            for ch in ("FX", "MZ"):
                for m in (3, 4, 5, 10):
                    total = math.fsum(float(r["probability"]) * float(r["%s_del_m%d" % (ch, m)]) ** m
                                      for r in rows[:-1])
                    again = (t_life * total / 1e7) ** (1.0 / m)
                    self.assertAlmostEqual(float(rows[-1]["%s_del_m%d" % (ch, m)]) / again, 1,
                                           delta=1e-12)
                    self.assertAlmostEqual(math.fsum(float(r["damage_share_%s_m%d" % (ch, m)])
                                                     for r in rows[:-1]), 1, delta=1e-12)
            # The Markov matrices from the runs' cycles files bracket the lifetime damage:
            # ranges at their bins' lower edges give less, at their upper edges more.
            for ch in ("FX", "MZ"):
                with open(os.path.join(out, "markov_%s.csv" % ch), encoding="utf-8") as f:
                    matrix = list(csv.reader(l for l in f if not l.startswith("#")))[1:]
                for m in (3, 4, 10):
                    life = float(rows[-1]["%s_del_m%d" % (ch, m)]) ** m * 1e7
                    low = math.fsum(float(n) * float(r[0]) ** m for r in matrix for n in r[2:])
                    high = math.fsum(float(n) * float(r[1]) ** m for r in matrix for n in r[2:])
                    self.assertLessEqual(low, life)
                    # MZ cycles all span max - min: equal but for the sums' rounding.
                    self.assertLessEqual(life, high * (1 + 1e-12))


    def test_the_bundled_dlc_13_example_gives_characteristic_and_design_extremes(self):
        with tempfile.TemporaryDirectory() as tmp:
            example = os.path.join(fx.SOURCE, "examples", "dlc13")
            with open(os.path.join(example, "dlc13.txt"), encoding="utf-8") as f:
                text = f.read()
            out, stdout = self.sweep(tmp, os.path.join(example, "case.txt"), text)
            self.assertIn("66 runs, 66 succeeded, 0 failed", stdout)
            self.assertIn("no lifetime: extreme turbulence (DLC 1.3)", stdout)
            self.assertFalse(os.path.exists(os.path.join(out, "fatigue.png")))
            with open(os.path.join(out, "sweep.csv"), newline="", encoding="utf-8") as f:
                runs = list(csv.DictReader(f))
            with open(os.path.join(out, "extremes.csv"), encoding="utf-8") as f:
                rows = list(csv.DictReader(l for l in f if not l.startswith("#")))
            fx_rows = [r for r in rows if r["channel"] == "FX"]
            bins, top = fx_rows[:-1], fx_rows[-1]
            self.assertEqual(top["wind_speed"], "characteristic")
            self.assertEqual([float(r["wind_speed"]) for r in bins],
                             [4.0 + 2 * k for k in range(11)])
            for r in bins:
                # Six seeds: the characteristic extreme is the mean of their extremes.
                seeds = [x for x in runs if float(x["UMEAN"]) == float(r["wind_speed"])]
                self.assertEqual(len(seeds), 6)
                for kind in ("max", "min"):
                    mean = math.fsum(float(x["FX_" + kind]) for x in seeds) / 6
                    self.assertAlmostEqual(float(r["characteristic_" + kind]), mean,
                                           delta=1e-9 * abs(mean))
            governing = max(bins, key=lambda r: float(r["characteristic_max"]))
            self.assertEqual(float(top["governing_max_bin"]), float(governing["wind_speed"]))
            self.assertEqual(float(top["design_max"]),
                             1.35 * float(governing["characteristic_max"]))
            # The thrust's smallest characteristic minimum stays positive: no design minimum.
            self.assertGreater(min(float(r["characteristic_min"]) for r in bins), 0.0)
            self.assertEqual(top["design_min"], "")


class TwoDesignsCompared(unittest.TestCase):
    def sweep(self, tmp, name, sweep_text):
        out = os.path.join(tmp, name)
        done = subprocess.run([sys.executable, os.path.join(fx.TOOLS, "keldranor_sweep.py"),
                               "-o", out, "-j", "2", "--run", RUNNER, KAIMAL,
                               fx.write(os.path.join(tmp, name + ".txt"), sweep_text)],
                              capture_output=True, text=True, timeout=600)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        return out

    def compare(self, a, b, out):
        os.makedirs(out)
        return subprocess.run([sys.executable, os.path.join(fx.TOOLS, "keldranor_sweep.py"),
                               "--compare", a, b, "-o", out], capture_output=True, text=True,
                              timeout=120)

    def test_the_air_density_scales_the_thrust_loads_and_leaves_the_gyroscopic_moment(self):
        # T = 1/2 rho A Ct V^2 with the same wind: every thrust DEL and extreme scales with
        # rho (the kaimal case has 1.225); the gyroscopic moment does not depend on it.
        # Single-precision loads on both sides: the ratios hold to about 1e-7.
        with tempfile.TemporaryDirectory() as tmp:
            base = "IEC_CLASS = I\nUMEAN = 8 12\nISEED = 3 4\nDURATION = 60\n"
            a = self.sweep(tmp, "a", base)
            b = self.sweep(tmp, "b", base + "RHO = 1.3\n")
            done = self.compare(a, b, os.path.join(tmp, "ab"))
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            with open(os.path.join(tmp, "ab", "compare.csv"), encoding="utf-8") as f:
                rows = list(csv.DictReader(l for l in f if not l.startswith("#")))
            kinds = {(r["wind_speed"], r["quantity"]) for r in rows if r["channel"] == "FX"}
            for where in ("8.0", "12.0", "lifetime"):
                for m in (3, 4, 5, 10):
                    self.assertIn((where, "del_m%d" % m), kinds)
            for where in ("8.0", "12.0", "characteristic"):
                self.assertIn((where, "characteristic_max"), kinds)
            self.assertIn(("characteristic", "design_max"), kinds)
            expected = {"FX": 1.3 / 1.225, "MZ": 1.0}
            for r in (r for r in rows if r["channel"] in expected):
                if (r["channel"], r["quantity"]) == ("FX", "design_min"):
                    # The thrust stays positive: no design minimum on either side.
                    self.assertEqual((r["a"], r["b"], r["ratio"]), ("", "", ""))
                    continue
                self.assertAlmostEqual(float(r["ratio"]), expected[r["channel"]], delta=1e-6,
                                       msg=r)
                self.assertAlmostEqual(float(r["b"]) / float(r["a"]), float(r["ratio"]),
                                       delta=1e-15)
            with open(os.path.join(tmp, "ab", "compare.png"), "rb") as f:
                self.assertEqual(f.read(4), b"\x89PNG")
            # Other bins are refused, and nothing is written.
            c = self.sweep(tmp, "c", "IEC_CLASS = I\nUMEAN = 8 16\nISEED = 3\nDURATION = 30\n")
            done = self.compare(a, c, os.path.join(tmp, "ac"))
            self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
            self.assertIn("have other wind-speed bins (only in the first: 12 m/s; only in the "
                          "second: 16 m/s)", done.stderr)
            self.assertEqual(os.listdir(os.path.join(tmp, "ac")), [])


class CoupledSweepThroughTheStandIn(unittest.TestCase):
    def test_the_floating_example_runs_each_bin_in_its_own_sea_state(self):
        with tempfile.TemporaryDirectory() as tmp:
            example = os.path.join(tmp, "floating")
            shutil.copytree(os.path.join(fx.SOURCE, "examples", "floating"), example,
                            ignore=shutil.ignore_patterns("waves", "__pycache__"))
            subprocess.run([sys.executable, os.path.join(example, "make_waves.py"),
                            "--duration", "130"], check=True, capture_output=True, timeout=120)
            with open(os.path.join(example, "dlc12.txt"), encoding="utf-8") as f:
                text = f.read().replace("SEEDS      = 6", "SEEDS      = 1")
            sweep = fx.write(os.path.join(tmp, "sw.txt"), text + "DURATION = 120\n")
            out = os.path.join(tmp, "sweep")
            done = subprocess.run([sys.executable, os.path.join(fx.TOOLS, "keldranor_sweep.py"),
                                   "-o", out, "-j", "4", "--run", RUNNER,
                                   os.path.join(example, "case.txt"), sweep],
                                  capture_output=True, text=True, timeout=600)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            with open(os.path.join(out, "sweep.csv"), newline="", encoding="utf-8") as f:
                rows = list(csv.DictReader(f))
            self.assertEqual([r["result"] for r in rows], ["ok"] * 11)
            for r in rows:
                run = os.path.join(out, r["folder"])
                summary = readers.load_summary(os.path.join(run, "out", "summary.json"))
                # The run read its own copy of its bin's wave forces and platform file.
                self.assertEqual(os.path.realpath(summary["platform"]["wave_force"]),
                                 os.path.realpath(os.path.join(run, "wave_force.csv")))
                with open(os.path.join(run, "wave_force.csv"), "rb") as a, \
                        open(os.path.join(example, r["WAVE_FORCE"]), "rb") as b:
                    self.assertEqual(a.read(), b.read())
                with open(os.path.join(example, r["PLATFORM"]), encoding="ascii") as f:
                    initial = [l for l in f if l.startswith("INITIAL")][0].split("=")[1].split()
                columns, _ = readers.read_loads_out(os.path.join(run, "out", "loads.out"))
                # It starts at its bin's offset (single precision, the file's 3 decimals).
                self.assertAlmostEqual(columns["Surge"][0], float(initial[0]), delta=1e-5)
                self.assertAlmostEqual(columns["Pitch"][0], float(initial[4]), delta=1e-5)
                # sweep.csv carries the platform's motion statistics from the summary.
                self.assertEqual(float(r["platform_pitch_max"]),
                                 summary["platform"]["motion"]["pitch"]["max"])
            with open(os.path.join(out, "sweep_units.csv"), newline="", encoding="utf-8") as f:
                units = dict(zip(*list(csv.reader(f))))
            self.assertEqual((units["platform_surge_mean"], units["platform_yaw_std"]),
                             ("m", "deg"))
            # The gyroscopic moment follows the platform's own pitch rate, which the wind and
            # the sea of each bin set: its DEL differs from bin to bin.
            dels = [float(r["MZ_del_m4"]) for r in rows]
            self.assertEqual(len(set(dels)), len(dels))
            self.assertGreater(min(dels), 0.0)
            self.assertGreater(max(dels), 2.0 * min(dels))
            run = os.path.join(out, rows[4]["folder"], "out")
            done = subprocess.run([sys.executable, os.path.join(fx.TOOLS,
                                                                "plot_motion_spectrum.py"), run],
                                  capture_output=True, text=True, timeout=120)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertTrue(os.path.isfile(os.path.join(run, "motion_spectrum.png")))


if __name__ == "__main__":
    if not RUNNER or not os.access(RUNNER, os.X_OK):
        print("KELDRANOR_RUN does not name the built keldranor-run")
        sys.exit(1)
    if not standin_writes_summary():
        print("SKIPPED: %s writes no summary.json yet, so a sweep through it cannot be "
              "collected" % RUNNER)
        sys.exit(SKIPPED)
    unittest.main()
