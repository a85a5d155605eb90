"""Faults around a sweep: signals, a killed sweep and --resume, --replace beside the user's
files, full disks and file-size limits, hostile files and bounds. Runs go through the fake
stand-in of sweep_fixtures, which takes KELDRANOR_FAKE_SLEEP seconds when asked."""

import os
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

import sweep_fixtures as fx

SWEEP_TOOL = os.path.join(fx.TOOLS, "keldranor_sweep.py")
# Six runs, two at a time: three rounds of RUN_SECONDS each.
PLAN = "UMEAN = 8 12 16\nISEED = 1 2\nRHO = 1.2\n"
RUN_SECONDS = 0.6
# Long enough for any sweep of the fake stand-in here to end; a hang fails the test.
SWEEP_TIMEOUT = 60


def start(args, env=None, preexec_fn=None):
    return subprocess.Popen([sys.executable, SWEEP_TOOL] + args, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, env=env, preexec_fn=preexec_fn)


def run_tool(args, env=None, preexec_fn=None):
    proc = start(args, env, preexec_fn)
    out, err = proc.communicate(timeout=SWEEP_TIMEOUT)
    return proc.returncode, out, err


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def wait_for(predicate, timeout=SWEEP_TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.02)
    return False


class Faults(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(dir=os.environ.get("TEST_TMPDIR"))
        self.tmp = self._tmp.name
        self.case = fx.make_case(os.path.join(self.tmp, "case"))
        self.fake = fx.make_fake_run(self.tmp)
        self.plan = fx.write(os.path.join(self.tmp, "sw.txt"), PLAN)
        self.out = os.path.join(self.tmp, "sweep")
        # Cleanups run last first: a disk mounted in the scratch folder goes before it.
        self.addCleanup(self._tmp.cleanup)

    def sweep_args(self, out=None, *extra):
        return ["-o", out or self.out, "--run", self.fake, *extra, self.case, self.plan]

    def assertNoTraceback(self, *texts):
        for t in texts:
            self.assertNotIn("Traceback", t)

    def reference_table(self):
        """sweep.csv of the same plan, run in one go."""
        ref = os.path.join(self.tmp, "reference")
        status, out, err = run_tool(self.sweep_args(ref))
        self.assertEqual(status, 0, out + err)
        return read(os.path.join(ref, "sweep.csv"), "rb")

    def folders(self):
        return [os.path.join(self.out, "runs", "%04d" % n) for n in range(1, 7)]

    def small_disk(self, size):
        """A tmpfs of `size` (mount's notation) in the scratch folder, unmounted after the
        test; the test is skipped where it cannot be mounted."""
        disk = os.path.join(self.tmp, "disk")
        os.makedirs(disk, exist_ok=True)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", disk],
                                 capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a small tmpfs here")
        self.addCleanup(subprocess.run, ["umount", disk], capture_output=True)
        return disk


def fill_disk(disk, room):
    """Fills the disk but `room` bytes (in whole pages) with the file filler."""
    reserve = os.path.join(disk, "reserve")
    with open(reserve, "wb") as f:
        f.write(b"r" * room)
    fd = os.open(os.path.join(disk, "filler"), os.O_WRONLY | os.O_CREAT | os.O_APPEND)
    try:
        while True:
            os.write(fd, b"f" * 65536)
    except OSError:
        pass
    try:
        while True:
            os.write(fd, b"f")
    except OSError:
        pass
    os.close(fd)
    os.remove(reserve)


class SignalsAndResume(Faults):
    def test_a_signal_stops_every_run_and_resume_gives_the_table_of_one_sweep(self):
        reference = self.reference_table()
        env = dict(os.environ, KELDRANOR_FAKE_SLEEP=str(RUN_SECONDS))
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGKILL):
            with self.subTest(signal=sig.name):
                shutil.rmtree(self.out, ignore_errors=True)
                proc = start(self.sweep_args(None, "-j", "2"), env=env)
                # Midway: the first round has ended, the second is going.
                self.assertTrue(wait_for(lambda: any(os.path.exists(os.path.join(f, "exit_status"))
                                                     for f in self.folders())))
                time.sleep(RUN_SECONDS / 3)
                # While its runs are alive, neither a second sweep nor a resume may start.
                for args in (self.sweep_args(None, "--replace"), ["--resume", self.out]):
                    status, out, err = run_tool(args)
                    self.assertEqual(status, 2, out + err)
                    self.assertIn("still at work in this folder", err)
                proc.send_signal(sig)
                out, err = proc.communicate(timeout=SWEEP_TIMEOUT)
                self.assertNoTraceback(out, err)
                started = [f for f in self.folders() if os.path.exists(os.path.join(f, "pid"))]
                if sig == signal.SIGKILL:
                    self.assertEqual(proc.returncode, -signal.SIGKILL)
                    # The runs died with the sweep: none writes its summary after its time.
                    time.sleep(RUN_SECONDS * 2)
                    unfinished = [f for f in started
                                  if not os.path.exists(os.path.join(f, "exit_status"))]
                    self.assertTrue(unfinished)
                    for f in unfinished:
                        self.assertFalse(os.path.exists(os.path.join(f, "out", "summary.json")), f)
                else:
                    self.assertEqual(proc.returncode, 128 + sig, out + err)
                    self.assertIn("stopped by %s" % sig.name, err)
                    self.assertIn("recorded as interrupted", err)
                    self.assertIn("--resume %s" % self.out, err)
                    interrupted = [f for f in started
                                   if os.path.exists(os.path.join(f, "interrupted"))]
                    self.assertTrue(interrupted)
                    table = read(os.path.join(self.out, "sweep.csv"))
                    self.assertIn("interrupted: the sweep was stopped (%s)" % sig.name, table)
                status, out, err = run_tool(["--resume", self.out])
                self.assertEqual(status, 0, out + err)
                self.assertRegex(out, r"resuming .*: [1-5] of 6 runs succeeded before")
                self.assertEqual(read(os.path.join(self.out, "sweep.csv"), "rb"), reference)

    def test_resume_on_slurm_submits_only_the_runs_that_did_not_succeed(self):
        bin_dir = fx.make_fake_slurm(os.path.join(self.tmp, "bin"))
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"])
        fx.write(self.plan, "UMEAN = 8 12\nRHO = 1.2 0.5 1.1\n")  # runs 2 and 5 fail
        status, out, err = run_tool(self.sweep_args(None, "--slurm", "--array-limit", "4"),
                                    env=env)
        self.assertEqual(status, 1, out + err)
        status, out, err = run_tool(["--resume", self.out], env=env)
        self.assertEqual(status, 1, out + err)
        self.assertIn("4 of 6 runs succeeded before, 2 to run", out)
        slurm = os.path.join(self.out, "slurm")
        # Blocks of four: index 2 of the first, index 1 (run 5) of the second.
        self.assertIn("#SBATCH --array=2\n", read(os.path.join(slurm, "resume-1.sbatch")))
        self.assertIn("#SBATCH --array=1\n", read(os.path.join(slurm, "resume-2.sbatch")))
        self.assertEqual(len(read(os.path.join(bin_dir, "sbatch.args")).splitlines()), 4)
        self.assertIn("6 runs, 4 succeeded, 2 failed", out)


