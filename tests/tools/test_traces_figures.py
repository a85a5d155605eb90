"""What a sweep does with its runs' traces (--traces), the compressed-trace reader, and the
figures of a run and of a sweep for normal, all-zero and failed inputs."""

import gzip
import json
import math
import os
import signal
import subprocess
import sys
import time
import unittest

import sweep_fixtures as fx
from keldranor import sweepfigures, readers, tracefigures

SWEEP_TOOL = os.path.join(fx.TOOLS, "keldranor_sweep.py")

try:
    import matplotlib
    HAVE_MATPLOTLIB = bool(matplotlib.__version__)
except ImportError:
    HAVE_MATPLOTLIB = False

# The displacement integrated from the body velocity by the trapezoid rule at 0.1 s steps:
# its error for a 2 m surge over 100 s is A (w h)^2 / 12 ~ 1e-5 m.
INTEGRATION_TOLERANCE = 1e-4
# Angles from TRANSF, written with 5 decimals in the trace.
ANGLE_TOLERANCE = 1e-3


def run_tool(args, env=None):
    return subprocess.run([sys.executable, SWEEP_TOOL] + args, capture_output=True, text=True,
                          env=env, timeout=120)


Scratch = fx.Scratch


class TracesOfTheRuns(Scratch):
    """--traces through the fake stand-in: seed 666 ends with status 0 and no summary (a failed
    run that has written its fort.98)."""

    def setUp(self):
        super().setUp()
        self.case = fx.make_case(os.path.join(self.tmp, "case"))
        self.fake = fx.make_fake_run(self.tmp)
        self.out = os.path.join(self.tmp, "sweep")
        self.sweep_file = fx.write(os.path.join(self.tmp, "sw.txt"),
                                   "ISEED = 5 666\nUMEAN = 9\n")

    def sweep(self, *extra, env=None):
        return run_tool(["-o", self.out, "--run", self.fake, *extra, self.case,
                         self.sweep_file], env=env)

    def outputs(self, run):
        return sorted(os.listdir(os.path.join(self.out, "runs", "%04d" % run, "out")))

    def test_each_mode_keeps_compresses_or_drops_only_the_traces_of_runs_that_succeeded(self):
        for mode, kept in (("keep", ["fort.98", "summary.json"]),
                           ("gzip", ["fort.98.gz", "summary.json"]),
                           ("drop", ["summary.json"])):
            with self.subTest(mode=mode):
                done = self.sweep("--traces", mode, "--replace")
                self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
                self.assertEqual(self.outputs(1), kept)
                self.assertEqual(self.outputs(2), ["fort.98"])  # failed: always kept
        # The compressed trace holds what the run wrote, byte for byte.
        self.sweep("--traces", "gzip", "--replace")
        with gzip.open(os.path.join(self.out, "runs", "0001", "out", "fort.98.gz"), "rb") as f:
            self.assertEqual(f.read(), b"trace\n")

    def test_resume_and_collect_take_a_compressed_run_as_succeeded(self):
        self.assertEqual(self.sweep("--traces", "gzip").returncode, 1)
        done = run_tool(["--resume", self.out])
        self.assertIn("1 of 2 runs succeeded before, 1 to run", done.stdout)
        self.assertEqual(self.outputs(1), ["fort.98.gz", "summary.json"])
        done = run_tool(["--collect", self.out])
        self.assertIn("2 runs, 1 succeeded, 1 failed", done.stdout)

    def test_resume_gives_the_kept_runs_a_new_mode_and_clears_a_half_compressed_trace(self):
        self.assertEqual(self.sweep().returncode, 1)
        out = os.path.join(self.out, "runs", "0001", "out")
        fx.write(os.path.join(out, "fort.98.gz.tmp"), "cut short by a kill")
        run_tool(["--resume", self.out, "--traces", "drop"])
        self.assertEqual(self.outputs(1), ["summary.json"])

    def test_the_job_script_compresses_after_a_run_that_succeeded(self):
        bin_dir = fx.make_fake_slurm(os.path.join(self.tmp, "bin"))
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"])
        done = self.sweep("--slurm", "--traces", "gzip", env=env)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertEqual(self.outputs(1), ["fort.98.gz", "summary.json"])
        self.assertEqual(self.outputs(2), ["fort.98"])
        with open(os.path.join(self.out, "slurm", "sweep.sbatch"), encoding="utf-8") as f:
            self.assertIn("gzip -6 -n -f", f.read())

    def test_an_unknown_mode_is_refused_before_anything_runs(self):
        done = self.sweep("--traces", "zip")
        self.assertEqual(done.returncode, 2)
        self.assertIn("invalid choice: 'zip'", done.stderr)
        self.assertFalse(os.path.exists(self.out))


