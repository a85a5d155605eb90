"""The sweep's run folders, its runs (local and as a job array), the collector and failures."""

import csv
import importlib
import json
import os
import re
import subprocess
import sys
import unittest

import sweep_fixtures as fx
from keldranor.collect import collect, failure_reason
from keldranor.common import PLAN_FILE, SweepError
from keldranor.local import write_exit_status
from keldranor.folder import claim_sweep_dir
from keldranor.plan import plan_sweep, prepare_runs

SWEEP_TOOL = os.path.join(fx.TOOLS, "keldranor_sweep.py")


def run_tool(args, env=None):
    return subprocess.run([sys.executable, SWEEP_TOOL] + args, capture_output=True, text=True,
                          env=env, timeout=120)


def text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


Scratch = fx.Scratch


class Launcher(Scratch):
    def test_the_launcher_runs_the_python_that_keldranor_python_names(self):
        # A stand-in interpreter that notes it was chosen, then hands over to this one.
        mark = os.path.join(self.tmp, "chosen")
        python = fx.write(os.path.join(self.tmp, "python"),
                          "#!/bin/sh\necho \"$@\" > '%s'\nexec '%s' \"$@\"\n"
                          % (mark, sys.executable))
        os.chmod(python, 0o755)
        env = dict(os.environ, KELDRANOR_PYTHON=python)
        done = subprocess.run([os.path.join(fx.TOOLS, "keldranor-sweep"), "--help"],
                              capture_output=True, text=True, env=env, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("--resume", done.stdout)
        self.assertIn("keldranor_sweep.py --help", text(mark))


class FigureProcess(Scratch):
    def test_only_a_sweep_whose_runs_stay_here_keeps_a_figure_process_while_they_go(self):
        # A Slurm sweep may wait for hours: no figure process and workers held that long.
        from argparse import Namespace
        from keldranor.cli import runs_on_slurm
        folders = {}
        for name, options in (("local", {"slurm": False}), ("slurm", {"slurm": True}),
                              ("old", None)):
            folders[name] = os.path.join(self.tmp, name)
            os.makedirs(folders[name])
            plan = {"rows": []} if options is None else {"rows": [], "options": options}
            fx.write(os.path.join(folders[name], PLAN_FILE), json.dumps(plan))
        cases = [  # (--slurm, --resume FOLDER, runs on Slurm)
            (True, None, True), (False, None, False), (False, "slurm", True),
            (False, "local", False), (False, "old", False), (False, "missing", False),
        ]
        for slurm, resume, expected in cases:
            with self.subTest(slurm=slurm, resume=resume):
                folder = folders.get(resume, os.path.join(self.tmp, "missing")) if resume else None
                self.assertEqual(runs_on_slurm(Namespace(slurm=slurm, resume=folder)), expected)


class RunFolders(Scratch):
    def prepare(self, sweep_text, **case):
        case_path = fx.make_case(os.path.join(self.tmp, "case"), **case)
        sweep_path = fx.write(os.path.join(self.tmp, "sw.txt"), sweep_text)
        plan = plan_sweep(case_path, sweep_path)
        out = os.path.join(self.tmp, "sweep")
        claim_sweep_dir(out, False)
        prepare_runs(plan, out)
        return plan, out

    def test_each_run_has_its_own_files_with_only_the_swept_values_changed(self):
        plan, out = self.prepare("UMEAN = 8 16.5\nISEED = 7\nRHO = 1.1\nPITCH = 2.5\n")
        self.assertEqual([r["folder"] for r in plan["rows"]], ["runs/0001", "runs/0002"])
        wind = text(os.path.join(out, "runs/0002/wind.inp"))
        # The read of line 4 runs over an empty line and on to the next line; the remark
        # after the seed and the notes below the read lines stay as written.
        expected = fx.GENERATED_WIND.replace("11.4    0.14    42.0", "16.5    0.14    42.0", 1) \
            .replace("20090915", "7")
        self.assertEqual(wind, expected)
        case = text(os.path.join(out, "runs/0002/case.txt")).splitlines()
        self.assertIn("WIND     = wind.inp   # wind specification file", case)
        self.assertIn("TURBINE  = turbine.inp", case)
        self.assertIn("RHO      = 1.1   # kg/m3", case)
        self.assertIn("PITCH    = 2.5 30   # amplitude deg, period s", case)
        self.assertIn("RESULT   = sweep.res", case)
        self.assertEqual(text(os.path.join(out, "runs/0001/turbine.inp")),
                         "turbine input copied as it stands\n")
        self.assertTrue(os.path.isdir(os.path.join(out, "runs/0001/out")))
        with open(os.path.join(out, PLAN_FILE)) as f:
            self.assertEqual(json.load(f)["rows"][1]["values"],
                             {"UMEAN": "16.5", "ISEED": "7", "RHO": "1.1", "PITCH": "2.5"})

    def test_a_key_missing_from_the_case_file_is_added(self):
        _, out = self.prepare("HEAVE = '1.5 20'\n")
        case = text(os.path.join(out, "runs/0001/case.txt"))
        self.assertTrue(case.endswith("# Set by the sweep\nHEAVE    = 1.5 20\n"), case)

    def test_values_that_the_case_cannot_take_are_refused_before_anything_is_written(self):
        cases = [
            ("UMEAN = 8\n", {"wind": fx.SERIES_WIND},
             "sw.txt:1: UMEAN: the case's wind specification %s reads a series from file "
             "(IWTYP 3); only a generated series (IWTYP -1) has UMEAN"
             % os.path.join(self.tmp, "c", "wind/gen.inp")),
            ("SURGE = 2\n", {}, "sw.txt:1: SURGE: one value sets the amplitude and keeps the "
             "period of the case file, which gives none"),
            ("PITCH = '2 30'\n", {"case": fx.CASE.replace("PITCH    = 4.0   30", "MOTION = m.csv")},
             "sw.txt:1: PITCH: the case replays its body motion from m.csv (MOTION)"),
            ("UMEAN = 9\n", {"case": fx.CASE.replace("sweep.res", "../all.res")},
             "case.txt:4: RESULT: ../all.res lies outside the run's output folder, so every "
             "run would write the same file"),
            ("UMEAN = 9\n", {"case": fx.CASE.replace("sweep.res", "/data/all.res")},
             "case.txt:4: RESULT: /data/all.res lies outside"),
        ]
        for sweep, case, message in cases:
            with self.subTest(sweep=sweep):
                case_path = fx.make_case(os.path.join(self.tmp, "c"), **case)
                sweep_path = fx.write(os.path.join(self.tmp, "sw.txt"), sweep)
                with self.assertRaises(SweepError) as caught:
                    plan_sweep(case_path, sweep_path)
                self.assertIn(message, str(caught.exception))

    def test_a_sweep_folder_is_never_shared_or_cleared_unasked(self):
        other = os.path.join(self.tmp, "other")
        fx.write(os.path.join(other, "thesis.tex"), "keep me")
        with self.assertRaisesRegex(SweepError, "not empty and holds no sweep"):
            claim_sweep_dir(other, True)
        self.assertTrue(os.path.exists(os.path.join(other, "thesis.tex")))
        plan, out = self.prepare("UMEAN = 8\n")
        with self.assertRaisesRegex(SweepError, "holds an earlier sweep"):
            claim_sweep_dir(out, False)
        claim_sweep_dir(out, True)
        self.assertEqual(os.listdir(out), [])


class Collector(Scratch):
    """sweep.csv from summary.json files written by hand, as the stand-in writes them."""

    def test_one_row_per_run_with_the_summary_values_and_failures(self):
        plan = {"keys": ["UMEAN", "ISEED"], "rows": [
            {"run": 1, "folder": "runs/0001", "values": {"UMEAN": "8", "ISEED": "1"}},
            {"run": 2, "folder": "runs/0002", "values": {"UMEAN": "8", "ISEED": "2"}},
            {"run": 3, "folder": "runs/0003", "values": {"UMEAN": "12", "ISEED": "1"}},
            {"run": 4, "folder": "runs/0004", "values": {"UMEAN": "12", "ISEED": "2"}},
            {"run": 5, "folder": "runs/0005", "values": {"UMEAN": "16", "ISEED": "1"}}]}
        out = self.tmp
        runs = os.path.join(out, "runs")
        fx.write(os.path.join(runs, "0001/out/summary.json"),
                 fx.summary(8.0, 1, 401000.0, bands=[(0.0017, 0.1, 1.02), (0.1, 1.0, 0.97)],
                            warnings=["DURATION past the series", "second"],
                            trace={"controller_wind": {"mean": 8.3, "max": 12.3}}))
        fx.write(os.path.join(runs, "0002/out/summary.json"),
                 fx.summary(8.0, 2, 402000.0, bands=[(0.1, 1.0, 0.99), (1.0, 2.0, 1.05)]))
        fx.write(os.path.join(runs, "0003/out/summary.json"), "{\"version\": ")  # cut short
        fx.write(os.path.join(runs, "0004/stderr.txt"),
                 "KELDRANOR: cannot read rotor line from file \"turbine.inp\", line 6\n")
        fx.write(os.path.join(runs, "0005/stdout.txt"), "")
        for n, status in ((1, 0), (2, 0), (3, 0), (4, 2)):
            write_exit_status(os.path.join(runs, "%04d" % n), status)

        results = collect(plan, out)
        rows = read_csv(os.path.join(out, "sweep.csv"))
        self.assertEqual([r["run"] for r in rows], ["1", "2", "3", "4", "5"])
        self.assertEqual([r["result"] for r in rows], ["ok", "ok", "failed", "failed", "failed"])
        self.assertEqual([r["failed"] for r in results], [False, False, True, True, True])
        first = rows[0]
        self.assertEqual((first["UMEAN"], first["ISEED"], first["folder"]), ("8", "1", "runs/0001"))
        self.assertEqual(float(first["FX_mean"]), 401000.0)
        self.assertEqual(float(first["MZ_max"]), 12.0)
        self.assertEqual(float(first["wind_realised_mean"]), 8.25)
        self.assertEqual(first["wind_seed"], "1")
        self.assertEqual(first["warnings"], "DURATION past the series; second")
        self.assertEqual(first["controller_wind_outside_thrust_table"], "0.02")
        # The union of the frequency bands, empty where a run has no such band.
        self.assertEqual((first["ratio_0.0017-0.1Hz"], first["ratio_0.1-1Hz"], first["ratio_1-2Hz"]),
                         ("1.02", "0.97", ""))
        self.assertEqual(rows[1]["ratio_1-2Hz"], "1.05")
        # Trace statistics, when a summary has them, keep channel and statistic apart.
        self.assertEqual((first["trace_controller_wind_mean"], first["trace_controller_wind_max"],
                          rows[1]["trace_controller_wind_mean"]), ("8.3", "12.3", ""))
        self.assertRegex(rows[2]["reason"], r"^exit status 0 but summary.json cannot be read")
        self.assertEqual(rows[3]["reason"],
                         "exit status 2 (the library ended the process: an input line it could "
                         "not read, or invalid notch filter parameters): KELDRANOR: cannot read "
                         "rotor line from file \"turbine.inp\", line 6")
        self.assertEqual(rows[3]["exit_status"], "2")
        self.assertRegex(rows[4]["reason"], r"^the run left no exit status")
        self.assertEqual(rows[4]["exit_status"], "")


    def test_a_refusal_by_the_library_is_quoted_from_the_console_and_the_result_file(self):
        folder = os.path.join(self.tmp, "runs", "0001")
        fx.write(os.path.join(folder, "case.txt"), "WIND = wind.inp\nRESULT  = r.res  # echo\n")
        fx.write(os.path.join(folder, "out", "r.res"),
                 "\n\n  Kaimal spectrum specification :\n  UMEAN ......:     11.40\n\n\n"
                 "  ERROR:\n  Number of timesteps in time series for wind ..:   144001\n"
                 "  Maximum allowed number .......................:   130000\n")
        fx.write(os.path.join(folder, "stdout.txt"), " Read/generate wind time series.\n")
        fx.write(os.path.join(folder, "stderr.txt"),
                 "keldranor-run: the library reported failure (IERR = -10) on its first call,\n"
                 "  its messages above say why\n")
        self.assertEqual(
            failure_reason(folder, 1),
            "exit status 1 (the library returned IERR = -10 or a load that is not a finite "
            "number): keldranor-run: the library reported failure (IERR = -10) on its first "
            "call, its messages above say why; result file: ERROR: Number of timesteps in time "
            "series for wind ..: 144001 Maximum allowed number .......................: 130000")
        fx.write(os.path.join(folder, "stdout.txt"), " ERROR in file opening. IOSTAT = 2\n")
        self.assertIn("; console: ERROR in file opening. IOSTAT = 2; result file: ERROR:",
                      failure_reason(folder, 1))

    def test_a_coupled_run_that_left_its_model_says_why(self):
        folder = os.path.join(self.tmp, "runs", "0002")
        fx.write(os.path.join(folder, "case.txt"), "WIND = wind.inp\nRESULT = r.res\n")
        fx.write(os.path.join(folder, "stderr.txt"),
                 "keldranor-run: the run stops: the platform's pitch reached 30.02 degrees at "
                 "t = 17.300 s, beyond the 30 degrees of the linear model\n")
        self.assertEqual(
            failure_reason(folder, 5),
            "exit status 5 (the coupled platform left its linear model: a state that is not "
            "finite, or an angle of 30 degrees): keldranor-run: the run stops: the platform's "
            "pitch reached 30.02 degrees at t = 17.300 s, beyond the 30 degrees of the linear "
            "model")


class Runs(Scratch):
    """Whole sweeps through a fake stand-in that derives its summary from its run's files."""

    def setUp(self):
        super().setUp()
        self.case = fx.make_case(os.path.join(self.tmp, "case"))
        self.fake = fx.make_fake_run(self.tmp)
        self.out = os.path.join(self.tmp, "sweep")

    def sweep(self, text, *extra, env=None):
        path = fx.write(os.path.join(self.tmp, "sw.txt"), text)
        return run_tool(["-o", self.out, "--run", self.fake, *extra, self.case, path], env=env)

    def check_rows(self, rows, expected):
        """Each row's summary came from its own run: thrust mean RHO x UMEAN^2, its seed."""
        got = [(r["RHO"], r["UMEAN"], r["ISEED"], r["result"]) for r in rows]
        self.assertEqual(got, [(rho, u, s, res) for rho, u, s, res in expected])
        for r in rows:
            if r["result"] == "ok":
                self.assertAlmostEqual(float(r["FX_mean"]),
                                       float(r["RHO"]) * float(r["UMEAN"]) ** 2)
                self.assertEqual(r["wind_seed"], r["ISEED"])

    def test_a_failed_run_is_named_and_the_others_go_on(self):
        done = self.sweep("RHO = 1.2 0.5\nUMEAN = 8 12\nISEED = 1 999\n", "-j", "3")
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        rows = read_csv(os.path.join(self.out, "sweep.csv"))
        self.check_rows(rows, [
            ("1.2", "8", "1", "ok"), ("1.2", "8", "999", "failed"),
            ("1.2", "12", "1", "ok"), ("1.2", "12", "999", "failed"),
            ("0.5", "8", "1", "failed"), ("0.5", "8", "999", "failed"),
            ("0.5", "12", "1", "failed"), ("0.5", "12", "999", "failed")])
        folder = os.path.join(self.out, "runs", "0005")
        self.assertIn("  failed: run 5 in %s: exit status 3 (the command line or the case file is "
                      "wrong): keldranor-run: %s:7: RHO: too thin for the test"
                      % (folder, os.path.join(folder, "case.txt")), done.stdout)
        self.assertIn("failed: run 2 in %s: stopped by signal 9"
                      % os.path.join(self.out, "runs", "0002"), done.stdout)
        self.assertIn("8 runs, 2 succeeded, 6 failed", done.stdout)
        # The progress line counts them as they end.
        self.assertIn("8 of 8 runs done, 6 failed", done.stderr)

    def test_a_run_that_ends_well_but_writes_no_summary_fails(self):
        done = self.sweep("ISEED = 5 666\nRHO = 1.2\nUMEAN = 9\n")
        self.assertEqual(done.returncode, 1)
        self.assertIn("failed: run 2 in %s: exit status 0 but no summary.json in out/"
                      % os.path.join(self.out, "runs", "0002"), done.stdout)

    def test_all_runs_good_gives_status_0_and_the_loads_figure(self):
        done = self.sweep("ROWS = UMEAN ISEED\n 8 1\n 12 2\nRHO = 1.2\n")
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.check_rows(read_csv(os.path.join(self.out, "sweep.csv")),
                        [("1.2", "8", "1", "ok"), ("1.2", "12", "2", "ok")])
        try:
            importlib.import_module("matplotlib")
        except ImportError:
            return
        with open(os.path.join(self.out, "loads.png"), "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")

    def test_a_bad_sweep_file_runs_nothing(self):
        done = self.sweep("UMEAN = 8\nRHO = thin\n")
        self.assertEqual(done.returncode, 2)
        self.assertIn("sw.txt:2: RHO: expected a number, found \"thin\"", done.stderr)
        self.assertFalse(os.path.exists(self.out))

    def test_a_run_the_stand_in_check_refuses_stops_the_sweep_before_any_run(self):
        done = self.sweep("ISEED = 1 777\nRHO = 1.2\nUMEAN = 9\n")
        self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
        folder = os.path.join(self.out, "runs", "0002")
        self.assertIn("keldranor-run --check refuses 1 of 2 runs; nothing was run", done.stderr)
        self.assertIn("run 2 (%s): keldranor-run: %s: the library refuses the inputs; it says: "
                      "ERROR: seed 777 is unlucky" % (folder, os.path.join(folder, "case.txt")),
                      done.stderr)
        for n in (1, 2):
            self.assertFalse(os.path.exists(os.path.join(self.out, "runs", "%04d" % n, "pid")))

    def test_slurm_task_i_runs_row_i_and_the_results_are_collected(self):
        bin_dir = fx.make_fake_slurm(os.path.join(self.tmp, "bin"))
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"])
        done = self.sweep("UMEAN = 8 12 16\nISEED = 1 2\nRHO = 1.2 0.5\n", "--slurm",
                          "--sbatch", "--partition=short --time=5", "--array-limit", "5", env=env)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        rows = read_csv(os.path.join(self.out, "sweep.csv"))
        expected = [("1.2" if i % 2 == 0 else "0.5", u, s, "ok" if i % 2 == 0 else "failed")
                    for u in ("8", "12", "16") for s in ("1", "2") for i in range(2)]
        self.check_rows(rows, expected)
        # 12 rows in arrays of at most 5: three scripts, each with the options given.
        args = text(os.path.join(bin_dir, "sbatch.args")).splitlines()
        self.assertEqual(len(args), 3)
        for n, line in enumerate(args, 1):
            self.assertEqual(line, "--parsable --partition=short --time=5 %s"
                             % os.path.join(self.out, "slurm", "sweep-%d.sbatch" % n))
        script = text(os.path.join(self.out, "slurm", "sweep-3.sbatch"))
        self.assertIn("#SBATCH --array=1-2\n", script)
        self.assertIn("#SBATCH --output=%s/slurm/task-%%A_%%a.log" % self.out, script)
        # Every path the tasks use is under the sweep folder, but the stand-in itself.
        paths = re.findall(r"(?:^|[\s'\"=])(/[^\s'\"]+)", script.replace("#!/bin/bash", ""))
        self.assertTrue(paths)
        for path in paths:
            self.assertTrue(path == self.out or path.startswith(self.out + "/") or path == self.fake
                            or path == "/dev/null", path)

    def test_collect_reads_a_sweep_that_has_run(self):
        self.assertEqual(self.sweep("UMEAN = 8 9\n", "--prepare").returncode, 0)
        self.assertFalse(os.path.exists(os.path.join(self.out, "sweep.csv")))
        done = run_tool(["--collect", self.out])
        self.assertEqual(done.returncode, 1)
        self.assertIn("2 runs, 0 succeeded, 2 failed", done.stdout)
        self.assertEqual(len(read_csv(os.path.join(self.out, "sweep.csv"))), 2)


if __name__ == "__main__":
    unittest.main()