def snapshot(folder):
    """Every file under the folder (the lock aside) with its bytes."""
    files = {}
    for top, _, names in os.walk(folder):
        for n in names:
            path = os.path.join(top, n)
            if n != "sweep.lock":
                files[os.path.relpath(path, folder)] = read(path, "rb")
    return files


class SlurmQueue(Faults):
    """The sweep asks squeue before it changes or tabulates what Slurm tasks may still use."""

    def setUp(self):
        super().setUp()
        self.bin = fx.make_fake_slurm(os.path.join(self.tmp, "bin"))
        self.env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"])

    def queue(self, out="", status=0, err=""):
        """What the fake squeue says from now on."""
        for name, text in (("squeue.out", out), ("squeue.err", err),
                           ("squeue.status", "%d\n" % status)):
            fx.write(os.path.join(self.bin, name), text)

    def test_a_failing_squeue_refuses_resume_and_replace_and_changes_nothing(self):
        fx.write(self.plan, "UMEAN = 8 12\nRHO = 1.2 0.5 1.1\n")  # runs 2 and 5 fail
        status, out, err = run_tool(self.sweep_args(None, "--slurm"), env=self.env)
        self.assertEqual(status, 1, out + err)
        before = snapshot(self.out)
        lost = "slurm_load_jobs error: Unable to contact slurm controller (connect failure)"
        self.queue(status=1, err=lost + "\n")
        for args in (["--resume", self.out], self.sweep_args(None, "--slurm", "--replace")):
            with self.subTest(args=args[0]):
                status, out, err = run_tool(args, env=self.env)
                self.assertEqual(status, 2, out + err)
                self.assertIn("cannot tell whether the Slurm tasks of the sweep in it (job 4242) "
                              "have ended: squeue failed with status 1: " + lost, err)
                self.assertIn("nothing was changed", err)
                self.assertEqual(snapshot(self.out), before)

    def test_collect_names_the_runs_still_in_the_queue_and_writes_no_table(self):
        fx.write(os.path.join(self.bin, "sbatch.hold"), "")
        status, out, err = run_tool(self.sweep_args(None, "--slurm", "--no-wait"), env=self.env)
        self.assertEqual(status, 0, out + err)
        self.queue("4242_1 R\n4242_2 PD\n4242_3 PD\n")
        status, out, err = run_tool(["--collect", self.out], env=self.env)
        self.assertEqual(status, 4, out + err)
        for run, state in ((1, "running"), (2, "queued"), (3, "queued")):
            self.assertIn("  run %d (%s): %s (task 4242_%d)\n"
                          % (run, os.path.join(self.out, "runs", "%04d" % run), state, run), err)
        self.assertIn("3 runs of job 4242 still queued or running; no table was written", err)
        for name in ("sweep.csv", "fatigue.csv", "extremes.csv", "loads.png"):
            self.assertFalse(os.path.exists(os.path.join(self.out, name)), name)
        # Run 1 was cancelled while running (its task wrote a log), the others while queued.
        fx.write(os.path.join(self.out, "slurm", "task-4242_1.log"), "slurmstepd: CANCELLED\n")
        self.queue("")
        status, out, err = run_tool(["--collect", self.out], env=self.env)
        self.assertEqual(status, 1, out + err)
        self.assertIn("see %s" % os.path.join(self.out, "slurm", "task-4242_1.log"), out)
        self.assertIn("run 2 in %s: the run left no exit status and its Slurm task 4242_2 no "
                      "log: it never started" % os.path.join(self.out, "runs", "0002"), out)
        self.assertNotIn("task-4242_2.log", out)

    def test_a_waiting_sweep_reports_a_cancelled_task_as_it_ends(self):
        fx.write(os.path.join(self.bin, "sbatch.hold"), "")
        fx.write(self.plan, "UMEAN = 8 12\n")
        self.queue("4242_1 R\n4242_2 R\n")
        import threading
        proc = start(self.sweep_args(None, "--slurm"), env=self.env)
        said = []
        reader = threading.Thread(target=lambda: said.extend(proc.stderr), daemon=True)
        reader.start()
        cancelled = "run 2 failed (%s): the run left no exit status" \
            % os.path.join(self.out, "runs", "0002")
        try:
            self.assertTrue(wait_for(lambda: os.path.exists(os.path.join(self.out, "slurm",
                                                                         "job_ids"))))
            self.queue("4242_1 R\n")  # task 2 is cancelled; task 1 goes on
            self.assertTrue(wait_for(lambda: any(cancelled in l for l in said), timeout=20),
                            "".join(said))
            self.assertIsNone(proc.poll())  # said while task 1 still runs
        finally:
            self.queue("")
            out = proc.communicate(timeout=SWEEP_TIMEOUT)[0]
            reader.join(timeout=SWEEP_TIMEOUT)
        self.assertEqual(proc.returncode, 1, out + "".join(said))
        self.assertIn("2 runs, 0 succeeded, 2 failed", out)


