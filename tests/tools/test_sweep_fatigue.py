"""The sweep's IEC settings and DLC templates, and its fatigue and extreme-load outputs."""

import csv
import json
import math
import os
import unittest

import sweep_fixtures as fx
from keldranor import fatigue, iec
from keldranor.collect import collect
from keldranor.common import SweepError
from keldranor.local import write_exit_status
from keldranor.folder import claim_sweep_dir
from keldranor.plan import plan_sweep, prepare_runs

# Sums of a few hundred doubles and decimal round trips: far above their rounding.
REL = 1e-12


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(line for line in f if not line.startswith("#")))


class Scratch(fx.Scratch):
    def plan(self, sweep_text, **case):
        case_path = fx.make_case(os.path.join(self.tmp, "case"), **case)
        return plan_sweep(case_path, fx.write(os.path.join(self.tmp, "sw.txt"), sweep_text))


class TemplatesAndTurbulence(Scratch):
    def test_dlc_12_runs_every_bin_and_seed_times_the_other_lists(self):
        plan = self.plan("DLC = 1.2\nIEC_CLASS = I\nTURB_CLASS = B\nCUT_IN = 3\nCUT_OUT = 9\n"
                         "SEEDS = 2\nPITCH = 2 4\nWOEHLER = 4 10\n")
        self.assertEqual(plan["keys"], ["UMEAN", "TURB", "ISEED", "PITCH"])
        got = [tuple(r["values"][k] for k in plan["keys"]) for r in plan["rows"]]
        # The case's wind file gives the base seed 20090915; bins 3-5, 5-7, 7-9 m/s.
        base = 20090915
        expected = [(u, "0.14", str(base + 1000 * i + j), p)
                    for i, u in enumerate(["4", "6", "8"]) for j in range(2) for p in ("2", "4")]
        self.assertEqual(got, expected)
        self.assertEqual(plan["fatigue"]["woehler"], ["4", "10"])
        self.assertEqual([plan["fatigue"][k] for k in ("availability", "safety_factor",
                                                        "markov_bins", "ultimate")],
                         [1.0, 1.35, 50, None])
        again = self.plan("UMEAN = 8 10\nIEC_CLASS = I\nAVAILABILITY = 0.97\nSAFETY_FACTOR = 1.1\n"
                          "MARKOV_BINS = 20\n")
        self.assertEqual([again["fatigue"][k] for k in ("availability", "safety_factor",
                                                         "markov_bins")], [0.97, 1.1, 20])
        self.assertEqual((plan["fatigue"]["v_ave"], plan["fatigue"]["cut_out"]), (10.0, 9.0))
        out = os.path.join(self.tmp, "sweep")
        claim_sweep_dir(out, False)
        prepare_runs(plan, out)
        with open(os.path.join(out, plan["rows"][-1]["folder"], "wind.inp")) as f:
            wind = f.read()
        self.assertIn("8    0.14    42.0", wind)
        self.assertIn("%d   remark after the values" % (base + 2001), wind)

    def test_the_extreme_turbulence_gives_each_wind_speed_its_turb(self):
        plan = self.plan("TURB_MODEL = ETM\nIEC_CLASS = I\nTURB_CLASS = B\nUMEAN = 12 20\n"
                         "ISEED = 5\n")
        self.assertEqual(plan["keys"], ["UMEAN", "TURB", "ISEED"])
        for row in plan["rows"]:
            u, turb = float(row["values"]["UMEAN"]), float(row["values"]["TURB"])
            self.assertAlmostEqual(turb * (0.75 * u + 5.6), iec.sigma("ETM", "I", "B", u),
                                   delta=1e-7)  # TURB is written with 8 digits
        self.assertEqual(plan["rows"][0]["values"]["TURB"], "0.21387397")
        # The case's own UMEAN (11.4) when the sweep does not vary it; the base seed as given.
        plan = self.plan("DLC = 1.3\nIEC_CLASS = II\nTURB_CLASS = A\nCUT_IN = 9\nCUT_OUT = 11\n"
                         "SEEDS = 1\nISEED = 7\n")
        self.assertEqual([r["values"]["ISEED"] for r in plan["rows"]], ["7"])
        plan = self.plan("TURB_MODEL = NTM\nTURB_CLASS = A+\nRHO = 1.2\n")
        self.assertEqual(plan["rows"][0]["values"]["TURB"], "0.18")

    def test_settings_that_do_not_fit_together_are_refused_by_line(self):
        d12 = "DLC = 1.2\nIEC_CLASS = I\nTURB_CLASS = B\nCUT_IN = 3\nCUT_OUT = 25\n"
        cases = [
            (d12 + "TURB = 0.1\n", "sw.txt:6: TURB: DLC 1.2 sets each run's TURB from its wind-speed "
             "bins; leave TURB out"),
            ("TURB_MODEL = NTM\nTURB_CLASS = B\nROWS = UMEAN TURB\n 8 0.1\n",
             "sw.txt:4: TURB: the turbulence model NTM sets each run's TURB from TURB_CLASS"),
            ("TURB_CLASS = B\nUMEAN = 8\n", "sw.txt:1: TURB_CLASS: a turbulence category needs a "
             "model: TURB_MODEL = NTM | ETM, or a DLC template"),
            ("TURB_MODEL = ETM\nTURB_CLASS = B\nUMEAN = 8\n", "sw.txt:1: TURB_MODEL: the extreme "
             "turbulence model needs IEC_CLASS"),
            ("TURB_MODEL = NTM\nUMEAN = 8\n", "sw.txt:1: TURB_MODEL: the turbulence model needs "
             "TURB_CLASS"),
            (d12.replace("CUT_IN = 3\n", ""), "sw.txt:1: DLC: DLC 1.2 needs CUT_IN"),
            (d12 + "UMEAN = 8 10\n", "sw.txt:6: UMEAN: DLC 1.2 sets each run's UMEAN"),
            (d12 + "ISEED = 1 2\n", "sw.txt:6: ISEED: with DLC, ISEED is the template's base seed"),
            (d12 + "TURB_MODEL = ETM\n", "sw.txt:6: TURB_MODEL: DLC 1.2 sets the turbulence model"),
            (d12.replace("CUT_OUT = 25", "CUT_OUT = 2"), "sw.txt:5: CUT_OUT: 2 m/s does not lie "
             "above CUT_IN 3 m/s"),
            (d12.replace("CUT_OUT = 25", "CUT_OUT = 24"), "sw.txt:1: DLC: BIN 2 m/s does not "
             "divide CUT_IN 3 to CUT_OUT 24 m/s into whole bins (10.5 bins)"),
            ("UMEAN = 8 10\nCUT_IN = 8\nCUT_OUT = 8\n", "sw.txt:3: CUT_OUT: 8 m/s does not lie "
             "above CUT_IN 8 m/s"),
            ("UMEAN = 8\nN_EQ = 1e-300\n", "sw.txt:2: N_EQ: expected at least 1 cycle"),
            ("UMEAN = 8\nLIFETIME = 1e308\n", "sw.txt:2: LIFETIME: expected a positive number "
             "of years, at most 1e6"),
            ("UMEAN = 8\nAVAILABILITY = 1.5\n", "sw.txt:2: AVAILABILITY: expected a share of the "
             "lifetime in production above 0, at most 1"),
            ("UMEAN = 8\nSAFETY_FACTOR = 0.9\n", "sw.txt:2: SAFETY_FACTOR: expected a partial "
             "safety factor for loads from 1 to 10"),
            ("UMEAN = 8\nMARKOV_BINS = 1\n", "sw.txt:2: MARKOV_BINS: expected a whole number of "
             "bins from 2 to 1000"),
            ("UMEAN = 8\nSEEDS = 4\n", "sw.txt:2: SEEDS: SEEDS shapes a DLC template"),
            ("UMEAN = 8 30\nCUT_OUT = 25\n", "sw.txt:2: CUT_OUT: the wind speeds 8 to 30 m/s reach "
             "beyond CUT_OUT 25 m/s"),
            ("RHO = 1.2\nCUT_IN = 12\n", "sw.txt:2: CUT_IN: the wind speeds 11.4 to 11.4 m/s "
             "reach beyond CUT_IN 12 m/s"),
            ("IEC_CLASS = IV\n", "sw.txt:1: IEC_CLASS: expected I | II | III, found \"IV\""),
            ("TURB_CLASS = A B\n", "sw.txt:1: TURB_CLASS: takes one value for the whole sweep, "
             "found 2 (A B)"),
            ("DLC = 1.4\n", "sw.txt:1: DLC: expected 1.2 | 1.3, found \"1.4\""),
            ("SEEDS = 0\n", "sw.txt:1: SEEDS: expected a whole number of seeds per bin from 1 to 1000"),
            ("WOEHLER = 4 -3\n", "sw.txt:1: WOEHLER: expected positive Woehler exponents"),
            ("WOEHLER = 4 4.0\n", "sw.txt:1: WOEHLER: the exponent 4.0 is listed twice"),
            ("LIFETIME = 0\n", "sw.txt:1: LIFETIME: expected a positive number (years)"),
            ("UMEAN = 8\nIEC_CLASS = I\nIEC_CLASS = II\n", "sw.txt:3: IEC_CLASS is already set at "
             "line 2"),
            ("ROWS = UMEAN IEC_CLASS\n 8 I\n", "sw.txt:1: IEC_CLASS is a setting of the whole sweep"),
            (d12.replace("CUT_IN = 3", "CUT_IN = 0.0"), "sw.txt:4: CUT_IN: expected a positive"),
        ]
        for sweep, message in cases:
            with self.subTest(sweep=sweep):
                with self.assertRaises(SweepError) as caught:
                    self.plan(sweep)
                self.assertIn(message, str(caught.exception))
        with self.assertRaisesRegex(SweepError, "sw.txt:1: DLC: the case's wind specification .* "
                                    "reads a series from file"):
            self.plan(d12, wind=fx.SERIES_WIND)
        with self.assertRaisesRegex(SweepError, "sw.txt:1: DLC: the base seed ISEED of .* is "
                                    "not a whole number"):
            self.plan(d12, wind=fx.GENERATED_WIND.replace("20090915", "2.5E7"))
        with self.assertRaisesRegex(SweepError, "sw.txt:1: DLC: the seeds of 11 bins from ISEED "
                                    "2147480000 reach"):
            self.plan(d12 + "ISEED = 2147480000\n")