def trace_line(t, surge_rate=0.0, pitch=0.0, pitch_rate=0.0, thrust=5.0e5, wind=11.0):
    """A channel-98 line of 64 fields for a body in surge and pitch (level otherwise)."""
    f = [0.0] * 64
    f[0] = t
    f[1:5] = [wind] * 4
    f[5], f[6], f[7], f[8], f[9], f[10] = 0.7, 0.45, 4.0e6, thrust, wind, wind
    c, s = math.cos(pitch), math.sin(pitch)
    f[11:14] = [0.0, pitch_rate, 0.0]                    # omega_g
    f[14:23] = [c, 0.0, -s, 0.0, 1.0, 0.0, s, 0.0, c]  # TRANSF = Ry(pitch), column by column
    f[23:32] = [1, 0, 0, 0, 1, 0, 0, 0, 1]
    f[32:35] = [surge_rate + 90.0 * c * pitch_rate, 0.0, -90.0 * s * pitch_rate]
    f[44:47] = [surge_rate, 0.0, 0.0]                    # v_g
    return "".join("  %18.5f" % v for v in f) + "\n"


def write_run(folder, steps=600, moving=True, compress=False):
    """A run folder with fort.98 (or only fort.98.gz), fort.99 and a summary.json."""
    os.makedirs(folder, exist_ok=True)
    lines98, lines99 = [], []
    for k in range(steps):
        t = 0.1 * k
        w1, w2 = 2 * math.pi / 100.0, 2 * math.pi / 30.0
        if moving:
            lines98.append(trace_line(t, 2.0 * w1 * math.cos(w1 * t),
                                      math.radians(4.0) * math.sin(w2 * t),
                                      math.radians(4.0) * w2 * math.cos(w2 * t)))
        else:
            lines98.append(trace_line(t, thrust=0.0, wind=0.0))
        lines99.append("".join("  %18.5f" % v for v in [t, 5e5, 0, 0, 0, 0, -7e5 if moving
                                                         else 0.0]) + "  %8d\n" % 0)
    text98 = "".join(lines98)
    if compress:
        with gzip.open(os.path.join(folder, "fort.98.gz"), "wt") as f:
            f.write(text98)
    else:
        fx.write(os.path.join(folder, "fort.98"), text98)
    fx.write(os.path.join(folder, "fort.99"), "".join(lines99))
    fx.write(os.path.join(folder, "summary.json"), json.dumps({
        "case": "cases/a case.txt", "thrust_table": {"wind": [3.0, 11.4, 25.0],
                                                    "ct": [0.8, 0.8, 0.1]}}))
    return folder