class Replace(Faults):
    def test_replace_removes_only_what_the_sweep_wrote(self):
        status, out, err = run_tool(self.sweep_args())
        self.assertEqual(status, 0, out + err)
        # The user's files beside the sweep, and inputs of the next sweep inside its folder.
        inputs = fx.make_case(self.out)
        sweep_file = fx.write(os.path.join(self.out, "next.txt"), "UMEAN = 9\n")
        notes = fx.write(os.path.join(self.out, "notes.txt"), "mine\n")
        mine_in_slurm = fx.write(os.path.join(self.out, "slurm", "my.sh"), "mine\n")
        cases = [
            # (case file, expected status, what is said)
            (inputs, 0, "1 runs, 1 succeeded"),
            (os.path.join(self.out, "runs", "0001", "case.txt"), 2,
             "lies where the sweep in %s writes" % self.out),
        ]
        for case, expected, said in cases:
            with self.subTest(case=case):
                status, out, err = run_tool(["-o", self.out, "--replace", "--run", self.fake,
                                             case, sweep_file])
                self.assertEqual(status, expected, out + err)
                self.assertIn(said, out + err)
                for kept in (inputs, sweep_file, notes, mine_in_slurm,
                             os.path.join(self.out, "wind", "gen.inp"),
                             os.path.join(self.out, "turbine.inp")):
                    self.assertTrue(os.path.exists(kept), kept)
        # The earlier sweep's six runs and its figures of three wind speeds are gone.
        self.assertEqual(os.listdir(os.path.join(self.out, "runs")), ["0001"])
        self.assertFalse(os.path.exists(os.path.join(self.out, "spectrum-UMEAN_16.png")))


    def test_replace_clears_the_tables_and_figures_that_the_results_named(self):
        status, out, err = run_tool(self.sweep_args())
        self.assertEqual(status, 0, out + err)
        # What a sweep with cycle counts, groups or a killed figure process leaves behind.
        stale = [fx.write(os.path.join(self.out, n), "stale\n")
                 for n in ("statistics.csv", "markov_FX.csv", "markov_MZ-PITCH_2.csv",
                           "fatigue.png", "extremes-PITCH_4.png", "curves.png.tmp",
                           "sweep.csv.4242-0a1b2c3d.tmp", "fatigue.png.17-deadbeef.tmp")]
        mine = fx.write(os.path.join(self.out, "fatigue notes.txt"), "mine\n")
        status, out, err = run_tool(["-o", self.out, "--replace", "--run", self.fake,
                                     self.case,
                                     fx.write(os.path.join(self.tmp, "one.txt"), "UMEAN = 9\n")])
        self.assertEqual(status, 0, out + err)
        for path in stale:
            self.assertFalse(os.path.exists(path) and read(path, "rb") == b"stale\n", path)
        self.assertEqual(read(mine), "mine\n")