def loads_csv(fx_series, mz_series, dt, repeat_at=None):
    lines = ["time [s],repeat,FX [N],FY [N],FZ [N],MX [N m],MY [N m],MZ [N m],IERR"]
    for k, (a, b) in enumerate(zip(fx_series, mz_series)):
        lines.append("%r,0,%r,0,0,0,0,%r,0" % (k * dt, a, b))
        if k == repeat_at:
            lines.append("%r,1,%r,0,0,0,0,0,0" % (k * dt, 10 * a))
    return "\n".join(lines) + "\n"


class FatigueOutputs(Scratch):
    """fatigue.csv, extremes.csv and the DEL columns from run folders written by hand."""

    def make_sweep(self):
        # Two bins, 8 and 12 m/s, two seeds each; run 4 failed. Runs 1 and 3 give their
        # DELs in the summary (the m = 4 one deliberately off, to see which is used), runs
        # 2 and 3 have loads.csv to count from.
        plan = {"keys": ["UMEAN", "ISEED"], "rows": [
            {"run": n, "folder": "runs/%04d" % n, "values": {"UMEAN": u, "ISEED": s}}
            for n, (u, s) in enumerate((("8", "1"), ("8", "2"), ("12", "1001"), ("12", "1002")), 1)],
            "fatigue": {"v_ave": 10.0, "iec_class": "I", "cut_in": 7.0, "cut_out": 13.0,
                        "woehler": ["4", "10"], "lifetime": 20.0, "n_eq": 1e7}}
        runs = os.path.join(self.tmp, "runs")
        self.series = {2: [0.0, 300.0, -100.0, 500.0, 0.0, 200.0], 3: [1.0, 4.0, 2.0, 8.0]}
        for n, series in self.series.items():
            mz = [-v for v in series]
            fx.write(os.path.join(runs, "%04d/out/loads.csv" % n),
                     loads_csv(series, mz, 0.5, repeat_at=1))
        given = {"FX": {"mean": 1.0, "std": 0.5, "min": -3.0, "max": 9.0, "time_of_max": 7.5,
                        "time_of_min": 1.0, "del_1hz": {"m4": 100.0, "m10": 150.0}}}
        for n, u, seed in ((1, 8.0, 1), (2, 8.0, 2), (3, 12.0, 1001)):
            s = json.loads(fx.summary(u, seed, 1.0))
            s["dt"] = 0.5
            if n in (1, 3):
                s["loads"]["FX"] = dict(given["FX"])
            if n in self.series:
                st = s["loads"]
                st["FX"].update(min=min(self.series[n]), max=max(self.series[n]))
                st["MZ"].update(min=-max(self.series[n]), max=-min(self.series[n]))
            fx.write(os.path.join(runs, "%04d/out/summary.json" % n), json.dumps(s))
            write_exit_status(os.path.join(runs, "%04d" % n), 0)
        os.makedirs(os.path.join(runs, "0004"), exist_ok=True)
        write_exit_status(os.path.join(runs, "0004"), 1)
        return plan

    def test_dels_come_from_the_summary_or_are_counted_from_loads_csv(self):
        plan = self.make_sweep()
        results = collect(plan, self.tmp)
        rows = read_csv(os.path.join(self.tmp, "sweep.csv"))
        # Run 1: the summary's. Run 2: counted over 6 calls (the repeat left out), T = 3 s.
        self.assertEqual((rows[0]["FX_del_m4"], rows[0]["FX_del_m10"]), ("100.0", "150.0"))
        self.assertAlmostEqual(float(rows[1]["FX_del_m4"]),
                               fatigue.del_1hz(self.series[2], 4, 3.0), delta=REL * 1e3)
        self.assertAlmostEqual(float(rows[1]["MZ_del_m10"]),
                               fatigue.del_1hz(self.series[2], 10, 3.0), delta=REL * 1e3)
        self.assertEqual(rows[3]["FX_del_m4"], "")
        # Run 1 has no loads.csv for the channels its summary gives no DELs of.
        counting = [n for n in results[0]["notes"] if n.startswith("run ")]
        self.assertEqual(len(counting), 1)
        self.assertRegex(counting[0], r"^run 1: no DELs counted: .*loads.csv")
        with open(os.path.join(self.tmp, "sweep_units.csv"), encoding="utf-8") as f:
            units = list(csv.reader(f))
        self.assertEqual(units[0], list(rows[0].keys()))
        unit = dict(zip(*units))
        self.assertEqual((unit["UMEAN"], unit["wind_target_std"], unit["FX_del_m4"],
                          unit["MZ_max"]), ("m/s", "m/s", "N", "N m"))

    def test_fatigue_csv_holds_the_bins_and_the_lifetime_by_hand(self):
        collect(self.make_sweep(), self.tmp)
        with open(os.path.join(self.tmp, "fatigue.csv"), encoding="utf-8") as f:
            header = [l for l in f if l.startswith("#")]
        self.assertTrue(any("DEL_life = (A T_life sum_b p_b D_b / N_eq)^(1/m)" in l
                            for l in header))
        rows = read_csv(os.path.join(self.tmp, "fatigue.csv"))
        self.assertEqual([r["wind_speed"] for r in rows], ["8.0", "12.0", "lifetime"])
        self.assertEqual([r["seeds"] for r in rows], ["2", "1", "3"])
        d2 = fatigue.del_1hz(self.series[2], 4, 3.0)
        # The bin's DEL: the damage-equivalent mean of its seeds' DELs.
        self.assertAlmostEqual(float(rows[0]["FX_del_m4"]), ((100.0 ** 4 + d2 ** 4) / 2) ** 0.25,
                               delta=REL * 1e3)
        # Bins 8 and 12, cut-in 7, cut-out 13, V_ave 10: edges 7, 10, 13.
        p8 = math.exp(-math.pi * 0.35 ** 2) - math.exp(-math.pi * 0.25)
        p12 = math.exp(-math.pi * 0.25) - math.exp(-math.pi * 0.65 ** 2)
        self.assertAlmostEqual(float(rows[0]["probability"]), p8, delta=REL)
        life = (631152000.0 * (p8 * (100.0 ** 4 + d2 ** 4) / 2 + p12 * 100.0 ** 4) / 1e7) ** 0.25
        self.assertAlmostEqual(float(rows[2]["FX_del_m4"]) / life, 1.0, delta=REL)
        # MZ: run 1's summary has no MZ DELs and no loads.csv: its bin has one seed.
        self.assertEqual(rows[0]["MZ_del_m4"], repr(fatigue.del_1hz(self.series[2], 4, 3.0)))

    def test_extremes_csv_names_the_run_and_time_of_each_extreme(self):
        collect(self.make_sweep(), self.tmp)
        rows = {(r["wind_speed"], r["channel"]): r
                for r in read_csv(os.path.join(self.tmp, "extremes.csv"))}
        fx8 = rows[("8.0", "FX")]
        # Run 1 (summary: max 9 at 7.5 s) against run 2 (loads.csv: max 500 at 1.5 s).
        self.assertEqual((fx8["seeds"], fx8["max"], fx8["max_folder"], fx8["max_time"]),
                         ("2", "500.0", "runs/0002", "1.5"))
        self.assertEqual((fx8["min"], fx8["min_folder"], fx8["min_time"]),
                         ("-100.0", "runs/0002", "1.0"))
        self.assertEqual(float(fx8["mean_max"]), (9.0 + 500.0) / 2)
        self.assertEqual(rows[("12.0", "FX")]["max_folder"], "runs/0003")

    def test_a_run_without_loads_csv_is_named_and_the_others_collected(self):
        plan = self.make_sweep()
        os.remove(os.path.join(self.tmp, "runs/0002/out/loads.csv"))
        results = collect(plan, self.tmp)
        counting = [n for n in results[0]["notes"] if n.startswith("run ")]
        self.assertEqual(len(counting), 2)
        self.assertRegex(counting[1], r"^run 2: no DELs counted: .*loads.csv: No such file")
        rows = read_csv(os.path.join(self.tmp, "fatigue.csv"))
        self.assertEqual(rows[0]["FX_del_m4"], "100.0")

    def test_no_lifetime_row_where_none_is_finite_or_meant(self):
        # Extreme turbulence is an ultimate-load case; one bin without cut-in and cut-out
        # has no share of the time. Neither gives a lifetime row, and the console says why.
        ultimate = self.plan("DLC = 1.3\nIEC_CLASS = I\nTURB_CLASS = B\nCUT_IN = 7\n"
                             "CUT_OUT = 13\nBIN = 6\nSEEDS = 1\n")["fatigue"]["ultimate"]
        self.assertIn("DLC 1.3", ultimate)
        for change, why in (({"ultimate": ultimate}, "no lifetime: extreme turbulence (DLC 1.3) "
                             "is an ultimate-load case"),
                            ({"cut_in": None, "cut_out": None, "only": "8"},
                             "no lifetime: one wind-speed bin (8 m/s) without CUT_IN and CUT_OUT")):
            with self.subTest(why=why):
                plan = self.make_sweep()
                only = change.pop("only", None)
                plan["fatigue"].update(change)
                if only:
                    plan["rows"] = [r for r in plan["rows"] if r["values"]["UMEAN"] == only]
                results = collect(plan, self.tmp)
                rows = read_csv(os.path.join(self.tmp, "fatigue.csv"))
                self.assertNotIn("lifetime", [r["wind_speed"] for r in rows])
                self.assertEqual({r["probability"] for r in rows}, {""})
                with open(os.path.join(self.tmp, "fatigue.csv"), encoding="utf-8") as f:
                    self.assertIn(why, f.read())
                self.assertTrue(any(why in n for n in results[0]["notes"]), results[0]["notes"])

    def test_pandas_reads_the_tables_as_they_are(self):
        try:
            import pandas
        except ImportError:
            self.skipTest("pandas is not installed")
        collect(self.make_sweep(), self.tmp)
        sweep = pandas.read_csv(os.path.join(self.tmp, "sweep.csv"))
        self.assertEqual(float(sweep["FX_del_m4"][0]), 100.0)
        table = pandas.read_csv(os.path.join(self.tmp, "fatigue.csv"), comment="#")
        self.assertEqual(list(table["wind_speed"]), ["8.0", "12.0", "lifetime"])


if __name__ == "__main__":
    unittest.main()
