"""keldranor-run --post: the outputs of a run from the traces a host left in its folder.

The stand-in's own traces, read back, give the stand-in's own statistics, DELs and extremes;
the traces of the C host of examples/c_host agree with a stand-in run of the same case at
the resolution of their F18.5 fields; the C++ counter behind --post and the Python counter of
keldranor.fatigue give the same DELs on the same series. Needs KELDRANOR_RUN, the built
keldranor-run; the C host test needs KELDRANOR_C_HOST, the built example host.
"""

import gzip
import json
import os
import random
import shutil
import struct
import subprocess
import sys
import unittest

from sweep_fixtures import SOURCE, TOOLS, Scratch
from keldranor import fatigue

RUNNER = os.environ.get("KELDRANOR_RUN", "")
C_HOST = os.environ.get("KELDRANOR_C_HOST", "")
KAIMAL = os.path.join(SOURCE, "examples", "kaimal")
LOADS = ["FX", "FY", "FZ", "MX", "MY", "MZ"]

# The same traces and the same time step give the same numbers; 1e-9 of the channel's
# largest magnitude leaves room only for the order of a sum, not for another count.
SAME = 1e-9


def case_text(extra=""):
    return ("WIND = %s\nTURBINE = %s\nRESULT = run.res\nDT = 0.1\nHUBPOS = 0 0 90\nMODE = 3\n"
            % (os.path.join(KAIMAL, "wind.inp"), os.path.join(KAIMAL, "turbine.inp")) + extra)


def run(args, **kw):
    return subprocess.run([RUNNER] + args, capture_output=True, text=True, timeout=300, **kw)


run_standin = run


def summary(folder):
    with open(os.path.join(folder, "summary.json"), encoding="utf-8") as f:
        return json.load(f)


def write_gz(path, data, level):
    with open(path, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=level,
                           mtime=0) as f:
            f.write(data)


def f18_5(value):
    """A number as the library's traces print it: two blanks and F18.5."""
    return "  %18.5f" % value