class TwoWriters(unittest.TestCase):
    def test_two_writers_of_one_table_each_rename_a_whole_file(self):
        # A second collection writes the table while the first is half-way through it.
        from keldranor.atomic import write_text, write_file
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "sweep.csv")

            def first(f):
                f.write("first, part one\n")
                write_text(path, "second, whole\n")
                self.assertEqual(read(path), "second, whole\n")
                f.write("first, part two\n")

            write_file(path, first)
            self.assertEqual(read(path), "first, part one\nfirst, part two\n")
            self.assertEqual(os.listdir(tmp), ["sweep.csv"])


class FullDisk(Faults):
    def limit(self, size):
        def set_limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (size, size))
        return set_limit

    def test_a_file_size_limit_is_reported_by_run_and_file_and_the_folder_replaced(self):
        fx.write(os.path.join(self.tmp, "case", "turbine.inp"), "t" * 20000)
        env = dict(os.environ, KELDRANOR_FAKE_TRACE_BYTES="50000")
        cases = [
            # (file-size limit, status, what is said): the turbine copy, then the runs' traces
            (8192, 3, "run 1 (%s): cannot write %s: File too large"
             % (os.path.join(self.out, "runs", "0001"),
                os.path.join(self.out, "runs", "0001", "turbine.inp"))),
            (40000, 1, "6 runs, 0 succeeded, 6 failed"),
        ]
        for size, expected, said in cases:
            with self.subTest(limit=size):
                status, out, err = run_tool(self.sweep_args(None, "--replace"), env=env,
                                            preexec_fn=self.limit(size))
                self.assertNoTraceback(out, err)
                self.assertEqual(status, expected, out + err)
                self.assertIn(said, out + err)
        self.assertEqual(len(fx_rows(os.path.join(self.out, "sweep.csv"))), 6)
        status, out, err = run_tool(self.sweep_args(None, "--replace"))
        self.assertEqual(status, 0, out + err)

    def test_a_full_disk_fails_the_runs_it_stops_and_the_folder_can_be_replaced(self):
        disk = self.small_disk("256k")
        out_dir = os.path.join(disk, "sweep")
        env = dict(os.environ, KELDRANOR_FAKE_TRACE_BYTES="100000")
        status, out, err = run_tool(self.sweep_args(out_dir, "-j", "1"), env=env)
        self.assertNoTraceback(out, err)
        # Runs failed, and the tables could not be written: the status of the latter.
        self.assertEqual(status, 3, out + err)
        self.assertIn("not written: cannot write %s: No space left on device"
                      % os.path.join(out_dir, "sweep.csv"), out)
        # The first runs fit, the disk fills during a later one; every run after it has
        # failed, each named with the file that could not be written.
        self.assertRegex(out, r"6 runs, [1-5] succeeded")
        self.assertRegex(out, r"failed: run 6 in %s: .*cannot write %s/\S+: No space left"
                         % ((os.path.join(out_dir, "runs", "0006"),) * 2))
        status, out, err = run_tool(["-o", out_dir, "--replace", "--run", self.fake,
                                     self.case, fx.write(self.plan, "UMEAN = 8\n")])
        self.assertEqual(status, 0, out + err)

    def test_tables_and_figures_on_a_full_disk_keep_their_earlier_bytes_and_are_named(self):
        disk = self.small_disk("1m")
        out_dir = os.path.join(disk, "sweep")
        status, out, err = run_tool(self.sweep_args(out_dir))
        self.assertEqual(status, 0, out + err)
        tables = ["sweep.csv", "sweep_units.csv", "fatigue.csv", "extremes.csv"]
        pictures = ["loads.png", "fatigue.png", "extremes.png", "curves.png"]
        before = {n: read(os.path.join(out_dir, n), "rb") for n in tables + pictures}
        cases = [
            # (room left on the disk, what cannot be written, what is written again)
            (0, tables + pictures, []),
            (16384, pictures, tables),  # a table takes a page, a figure five or more
        ]
        for room, lost, written in cases:
            with self.subTest(room=room):
                if os.path.exists(os.path.join(disk, "filler")):
                    os.remove(os.path.join(disk, "filler"))
                fill_disk(disk, room)
                status, out, err = run_tool(["--collect", out_dir])
                self.assertNoTraceback(out, err)
                self.assertEqual(status, 3, out + err)
                for name in lost:
                    path = os.path.join(out_dir, name)
                    self.assertEqual(read(path, "rb"), before[name], name)
                    self.assertIn("not written: cannot write %s: No space left on device\n"
                                  % path, out)
                for name in written:
                    self.assertNotIn("cannot write %s" % os.path.join(out_dir, name), out)
                self.assertEqual([n for n in os.listdir(out_dir) if n.endswith(".tmp")], [])
                self.assertNotIn("a file", out)
                self.assertIn("--collect %s" % out_dir, out)