class CompressedTraces(Scratch):
    def test_a_compressed_trace_reads_as_the_plain_one(self):
        plain = write_run(os.path.join(self.tmp, "plain"), steps=50)
        packed = write_run(os.path.join(self.tmp, "packed"), steps=50, compress=True)
        self.assertEqual(readers.trace_file(packed), os.path.join(packed, "fort.98.gz"))
        self.assertEqual(readers.read_trace(os.path.join(packed, "fort.98")),
                         readers.read_trace(os.path.join(plain, "fort.98")))
        self.assertIsNone(readers.trace_file(os.path.join(self.tmp, "none")))

    def test_a_cut_compressed_trace_is_an_os_error_not_a_traceback(self):
        packed = write_run(os.path.join(self.tmp, "packed"), steps=200, compress=True)
        path = os.path.join(packed, "fort.98.gz")
        with open(path, "rb") as f:
            data = f.read()
        with open(path, "wb") as f:
            f.write(data[:len(data) // 2])
        with self.assertRaises(OSError):
            readers.read_trace(path)
        done = subprocess.run([sys.executable, os.path.join(fx.TOOLS, "fort98_to_csv.py"),
                               packed, "-o", "-"], capture_output=True, text=True)
        self.assertNotEqual(done.returncode, 0)
        self.assertNotIn("Traceback", done.stderr)


class BodyMotion(unittest.TestCase):
    def test_surge_and_pitch_come_back_from_the_body_velocity_and_transf(self):
        rows = []
        w1, w2 = 2 * math.pi / 100.0, 2 * math.pi / 30.0
        for k in range(1000):
            t = 0.1 * k
            line = trace_line(t, 2.0 * w1 * math.cos(w1 * t),
                              math.radians(4.0) * math.sin(w2 * t),
                              math.radians(4.0) * w2 * math.cos(w2 * t))
            rows.append([float(v) for v in line.split()])
        motion = tracefigures.body_motion(rows)
        for k in (0, 137, 500, 999):
            t = 0.1 * k
            self.assertAlmostEqual(motion["surge"][k], 2.0 * math.sin(w1 * t),
                                   delta=INTEGRATION_TOLERANCE)
            self.assertAlmostEqual(motion["pitch"][k], 4.0 * math.sin(w2 * t),
                                   delta=ANGLE_TOLERANCE)
            self.assertAlmostEqual(motion["omega_y"][k], math.degrees(
                math.radians(4.0) * w2 * math.cos(w2 * t)), delta=ANGLE_TOLERANCE)
        self.assertEqual(max(abs(v) for v in motion["roll"] + motion["yaw"]), 0.0)


@unittest.skipUnless(HAVE_MATPLOTLIB, "needs matplotlib")
class RunFigures(Scratch):
    def spectrum_summary(self, zero=False):
        f = [k / 102.4 for k in range(65)]
        s = [0.0 if zero else 10.0 / (1 + 10 * x) ** (5 / 3) for x in f]
        return {"wind": {"umean": 11.4, "turb": 0.14}, "spectrum": {
            "segment_length": 1024, "frequency": f, "realised": s, "target_kaimal": s,
            "target_coherent": s, "interpolation_transfer": [1.0] * len(f),
            "band_low": 0.01, "band_high": 0.5,
            "bands": [{"f_low": 0.01, "f_high": 0.5, "realised": 0.0 if zero else 1.0,
                       "target": 0.0 if zero else 1.0}]}}

    def test_the_trace_figure_has_its_panels_for_moving_and_all_zero_runs(self):
        for moving in (True, False):
            with self.subTest(moving=moving):
                folder = write_run(os.path.join(self.tmp, "m%d" % moving), moving=moving)
                rotor = readers.read_trace(os.path.join(folder, "fort.98"))
                entry = readers.read_trace(os.path.join(folder, "fort.99"))
                fig = tracefigures.trace_figure(rotor, entry, ([3.0, 25.0], [0.8, 0.1]), "t")
                # wind, thrust, motion (+ angle axis), velocity (+ rate axis), moment, curve
                self.assertEqual(len(fig.axes), 8)
                path = os.path.join(self.tmp, "t%d.png" % moving)
                tracefigures.save(fig, path, 60)
                self.assertTrue(os.path.getsize(path) > 0)

    def test_the_spectrum_figure_has_a_ratio_panel_and_draws_all_zero_spectra(self):
        for zero in (False, True):
            with self.subTest(zero=zero):
                data = tracefigures.mean_spectrum([self.spectrum_summary(zero)] * 2)
                fig = tracefigures.spectrum_figure(data)
                self.assertEqual(len(fig.axes), 2)
                self.assertIsNotNone(fig.legends and fig.legends[0])
                path = os.path.join(self.tmp, "s%d.png" % zero)
                tracefigures.save(fig, path, 60)
                self.assertTrue(os.path.isfile(path))

    def test_the_trace_command_names_the_sweep_run_and_reads_compressed_traces(self):
        sweep = os.path.join(self.tmp, "sw")
        write_run(os.path.join(sweep, "runs", "0002", "out"), compress=True)
        fx.write(os.path.join(sweep, "sweep_plan.json"), json.dumps(
            {"keys": ["UMEAN", "ISEED"], "rows": [
                {"run": 1, "folder": "runs/0001", "values": {"UMEAN": "8", "ISEED": "1"}},
                {"run": 2, "folder": "runs/0002", "values": {"UMEAN": "8", "ISEED": "2"}}]}))
        folder = os.path.join(sweep, "runs", "0002", "out")
        self.assertTrue(tracefigures.run_title(folder).endswith(
            "run 2 (runs/0002): UMEAN=8, ISEED=2"))
        self.assertEqual(tracefigures.run_title(os.path.join(self.tmp, "none")),
                         "Run in %s" % os.path.join(self.tmp, "none"))
        done = subprocess.run([sys.executable, os.path.join(fx.TOOLS, "plot_trace.py"), folder,
                               "-o", os.path.join(self.tmp, "trace.png")],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(os.path.isfile(os.path.join(self.tmp, "trace.png")))

    def test_the_page_puts_the_trace_and_the_spectrum_side_by_side(self):
        folder = write_run(os.path.join(self.tmp, "r"))
        rotor = readers.read_trace(os.path.join(folder, "fort.98"))
        fig = tracefigures.run_page(rotor, [], None,
                                  tracefigures.mean_spectrum([self.spectrum_summary()]), "p")
        # four panels over time (two with a second axis), spectrum, ratio, legend
        self.assertEqual(len(fig.axes), 9)
        self.assertEqual(len(fig.subfigs), 2)


@unittest.skipUnless(HAVE_MATPLOTLIB, "needs matplotlib")
class SweepFigures(Scratch):
    def results(self, kind):
        plan = {"keys": ["UMEAN", "ISEED"], "rows": []}
        results = []
        for n, (u, seed) in enumerate([(8.0, 1), (8.0, 2), (12.0, 1), (12.0, 2)], 1):
            row = {"run": n, "folder": "runs/%04d" % n,
                   "values": {"UMEAN": repr(u), "ISEED": str(seed)}}
            plan["rows"].append(row)
            summary = json.loads(fx.summary(u, seed, 0.0 if kind == "zero" else 4e5 + n,
                                            bands=[(0.01, 0.5, 1.0)]))
            if kind == "zero":
                for st in summary["loads"].values():
                    st.update(mean=0.0, std=0.0, min=0.0, max=0.0)
            failed = kind == "failed"
            results.append({"row": row, "folder": os.path.join(self.tmp, row["folder"]),
                            "failed": failed, "status": 1 if failed else 0,
                            "summary": None if failed else summary, "reason": "",
                            "notes": [], "exponents": ["4"]})
        return plan, results

    def test_every_figure_is_drawn_once_for_normal_all_zero_and_failed_runs(self):
        for kind, expected in (("normal", {"loads.png", "fatigue.png", "extremes.png",
                                           "spectrum-UMEAN_8.0.png", "spectrum-UMEAN_12.0.png"}),
                               ("zero", {"loads.png", "spectrum-UMEAN_8.0.png",
                                         "spectrum-UMEAN_12.0.png"}),
                               ("failed", set())):
            for workers, in_figure_process in ((1, False), (4, False), (None, True)):
                with self.subTest(kind=kind, workers=workers, process=in_figure_process):
                    out = os.path.join(self.tmp, "%s-%s-%d" % (kind, workers,
                                                               in_figure_process))
                    os.makedirs(out)
                    plan, results = self.results(kind)
                    if in_figure_process:
                        self.start_figure_process()
                    paths, note, unwritten = sweepfigures.draw_figures(plan, results, out, workers)
                    self.assertEqual(unwritten, [])
                    self.assertIsNone(sweepfigures._FIGURE_PROCESS)  # it drew once and ended
                    names = [os.path.basename(p) for p in paths]
                    self.assertEqual(len(names), len(set(names)))  # each once
                    self.assertTrue(expected <= set(names), (names, note))
                    for p in paths:
                        self.assertTrue(os.path.getsize(p) > 0)
                    self.assertNotIn("not drawn", note or "")

    def start_figure_process(self):
        if not hasattr(os, "fork"):
            self.skipTest("no fork here: the figures are drawn in the sweep's process")
        sweepfigures.warm_up()
        self.addCleanup(sweepfigures.end_warm_up)
        self.assertIsNotNone(sweepfigures._FIGURE_PROCESS)
        return sweepfigures._FIGURE_PROCESS.pid

    def assertReaped(self, pid):
        with self.assertRaises(ChildProcessError):
            os.waitpid(pid, os.WNOHANG)

    def test_a_figure_process_that_died_gives_a_note_not_a_hang(self):
        pid = self.start_figure_process()
        os.kill(pid, signal.SIGKILL)
        plan, results = self.results("normal")
        paths, note, _ = sweepfigures.draw_figures(plan, results, self.tmp)
        self.assertEqual(paths, [])
        self.assertIn("the process that draws them ended", note)
        self.assertReaped(pid)

    def test_a_sweep_that_ends_before_its_figures_ends_the_figure_process(self):
        pid = self.start_figure_process()
        sweepfigures.end_warm_up()  # while it may still be importing matplotlib
        self.assertIsNone(sweepfigures._FIGURE_PROCESS)
        self.assertReaped(pid)

    def pool_workers(self, pid):
        """The figure workers the figure process `pid` forks once it has imported matplotlib."""
        expected = min(sweepfigures.POOL_SIZE, os.cpu_count() or 1)
        if expected < 2:
            self.skipTest("one core: the figures are drawn in the figure process itself")
        children = "/proc/%d/task/%d/children" % (pid, pid)
        if not os.path.exists(children):
            self.skipTest("no /proc here to find the figure workers")
        for _ in range(300):
            with open(children) as f:
                pids = [int(p) for p in f.read().split()]
            if len(pids) == expected:
                return pids
            time.sleep(0.05)
        self.fail("%d figure workers, not %d" % (len(pids), expected))

    def test_the_figures_are_drawn_when_a_figure_worker_has_ended(self):
        pid = self.start_figure_process()
        os.kill(self.pool_workers(pid)[0], signal.SIGKILL)
        plan, results = self.results("normal")
        paths, note, unwritten = sweepfigures.draw_figures(plan, results, self.tmp)
        self.assertEqual(unwritten, [])
        self.assertEqual({"loads.png", "fatigue.png", "extremes.png", "curves.png",
                          "spectrum-UMEAN_8.0.png", "spectrum-UMEAN_12.0.png"},
                         {os.path.basename(p) for p in paths}, note)
        self.assertNotIn("not drawn", note or "")
        self.assertReaped(pid)

    def test_a_figure_whose_worker_dies_is_named_and_the_others_are_drawn(self):
        keep = sweepfigures.plot_loads
        sweepfigures.plot_loads = lambda *args: os._exit(9)  # inherited by the workers
        try:
            pid = self.start_figure_process()
            self.pool_workers(pid)
        finally:
            sweepfigures.plot_loads = keep
        plan, results = self.results("normal")
        paths, note, unwritten = sweepfigures.draw_figures(plan, results, self.tmp)
        self.assertEqual(unwritten, [])
        self.assertEqual({"fatigue.png", "extremes.png", "curves.png", "spectrum-UMEAN_8.0.png",
                          "spectrum-UMEAN_12.0.png"}, {os.path.basename(p) for p in paths})
        self.assertIn("loads.png: not drawn, its process ended", note)
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "loads.png")))
        self.assertReaped(pid)

    def test_more_runs_than_are_worth_sending_are_drawn_here(self):
        pid = self.start_figure_process()
        plan, results = self.results("normal")
        limit, sweepfigures.SEND_LIMIT = sweepfigures.SEND_LIMIT, len(results) - 1
        try:
            paths, note, _ = sweepfigures.draw_figures(plan, results, self.tmp)
        finally:
            sweepfigures.SEND_LIMIT = limit
        self.assertIn("loads.png", [os.path.basename(p) for p in paths], note)
        self.assertReaped(pid)

    def test_the_seeds_sit_at_their_bins_speed_and_the_spectra_follow_the_speeds(self):
        plan, results = self.results("normal")  # two seeds at 8 and two at 12 m/s
        drawn = []
        keep = sweepfigures.save_figure
        sweepfigures.save_figure = lambda fig, path, dpi: drawn.append(fig)
        try:
            self.assertTrue(sweepfigures.plot_loads(plan, results, os.path.join(self.tmp, "l.png")))
        finally:
            sweepfigures.save_figure = keep
        xs = set()
        for ax in drawn[0].axes:
            for line in ax.lines:
                xs.update(float(x) for x in line.get_xdata())
            for collection in ax.collections:
                xs.update(float(x) for segment in collection.get_segments()
                          for x, _ in segment)
        self.assertEqual(xs, {8.0, 12.0})
        names = [n for n, _ in sweepfigures.figure_jobs(plan, results, self.tmp)
                 if n.startswith("spectrum")]
        self.assertEqual(names, ["spectrum-UMEAN_8.0.png", "spectrum-UMEAN_12.0.png"])

    def test_a_value_that_follows_the_wind_speed_splits_no_figure(self):
        # A DLC template's TURB: one value per bin, written with eight digits.
        rows = [{"run": n, "folder": "runs/%04d" % n,
                 "values": {"UMEAN": u, "TURB": t, "ISEED": s, "PITCH": p}}
                for n, (u, t, s, p) in enumerate([("4", "0.28807442", "1", "2"),
                                                  ("4", "0.28807442", "2", "4"),
                                                  ("10", "0.22605191", "3", "2"),
                                                  ("10", "0.22605191", "4", "4")], 1)]
        plan = {"keys": ["UMEAN", "TURB", "ISEED", "PITCH"], "rows": rows}
        self.assertEqual(sweepfigures.varying_keys(plan), ["UMEAN", "ISEED", "PITCH"])
        self.assertEqual(sorted(os.path.basename(p) for p in sweepfigures.figure_names(plan, "d")),
                         ["loads.png", "spectrum-UMEAN_10_PITCH_2.png",
                          "spectrum-UMEAN_10_PITCH_4.png", "spectrum-UMEAN_4_PITCH_2.png",
                          "spectrum-UMEAN_4_PITCH_4.png"])

    def test_one_spectrum_per_set_of_runs_that_differ_only_in_their_seed(self):
        plan, results = self.results("normal")
        results[3]["failed"] = True
        groups = sweepfigures.spectrum_groups(plan, results)
        self.assertEqual(sorted(groups), ["UMEAN=12.0", "UMEAN=8.0"])
        self.assertEqual([len(groups[k]) for k in ("UMEAN=8.0", "UMEAN=12.0")], [2, 1])


if __name__ == "__main__":
    unittest.main()