def single(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def entry_trace(times, loads):
    """fort.99 text: TSIM and FEXT(1..6) in F18.5, then IREPEAT 0 in I8."""
    return "".join("".join(f18_5(v) for v in [t] + list(row)) + "  %8d\n" % 0
                   for t, row in zip(times, loads))


@unittest.skipUnless(RUNNER, "KELDRANOR_RUN names no keldranor-run")
class StandinTracesReadBack(Scratch):
    """A stand-in run of a moving body, its traces then post-processed as a host's."""

    @classmethod
    def setUpClass(cls):
        import tempfile
        cls._run = tempfile.TemporaryDirectory()
        cls.run_dir = os.path.join(cls._run.name, "run")
        case = os.path.join(cls._run.name, "case.txt")
        with open(case, "w", encoding="utf-8") as f:
            f.write(case_text("DURATION = 120\nSURGE = 2 100\nPITCH = 4 30\nYAW = 2 45\n"
                              "WOEHLER = 3 4 7\n"))
        cls.case = case
        cls.done = run(["-o", cls.run_dir, case])

    @classmethod
    def tearDownClass(cls):
        cls._run.cleanup()

    def setUp(self):
        super().setUp()
        self.assertEqual(self.done.returncode, 0, self.done.stdout + self.done.stderr)
        self.own = summary(self.run_dir)

    def host_folder(self, name, compress98=None, compress99=None):
        """A folder holding the run's traces alone, each plain or gzip at the given level."""
        folder = os.path.join(self.tmp, name)
        os.makedirs(folder)
        for trace, level in (("fort.98", compress98), ("fort.99", compress99)):
            with open(os.path.join(self.run_dir, trace), "rb") as f:
                data = f.read()
            if level is None:
                shutil.copy(os.path.join(self.run_dir, trace), folder)
            else:
                write_gz(os.path.join(folder, trace + ".gz"), data, level)
        return folder

    def assert_same_loads(self, got, label):
        for ch in LOADS:
            want, have = self.own["loads"][ch], got["loads"][ch]
            scale = max(abs(want["min"]), abs(want["max"]), 1.0)
            for key in ("mean", "std", "min", "max"):
                self.assertLessEqual(abs(have[key] - want[key]), SAME * scale,
                                     "%s %s %s" % (label, ch, key))
            self.assertEqual(have["time_of_max"], want["time_of_max"], "%s %s" % (label, ch))
            self.assertEqual(have["time_of_min"], want["time_of_min"], "%s %s" % (label, ch))
            for m, value in want["del_1hz"].items():
                if m not in have["del_1hz"]:
                    continue  # without the case, the default exponents
                self.assertLessEqual(abs(have["del_1hz"][m] - value), SAME * scale,
                                     "%s %s %s" % (label, ch, m))

    def test_plain_and_compressed_traces_give_the_standins_own_numbers(self):
        # gzip level 0 writes stored blocks, level 1 and 9 Huffman-coded ones.
        for name, c98, c99 in (("plain", None, None), ("gz9", 9, 9), ("gz1-stored", 1, 0)):
            folder = self.host_folder(name, c98, c99)
            done = run(["--post", "--dt", "0.1", folder])
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            got = summary(folder)
            self.assert_same_loads(got, name)
            self.assertEqual(got["source"], "host traces")
            for key in ("exit_status", "mode", "calls", "failed_calls", "library_warnings"):
                self.assertIsNone(got[key], key)
            self.assertEqual((got["steps"], got["dt"]), (1200, 0.1))
            self.assertEqual(got["warnings"], [], name)
            self.assertEqual(got["trace"], self.own["trace"], name)
            # The case's WOEHLER is not known without the case: the default exponents.
            self.assertEqual(sorted(got["loads"]["FX"]["del_1hz"]), ["m10", "m3", "m4", "m5"])

    def test_the_prepared_case_gives_the_time_step_exponents_and_wind(self):
        # A sweep's run folder: the case beside out/, where the host ran.
        run_folder = os.path.join(self.tmp, "runs", "0001")
        out = self.host_folder(os.path.join("runs", "0001", "out"))
        shutil.copy(self.case, os.path.join(run_folder, "case.txt"))
        done = run(["--post", out])
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("DT of the case", done.stdout)
        got = summary(out)
        self.assert_same_loads(got, "case")
        self.assertEqual(sorted(got["loads"]["FX"]["del_1hz"]), ["m3", "m4", "m7"])
        self.assertEqual(got["case"], os.path.join(run_folder, "case.txt"))
        self.assertEqual(got["steps_planned"], 1200)
        self.assertEqual(got["wind"], self.own["wind"])
        self.assertEqual(got["thrust_table"], self.own["thrust_table"])
        self.assertEqual(got["spectrum"]["bands"], self.own["spectrum"]["bands"])
        self.assertEqual(got["controller_wind_outside_thrust_table"],
                         self.own["controller_wind_outside_thrust_table"])
        self.assertEqual(got["warnings"], self.own["warnings"])

    def test_steps_outside_the_thrust_table_are_counted_as_in_the_run(self):
        # examples/series: the running mean starts from 0 m/s, below the table's first row.
        series = os.path.join(SOURCE, "examples", "series")
        run_folder = os.path.join(self.tmp, "series")
        os.makedirs(run_folder)
        with open(os.path.join(run_folder, "case.txt"), "w", encoding="utf-8") as f:
            f.write("WIND = %s\nTURBINE = %s\nRESULT = run.res\nDURATION = 300\nDT = 0.1\n"
                    "HUBPOS = 0 0 90\n" % (os.path.join(series, "wind.inp"),
                                           os.path.join(series, "turbine.inp")))
        out = os.path.join(run_folder, "out")
        done = run(["-o", out, os.path.join(run_folder, "case.txt")])
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        own = summary(out)
        self.assertGreater(own["controller_wind_outside_thrust_table"], 0.01)
        for name in ("summary.json", "loads.out", "loads.csv", "cycles.bin"):
            os.remove(os.path.join(out, name))
        done = run(["--post", out])
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        got = summary(out)
        self.assertEqual(got["controller_wind_outside_thrust_table"],
                         own["controller_wind_outside_thrust_table"])
        self.assertEqual(got["warnings"], own["warnings"])

    def test_without_case_or_dt_the_step_comes_from_the_trace_times(self):
        folder = self.host_folder("times")
        done = run(["--post", folder])
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("the trace times", done.stdout)
        got = summary(folder)
        self.assertEqual(got["dt"], 0.1)
        self.assertIsNone(got["case"])
        for ch in LOADS:
            for m in ("m3", "m4"):
                want = self.own["loads"][ch]["del_1hz"][m]
                self.assertLessEqual(abs(got["loads"][ch]["del_1hz"][m] - want),
                                     SAME * max(want, 1.0), ch)

    def test_the_cycles_file_is_the_standins_own(self):
        folder = self.host_folder("cycles", 6, None)
        self.assertEqual(run(["--post", "--dt", "0.1", folder]).returncode, 0)
        with open(os.path.join(folder, "cycles.bin"), "rb") as f:
            post = f.read()
        with open(os.path.join(self.run_dir, "cycles.bin"), "rb") as f:
            own = f.read()
        self.assertTrue(post.startswith(b"KELDRANOR cycles 1 FX FY FZ MX MY MZ\n"), post[:60])
        self.assertGreater(len(post), 100)
        self.assertEqual(post, own)

    def test_loads_out_tables_the_traces_with_no_body_motion(self):
        folder = self.host_folder("table")
        self.assertEqual(run(["--post", "--dt", "0.1", folder]).returncode, 0)
        with open(os.path.join(folder, "loads.out"), encoding="ascii") as f:
            post = [line.split("\t") for line in f.read().splitlines()[8:]]
        with open(os.path.join(self.run_dir, "loads.out"), encoding="ascii") as f:
            own = [line.split("\t") for line in f.read().splitlines()[8:]]
        self.assertEqual(len(post), 1200)
        for a, b in zip(post, own):
            self.assertEqual(a[:8], b[:8])      # time and the rotor trace
            self.assertEqual(a[8:14], ["NaN"] * 6)  # no body positions in the traces
            big = [i for i in range(14, 20) if abs(float(b[i])) >= 128]
            # Loads of magnitude 128 and more come back from F18.5 as the same float.
            self.assertEqual([a[i] for i in big], [b[i] for i in big])


@unittest.skipUnless(RUNNER, "KELDRANOR_RUN names no keldranor-run")
class PostRefusals(Scratch):
    def folder_with(self, files):
        folder = os.path.join(self.tmp, "run")
        os.makedirs(folder, exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        return folder

    def test_what_cannot_be_post_processed_is_named_with_its_status(self):
        lines = entry_trace([0.0, 0.1, 0.2], [[1e5, 0, 0, 0, 0, 2e5]] * 3).encode()
        whole = gzip.compress(lines)
        crc_damaged = whole[:-8] + bytes([whole[-8] ^ 1]) + whole[-7:]
        cases = [
            ("no fort.99", {"fort.98": b""}, [], 4, "no entry trace"),
            ("cut short", {"fort.99.gz": whole[:len(whole) // 2]}, [], 4, "cut short"),
            ("damaged", {"fort.99.gz": crc_damaged}, [], 4, "CRC-32"),
            ("not gzip", {"fort.99.gz": lines}, [], 4, "not a gzip file"),
            ("one step", {"fort.99": lines.splitlines(True)[0]}, [], 3, "give --dt"),
            ("no step", {"fort.99": b""}, ["--dt", "0.1"], 4, "holds no step"),
            ("bad dt", {"fort.99": lines}, ["--dt", "-1"], 3, "--dt: expected a positive"),
            ("option", {"fort.99": lines}, ["--steps", "3"], 3, "not --steps"),
        ]
        for label, files, options, status, message in cases:
            with self.subTest(label):
                shutil.rmtree(os.path.join(self.tmp, "run"), ignore_errors=True)
                folder = self.folder_with(files)
                done = run(["--post"] + options + [folder])
                self.assertEqual(done.returncode, status, done.stdout + done.stderr)
                self.assertIn(message, done.stderr)
                self.assertFalse(os.path.exists(os.path.join(folder, "summary.json")))

    def test_each_folder_is_done_and_the_worst_status_returned(self):
        lines = entry_trace([0.0, 0.1], [[1e5, 0, 0, 0, 0, 0]] * 2).encode()
        good = self.folder_with({"fort.99": lines})
        empty = os.path.join(self.tmp, "empty")
        os.makedirs(empty)
        done = run(["--post", empty, good])
        self.assertEqual(done.returncode, 4, done.stdout + done.stderr)
        self.assertIn("no entry trace", done.stderr)
        self.assertEqual(summary(good)["steps"], 2)

    def test_lines_that_hold_no_numbers_are_left_out_and_said(self):
        rows = [[1e5 + 10 * k, 0, 0, 0, 0, 0] for k in range(4)]
        text = entry_trace([0.0, 0.1, 0.2, 0.3], rows).splitlines(True)
        text[2] = "  " + "*" * 18 + text[2][20:]
        # Two gzip members, as files compressed apart and joined make; this small, each is
        # one block of the fixed Huffman code.
        data = "".join(text).encode()
        joined = gzip.compress(data[:200], 9, mtime=0) + gzip.compress(data[200:], 9, mtime=0)
        folder = self.folder_with({"fort.99.gz": joined})
        done = run(["--post", "--dt", "0.1", folder])
        self.assertEqual(done.returncode, 0, done.stderr)
        got = summary(folder)
        self.assertEqual(got["steps"], 3)
        self.assertEqual(got["loads"]["FX"]["max"], 1e5 + 30)
        self.assertTrue(any("1 lines of fort.99 do not hold" in w for w in got["warnings"]),
                        got["warnings"])
        self.assertTrue(any("no fort.98" in w for w in got["warnings"]), got["warnings"])


@unittest.skipUnless(RUNNER, "KELDRANOR_RUN names no keldranor-run")
class CountersAgree(Scratch):
    """The stand-in's counter (through --post) and keldranor.fatigue on one series."""

    def test_the_cpp_and_python_counters_give_the_same_dels(self):
        rng = random.Random(20270103)
        n = 3000
        series = []
        x = 0.0
        for k in range(n):
            # A random walk with plateaus, tiny reversals and large swings: every branch of
            # the turning points and of the three-point stack.
            r = rng.random()
            if r < 0.1:
                pass                       # a plateau
            elif r < 0.2:
                x += rng.choice([-1, 1]) * 1e-3
            else:
                x += rng.gauss(0.0, 5e4)
            series.append(single(round(x, 5)))
        times = [single(0.05 * k) for k in range(n)]
        loads = [[v, 0, 0, 0, -v, 0.5 * v] for v in series]
        folder = os.path.join(self.tmp, "run")
        os.makedirs(folder)
        with open(os.path.join(folder, "fort.99"), "w", encoding="ascii") as f:
            f.write(entry_trace(times, loads))
        with open(os.path.join(folder, "case.txt"), "w", encoding="utf-8") as f:
            f.write(case_text("DURATION = 150\nWOEHLER = 1 3 4 10 20\n").replace(
                "DT = 0.1", "DT = 0.05"))
        done = run(["--post", folder])
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        got = summary(folder)["loads"]
        # What --post read: each F18.5 field as the nearest single-precision number.
        with open(os.path.join(folder, "fort.99"), encoding="ascii") as f:
            read = [[single(float(v)) for v in line.split()[1:7]] for line in f]
        duration = n * 0.05
        for ch, index in (("FX", 0), ("MY", 4), ("MZ", 5)):
            column = [row[index] for row in read]
            cycles = fatigue.rainflow(column)
            for m in (1, 3, 4, 10, 20):
                want = fatigue.del_1hz(cycles, m, duration)
                self.assertAlmostEqual(got[ch]["del_1hz"]["m%d" % m] / want, 1.0, delta=1e-12,
                                       msg="%s m=%d" % (ch, m))


@unittest.skipUnless(RUNNER and C_HOST, "KELDRANOR_RUN and KELDRANOR_C_HOST name no programs")
class CHostTraces(Scratch):
    def test_the_c_hosts_traces_agree_with_the_standin_at_their_resolution(self):
        steps = 600
        host_dir = os.path.join(self.tmp, "host")
        os.makedirs(host_dir)
        host = subprocess.run([C_HOST, os.path.join(KAIMAL, "wind.inp"),
                               os.path.join(KAIMAL, "turbine.inp"), "result.res", str(steps),
                               "0.1"], cwd=host_dir, capture_output=True, text=True, timeout=300)
        self.assertEqual(host.returncode, 0, host.stdout + host.stderr)
        # The same case in the stand-in: the body at rest, as the C host keeps it.
        case = os.path.join(self.tmp, "case.txt")
        with open(case, "w", encoding="utf-8") as f:
            f.write(case_text("DURATION = %g\n" % (steps * 0.1)))
        own_dir = os.path.join(self.tmp, "standin")
        done = run(["-o", own_dir, case])
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        done = run(["--post", "--result", "result.res", host_dir])
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        got, own = summary(host_dir), summary(own_dir)
        self.assertEqual(got["steps"], steps)
        self.assertEqual(got["dt"], 0.1)
        # F18.5 keeps a load to half a unit of its fifth decimal, and reading it back as a
        # float adds half a unit of the float's last place (2^-24 of the largest load). Each
        # rainflow range then moves by at most twice that, and a DEL by at most twice that
        # times (half cycles per second)^(1/m), below 1 / DT = 10 at every m.
        half_unit = 0.5e-5
        for ch in LOADS:
            want, have = own["loads"][ch], got["loads"][ch]
            scale = max(abs(want["min"]), abs(want["max"]))
            tol = half_unit + 2.0 ** -24 * scale
            for key in ("mean", "min", "max"):
                self.assertLessEqual(abs(have[key] - want[key]), tol, "%s %s" % (ch, key))
            for m, value in want["del_1hz"].items():
                self.assertLessEqual(abs(have["del_1hz"][m] - value), 2 * tol * 10,
                                     "%s %s" % (ch, m))
        self.assertGreater(own["loads"]["FX"]["del_1hz"]["m4"], 1e4)  # the thrust does move
        # The wind and the thrust table as the result file echoes them.
        self.assertAlmostEqual(got["wind"]["umean"], own["wind"]["umean"], places=2)
        self.assertAlmostEqual(got["wind"]["turb"], own["wind"]["turb"], places=2)
        self.assertEqual(len(got["thrust_table"]["wind"]), len(own["thrust_table"]["wind"]))
        for a, b in zip(got["thrust_table"]["ct"], own["thrust_table"]["ct"]):
            self.assertAlmostEqual(a, b, delta=0.005)
        self.assertEqual(got["controller_wind_outside_thrust_table"],
                         own["controller_wind_outside_thrust_table"])
        self.assertEqual(got["warnings"], [])


def sweep(*args):
    return subprocess.run([sys.executable, os.path.join(TOOLS, "keldranor_sweep.py")] +
                          list(args), capture_output=True, text=True, timeout=600)


def sweep_rows(sweep_dir):
    import csv
    with open(os.path.join(sweep_dir, "sweep.csv"), newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


@unittest.skipUnless(RUNNER, "KELDRANOR_RUN names no keldranor-run")
class HostRoundTrip(Scratch):
    """prepare --host, each folder run in a host, collect --post."""

    def setUp(self):
        super().setUp()
        self.sweep_file = os.path.join(self.tmp, "sw.txt")
        with open(self.sweep_file, "w", encoding="utf-8") as f:
            f.write("UMEAN = 8 11.4\nDURATION = 60\n")
        self.case = os.path.join(KAIMAL, "case.txt")
        self.dir = os.path.join(self.tmp, "sweep")

    def run_in_host(self, run, compress=False):
        """The stand-in as the host: it runs the prepared case in out/; then only what a host
        leaves stays there (the traces and the result file). Returns its own summary."""
        folder = os.path.join(self.dir, "runs", run)
        out = os.path.join(folder, "out")
        done = run_standin(["-o", out, os.path.join(folder, "case.txt")])
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        own = summary(out)
        for name in ("summary.json", "loads.out", "loads.csv"):
            os.remove(os.path.join(out, name))
        if compress:
            with open(os.path.join(out, "fort.98"), "rb") as f:
                write_gz(os.path.join(out, "fort.98.gz"), f.read(), 6)
            os.remove(os.path.join(out, "fort.98"))
        return own

    def test_prepared_folders_run_in_the_host_are_collected_from_their_traces(self):
        done = sweep("--prepare", "--host", "-o", self.dir, self.case, self.sweep_file)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("--collect --post", done.stdout)
        for run in ("0001", "0002"):
            folder = os.path.join(self.dir, "runs", run)
            for name in ("host_run.txt", "case.txt", "wind.inp", "turbine.inp"):
                self.assertTrue(os.path.isfile(os.path.join(folder, name)), (run, name))
            self.assertEqual(os.listdir(os.path.join(folder, "out")), [])
        own = self.run_in_host("0001", compress=True)
        done = sweep("--collect", self.dir)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn("its traces are not post-processed yet", sweep_rows(self.dir)[0]["reason"])

        # Run 2 is not run yet: it stays failed, and says why.
        done = sweep("--collect", self.dir, "--post", "--run", RUNNER)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn("1 run of the host post-processed", done.stdout)
        rows = sweep_rows(self.dir)
        self.assertEqual([r["result"] for r in rows], ["ok", "failed"])
        self.assertIn("out/ holds no fort.99 yet", rows[1]["reason"])
        got = summary(os.path.join(self.dir, "runs", "0001", "out"))
        self.assertEqual(got["source"], "host traces")
        self.assertEqual(got["dt"], 0.1)  # DT of the prepared case
        for ch in LOADS:
            for m, value in own["loads"][ch]["del_1hz"].items():
                self.assertLessEqual(abs(float(rows[0]["%s_del_%s" % (ch, m)]) - value),
                                     SAME * max(value, 1.0), (ch, m))
        self.assertEqual(float(rows[0]["FX_max"]), own["loads"]["FX"]["max"])

        own2 = self.run_in_host("0002")
        done = sweep("--collect", self.dir, "--post", "--run", RUNNER)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("1 run of the host post-processed", done.stdout)  # run 1 is done
        rows = sweep_rows(self.dir)
        self.assertEqual([r["result"] for r in rows], ["ok", "ok"])
        self.assertEqual(float(rows[1]["FX_max"]), own2["loads"]["FX"]["max"])

        # The stand-in does not run a host's folders.
        done = sweep("--resume", self.dir, "--run", RUNNER)
        self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
        self.assertIn("are for a host", done.stderr)

    def test_a_killed_standin_run_stays_failed_and_resume_runs_it_again(self):
        done = sweep("-o", self.dir, "--run", RUNNER, self.case, self.sweep_file)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        # Killed: its traces are there, its summary and exit status are not.
        folder = os.path.join(self.dir, "runs", "0001")
        os.remove(os.path.join(folder, "out", "summary.json"))
        os.remove(os.path.join(folder, "exit_status"))
        done = sweep("--collect", self.dir, "--post", "--run", RUNNER)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn("0 runs of the host post-processed", done.stdout)
        self.assertFalse(os.path.exists(os.path.join(folder, "out", "summary.json")))
        self.assertEqual([r["result"] for r in sweep_rows(self.dir)], ["failed", "ok"])
        done = sweep("--resume", self.dir, "--run", RUNNER)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertNotIn("source", summary(os.path.join(folder, "out")))

    def test_host_and_post_go_with_prepare_and_collect(self):
        for args in (["--host", "-o", self.dir, self.case, self.sweep_file],
                     ["--prepare", "--host", "--slurm", "-o", self.dir, self.case,
                      self.sweep_file],
                     ["--post", "-o", self.dir, self.case, self.sweep_file]):
            done = sweep(*args)
            self.assertEqual(done.returncode, 2, args)
            self.assertIn("goes with", done.stderr)


if __name__ == "__main__":
    unittest.main()