class ClosedConsole(Faults):
    def test_a_console_whose_reader_has_gone_changes_neither_the_work_nor_the_status(self):
        cases = [
            # (sweep file, exit status, results of the runs)
            (PLAN, 0, ["ok"] * 6),
            ("UMEAN = 8 12 16\nISEED = 1 2\nRHO = 1.2 0.5\n", 1, ["ok", "failed"] * 6),
        ]
        for plan, expected, results in cases:
            with self.subTest(plan=plan):
                fx.write(self.plan, plan)
                read_end, write_end = os.pipe()
                os.close(read_end)  # as `... 2>&1 | head -1` once head has its line
                try:
                    proc = subprocess.Popen([sys.executable, SWEEP_TOOL] +
                                            self.sweep_args(None, "--replace"),
                                            stdout=write_end, stderr=write_end)
                finally:
                    os.close(write_end)
                self.assertEqual(proc.wait(timeout=SWEEP_TIMEOUT), expected)
                rows = fx_rows(os.path.join(self.out, "sweep.csv"))
                self.assertEqual([r["result"] for r in rows], results)
                self.assertTrue(os.path.isfile(os.path.join(self.out, "fatigue.csv")))


class FullDiskTools(Faults):
    def test_the_trace_tools_keep_an_earlier_output_whole_on_a_full_disk(self):
        from test_traces_figures import write_run
        disk = self.small_disk("1m")
        run = write_run(os.path.join(disk, "run"), steps=300)
        tools = [
            # (command, its output)
            ([os.path.join(fx.TOOLS, "fort98_to_csv.py"), run], os.path.join(run, "fort98.csv")),
            ([os.path.join(fx.TOOLS, "plot_trace.py"), run], os.path.join(run, "trace.png")),
        ]
        before = {}
        for command, output in tools:
            done = subprocess.run([sys.executable] + command, capture_output=True, text=True,
                                  timeout=120)
            self.assertEqual(done.returncode, 0, done.stderr)
            before[output] = read(output, "rb")
        fill_disk(disk, 0)
        for command, output in tools:
            with self.subTest(output=os.path.basename(output)):
                done = subprocess.run([sys.executable] + command, capture_output=True,
                                      text=True, timeout=120)
                self.assertNoTraceback(done.stderr)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn("%s: No space left on device" % output, done.stderr)
                self.assertEqual(read(output, "rb"), before[output])
                self.assertEqual([n for n in os.listdir(run) if n.endswith(".tmp")], [])


def fx_rows(path):
    import csv
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


class HostileInputs(Faults):
    def test_a_case_file_in_latin_1_runs_and_keeps_its_bytes(self):
        # The stand-in reads a case file as bytes: a Latin-1 remark or file name is taken.
        folder = os.path.join(self.tmp, "latin")
        case = fx.make_case(folder)
        os.rename(os.path.join(folder, "wind", "gen.inp"),
                  os.fsdecode(os.path.join(os.fsencode(folder), b"wind", b"d\xe9f.inp")))
        # A UTF-8 title and a Windows-1252 ellipsis (0x85) in the wind file's comment lines.
        wind = fx.GENERATED_WIND.encode().replace(b"Kaimal wind", b"Kaimal f\xc3\xbcr")
        wind = wind.replace(b"UMEAN TURB", b"UMEAN\x85 TURB")
        with open(os.fsencode(os.path.join(folder, "wind")) + b"/d\xe9f.inp", "wb") as f:
            f.write(wind)
        text = fx.CASE.encode().replace(b"wind/gen.inp", b"wind/d\xe9f.inp")
        text = text.replace(b"# kg/m3", b"# kg/m\xb3, r\xe9glage")
        with open(case, "wb") as f:
            f.write(text)
        status, out, err = run_tool(["-o", self.out, "--run", self.fake, case,
                                     fx.write(self.plan, "UMEAN = 8 12\n")])
        self.assertEqual(status, 0, out + err)
        run = os.path.join(self.out, "runs", "0002")
        self.assertIn(b"RHO      = 1.225            # kg/m\xb3, r\xe9glage\n",
                      read(os.path.join(run, "case.txt"), "rb"))
        self.assertEqual(read(os.path.join(run, "wind.inp"), "rb"),
                         wind.replace(b"11.4    0.14", b"12    0.14"))

    def test_special_files_are_refused_at_once(self):
        fifo = os.path.join(self.tmp, "fifo")
        os.mkfifo(fifo)
        folder = os.path.join(self.tmp, "folder")
        os.mkdir(folder)
        cases = [
            # (case file, sweep file, what is said)
            (fifo, self.plan, "%s: cannot read the case file: it is a named pipe (FIFO)" % fifo),
            (self.case, fifo, "%s: cannot read the sweep file: it is a named pipe (FIFO)" % fifo),
            (self.case, "/dev/zero", "/dev/zero: cannot read the sweep file: it is a device"),
            (folder, self.plan, "%s: cannot read the case file: it is a folder" % folder),
            (fx.make_case(os.path.join(self.tmp, "w"), case=fx.CASE.replace("wind/gen.inp", fifo)),
             self.plan, "%s: cannot read the wind specification file: it is a named pipe" % fifo),
            (fx.make_case(os.path.join(self.tmp, "t"), case=fx.CASE.replace("turbine.inp", "/dev/zero")),
             self.plan, "/dev/zero: cannot read the TURBINE file named in"),
        ]
        for case, sweep, said in cases:
            with self.subTest(case=case, sweep=sweep):
                status, out, err = run_tool(["-o", self.out, "--run", self.fake, case, sweep])
                self.assertEqual(status, 2, out + err)
                self.assertIn(said, err)
                self.assertFalse(os.path.exists(self.out))

    def test_slurm_folder_names_and_plans_above_the_bound_are_refused(self):
        huge = fx.write(os.path.join(self.tmp, "huge.txt"),
                        "UMEAN = %s\nISEED = %s\nDURATION = %s\n" % tuple(
                            " ".join(str(v) for v in range(1, 101)) for _ in range(3)))
        cases = [
            (["-o", os.path.join(self.tmp, "dlc%12"), "--slurm", "--run", self.fake, self.case,
              self.plan], "cannot hold a folder name with blanks, %, \\ or quotes (this one holds %)"),
            (["-o", os.path.join(self.tmp, "a\\b"), "--slurm", "--run", self.fake, self.case,
              self.plan], "(this one holds \\)"),
            (["-o", self.out, "--run", self.fake, "--max-runs", "5", self.case, self.plan],
             "the sweep makes 6 runs, more than the bound of 5"),
            (["-o", self.out, "--run", self.fake, self.case, huge],
             "the sweep makes 1000000 runs, more than the bound of 100000"),
        ]
        for args, said in cases:
            with self.subTest(args=args):
                status, out, err = run_tool(args)
                self.assertEqual(status, 2, out + err)
                self.assertIn(said, err)
                self.assertFalse(any(n.startswith(("dlc", "a\\", "sweep"))
                                     for n in os.listdir(self.tmp)))

    def test_a_template_is_counted_before_its_bins_or_runs_are_listed(self):
        # Under an address-space limit that listing these bins, or the runs of the template
        # times the other list, would pass; the refusal gives the count.
        dlc12 = "DLC = 1.2\nIEC_CLASS = I\nTURB_CLASS = B\nCUT_IN = 3\n"
        pitches = "PITCH = %s\n" % " ".join("%d" % v for v in range(1, 101))
        cases = [
            ("CUT_OUT = 1000000003\n", "the sweep makes 3000000000 runs (500000000 bins x 6 "
             "seeds of DLC 1.2, times 1 from the lists), more than the bound of 100000"),
            ("CUT_OUT = 25\nBIN = 1e-9\n", "the sweep makes 132000000000 runs (22000000000 bins "
             "x 6 seeds"),
            ("CUT_OUT = 25\nSEEDS = 1000\n" + pitches, "the sweep makes 1100000 runs (11 bins x "
             "1000 seeds of DLC 1.2, times 100 from the lists)"),
        ]
        limit = 400 * 2**20

        def bounded():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        for text, said in cases:
            with self.subTest(text=text):
                plan = fx.write(os.path.join(self.tmp, "big.txt"), dlc12 + text)
                status, out, err = run_tool(["-o", self.out, "--run", self.fake, self.case, plan],
                                            preexec_fn=bounded)
                self.assertEqual(status, 2, out + err)
                self.assertIn(said, err)
                self.assertFalse(os.path.exists(self.out))

    def test_no_lifetime_of_zero_or_inf_is_reported_as_a_result(self):
        # One wind speed without cut-in and cut-out has no share of the time: no lifetime
        # row, and the console says why; settings that give no finite lifetime are refused.
        plan = fx.write(os.path.join(self.tmp, "one.txt"), "UMEAN = 8\nIEC_CLASS = I\n")
        status, out, err = run_tool(["-o", self.out, "--run", self.fake, self.case, plan])
        self.assertEqual(status, 0, out + err)
        self.assertIn("fatigue.csv: no lifetime: one wind-speed bin (8 m/s) without CUT_IN and "
                      "CUT_OUT has no width", out)
        with open(os.path.join(self.out, "fatigue.csv"), encoding="utf-8") as f:
            self.assertNotIn("\nlifetime,", f.read())
        for setting, said in (("LIFETIME = 1e308", "LIFETIME: expected a positive number of "
                               "years, at most 1e6"),
                              ("N_EQ = 1e-300", "N_EQ: expected at least 1 cycle")):
            bad = fx.write(os.path.join(self.tmp, "bad.txt"), "UMEAN = 8 10\nIEC_CLASS = I\n"
                           "%s\n" % setting)
            status, out, err = run_tool(["-o", os.path.join(self.tmp, "bad"), "--run", self.fake,
                                         self.case, bad])
            self.assertEqual(status, 2, out + err)
            self.assertIn(said, err)

    def test_the_trace_converter_never_writes_onto_its_trace(self):
        trace = fx.write(os.path.join(self.tmp, "run", "fort.98"), " ".join(["1.0"] * 64) + "\n")
        os.link(trace, os.path.join(self.tmp, "run", "hard.csv"))
        os.symlink(trace, os.path.join(self.tmp, "run", "soft.csv"))
        for output in (trace, "hard.csv", "soft.csv", "./fort.98"):
            with self.subTest(output=output):
                done = subprocess.run([sys.executable, os.path.join(fx.TOOLS, "fort98_to_csv.py"),
                                       trace, "-o", output], capture_output=True, text=True,
                                      cwd=os.path.dirname(trace), timeout=60)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn("is the trace itself", done.stderr)
                self.assertEqual(read(trace), " ".join(["1.0"] * 64) + "\n")
        self.assertTrue(stat.S_ISREG(os.stat(trace).st_mode))

    def test_the_trace_converter_reads_a_compressed_trace_where_the_plain_one_is_gone(self):
        import gzip
        text = "".join(" ".join("%d.5" % (k + i) for i in range(64)) + "\n" for k in range(3))
        fx.write(os.path.join(self.tmp, "plain", "fort.98"), text)
        packed = os.path.join(self.tmp, "packed")
        os.makedirs(packed)
        with gzip.open(os.path.join(packed, "fort.98.gz"), "wt") as f:
            f.write(text)
        convert = [sys.executable, os.path.join(fx.TOOLS, "fort98_to_csv.py")]
        plain = subprocess.run(convert + [os.path.join(self.tmp, "plain")], capture_output=True,
                               text=True, timeout=60)
        self.assertEqual(plain.returncode, 0, plain.stderr)
        expected = read(os.path.join(self.tmp, "plain", "fort98.csv"))
        self.assertEqual(len(expected.splitlines()), 4)
        for given in (packed, os.path.join(packed, "fort.98")):
            with self.subTest(given=given):
                done = subprocess.run(convert + [given], capture_output=True, text=True,
                                      timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(read(os.path.join(packed, "fort98.csv")), expected)
                os.remove(os.path.join(packed, "fort98.csv"))


if __name__ == "__main__":
    unittest.main()
