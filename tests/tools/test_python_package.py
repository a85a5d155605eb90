"""The Python package: its readers against the stand-in's own files, the library driven
through keldranor.Library to the stand-in's loads bit for bit, the surge example against its
static offset, run_case and sweep, and the package installed by pip."""

import gzip
import json
import os
import shutil
import subprocess
import sys
import textwrap
import unittest

import numpy as np

import sweep_fixtures as fx
import keldranor
from keldranor import readers

RUN = os.environ.get("KELDRANOR_RUN")
EXAMPLES = os.path.join(fx.SOURCE, "examples")

# A host of its own in a process of its own (one model per process): runs the case at
# CASE in the current folder with the body at rest, or fed the arrays of a dump, and saves
# every call's FEXT(1..6) to loads.npy.
HOST = textwrap.dedent("""\
    import os, sys
    import numpy as np
    sys.path.insert(0, sys.argv[1])
    import keldranor
    case, dump = sys.argv[2], sys.argv[3]
    values = {}
    for line in open(case, encoding="utf-8"):
        line = line.split("#", 1)[0]
        if "=" in line:
            k, v = line.split("=", 1)
            values[k.strip()] = v.split()
    folder = os.path.dirname(case)
    dt = float(values["DT"][0])
    arrays = keldranor.HostArrays(
        mode=int(values["MODE"][0]), dt=dt, rho=float(values["RHO"][0]),
        hubpos=[float(v) for v in values["HUBPOS"]],
        files=[os.path.join(folder, values["WIND"][0]),
               os.path.join(folder, values["TURBINE"][0]), values["RESULT"][0]])
    library = keldranor.Library()
    loads = []
    if dump:
        with open(dump, "rb") as f:
            header = f.readline()
            assert header == b"KELDRANOR host arrays 1 IBODY 1\\n", header
            records = np.frombuffer(f.read(), dtype="<i4").reshape(-1, 24)
        reals = records[:, 2:].view("<f4")
        for words, r in zip(records, reals):
            arrays.set_step(r[0], bool(words[0]), int(words[1]), velocity=r[1:4],
                            transf=r[4:13], omega=r[13:16], acceleration=r[16:22])
            assert library.call(arrays) == 0
            loads.append(arrays.fext[:6].copy())
    else:
        steps = round(float(values["DURATION"][0]) / dt)
        for k in range(steps):
            # TSIM as the stand-in forms it: the float of k * DT computed in double.
            arrays.set_step(np.float32(k * dt), k == 0)
            assert library.call(arrays) == 0
            loads.append(arrays.fext[:6].copy())
    np.save("loads.npy", np.array(loads, dtype=np.float32))
    """)

LOADS = ["FX [N]", "FY [N]", "FZ [N]", "MX [N m]", "MY [N m]", "MZ [N m]"]


def library_env():
    env = dict(os.environ)
    env["KELDRANOR_LIBRARY"] = os.path.join(os.path.dirname(RUN), "libkeldranor.so")
    preload = os.environ.get("KELDRANOR_SANITIZER_PRELOAD")
    if preload:
        # A sanitized build: its runtime goes first, and the interpreter, which keeps its
        # objects to the end by design, is not counted for leaks.
        env["LD_PRELOAD"] = preload
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    return env


@unittest.skipUnless(RUN, "KELDRANOR_RUN names no stand-in")
class StandinRuns(fx.Scratch):
    def standin(self, case, *options):
        out = os.path.join(self.tmp, "standin")
        done = subprocess.run([RUN, *options, "-o", out, case], check=True,
                              capture_output=True, text=True)
        self.printed = done.stdout
        return out


class LibraryMatchesStandin(StandinRuns):
    """The loads of a Python host equal the stand-in's loads.csv bit for bit."""

    def python_host(self, case, dump=""):
        folder = os.path.join(self.tmp, "python")
        os.makedirs(folder)
        subprocess.run([sys.executable, "-c", HOST, fx.TOOLS, case, dump], cwd=folder,
                       check=True, env=library_env(), stdout=subprocess.DEVNULL)
        return folder, np.load(os.path.join(folder, "loads.npy"))

    def assert_same_bits(self, standin, loads):
        frame = keldranor.read_loads_csv(standin)
        expected = frame[LOADS].to_numpy(np.float32)
        self.assertEqual(loads.shape, expected.shape)
        self.assertGreater(np.abs(expected[:, 0]).min(), 1e5)  # a rotor that pushes
        different = np.flatnonzero((loads.view(np.uint32) != expected.view(np.uint32)).any(1))
        self.assertEqual(different.size, 0, "calls %s differ" % different[:5])

    def test_body_at_rest(self):
        # The kaimal case without its motion keys: every bundled case moves its body.
        case = os.path.join(self.tmp, "rest.txt")
        with open(os.path.join(EXAMPLES, "kaimal", "case.txt"), encoding="utf-8") as f:
            kept = [line for line in f if line.split("=")[0].strip() not in ("SURGE", "PITCH")]
        with open(case, "w", encoding="utf-8") as f:
            f.write("".join(kept).replace("wind.inp", os.path.join(EXAMPLES, "kaimal", "wind.inp"))
                    .replace("turbine.inp", os.path.join(EXAMPLES, "kaimal", "turbine.inp")))
        standin = self.standin(case)
        self.assertIn("the body is at rest", self.printed)
        folder, loads = self.python_host(case)
        self.assert_same_bits(standin, loads)
        # The traces land in the host's current folder, and say the same.
        with open(os.path.join(folder, "fort.99"), "rb") as a, \
                open(os.path.join(standin, "fort.99"), "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_moving_body_fed_the_stand_in_arrays(self):
        case = os.path.join(EXAMPLES, "kaimal", "case.txt")
        dump = os.path.join(self.tmp, "host.bin")
        standin = self.standin(case, "--dump-host-arrays", dump)
        self.assertEqual(os.path.getsize(dump) - len("KELDRANOR host arrays 1 IBODY 1\n"),
                         6000 * 96)
        _, loads = self.python_host(case, dump)
        self.assert_same_bits(standin, loads)
        # The body moves: surge velocity and pitch rate are in the arrays fed.
        with open(dump, "rb") as f:
            f.readline()
            reals = np.frombuffer(f.read(), dtype="<f4").reshape(-1, 24)
        self.assertGreater(np.abs(reals[:, 3]).max(), 0.1)   # BODYMOT(7), m/s
        self.assertGreater(np.abs(reals[:, 16]).max(), 0.01)  # VELLOC(5), rad/s

    def test_dump_of_a_repeated_call(self):
        case = os.path.join(EXAMPLES, "series", "case.txt")  # IREPEAT = 1
        dump = os.path.join(self.tmp, "host.bin")
        self.standin(case, "--dump-host-arrays", dump)
        with open(dump, "rb") as f:
            f.readline()
            words = np.frombuffer(f.read(), dtype="<i4").reshape(-1, 24)
        self.assertEqual(words[:4, 0].tolist(), [1, 1, 0, 0])  # IFIRST
        self.assertEqual(words[:4, 1].tolist(), [0, 1, 0, 1])  # IREPEAT
        tsim = words[:, 2].view("<f4")
        self.assertEqual(tsim[2], np.float32(0.1))
        self.assertEqual(tsim[2], tsim[3])

    def test_dump_refused(self):
        """A dump that cannot be written stops the run before its first step; one named like
        a file the run reads or writes is refused before anything is written."""
        kaimal = os.path.join(self.tmp, "kaimal")
        shutil.copytree(os.path.join(EXAMPLES, "kaimal"), kaimal)
        out = os.path.join(self.tmp, "o")
        for dump, status in [(os.path.join(self.tmp, "no", "d.bin"), 4),
                             (os.path.join(kaimal, "wind.inp"), 3),
                             (os.path.join(out, "loads.csv"), 3)]:
            with self.subTest(dump=dump):
                with open(os.path.join(kaimal, "wind.inp"), "rb") as f:
                    wind = f.read()
                done = subprocess.run([RUN, "--dump-host-arrays", dump, "-o", out,
                                       os.path.join(kaimal, "case.txt")],
                                      capture_output=True, text=True)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn(os.path.basename(dump), done.stderr)
                with open(os.path.join(kaimal, "wind.inp"), "rb") as f:
                    self.assertEqual(f.read(), wind)


class Readers(StandinRuns):
    """The frames hold what the stand-in wrote, plain or compressed."""

    def test_loads_and_traces(self):
        out = self.standin(os.path.join(EXAMPLES, "kaimal", "case.txt"))
        loads = keldranor.read_loads_csv(out)
        columns = readers.read_loads_csv(os.path.join(out, "loads.csv"))
        self.assertEqual(loads["MZ [N m]"].dtype, np.float32)
        self.assertEqual(loads["MZ [N m]"].tolist(), columns["MZ [N m]"])
        self.assertEqual(loads["IERR"].tolist(), [0] * 6000)

        table = keldranor.read_loads_out(out)
        self.assertEqual(len(table), 6000)
        self.assertEqual(table.attrs["units"]["MY"], "N-m")
        np.testing.assert_allclose(table["FX"], loads["FX [N]"], rtol=1e-6)

        f98, f99 = keldranor.read_fort98(out), keldranor.read_fort99(out)
        self.assertEqual(f98.shape, (6000, 64))
        self.assertEqual(f99.shape, (6000, 8))
        np.testing.assert_allclose(f99["FX [N]"], loads["FX [N]"], rtol=1e-6)
        np.testing.assert_allclose(f98["F_T [N]"], loads["FX [N]"], rtol=1e-5)
        for name in ("fort.98", "fort.99"):
            with open(os.path.join(out, name), "rb") as src, \
                    gzip.open(os.path.join(out, name + ".gz"), "wb") as dst:
                shutil.copyfileobj(src, dst)
            os.remove(os.path.join(out, name))
        self.assertTrue(keldranor.read_fort98(out).equals(f98))
        self.assertTrue(keldranor.read_fort99(os.path.join(out, "fort.99")).equals(f99))

        summary = keldranor.read_summary(out)
        self.assertIsInstance(summary, dict)
        self.assertEqual(summary["exit_status"], 0)


class ReaderFaults(fx.Scratch):
    def write(self, name, text):
        path = os.path.join(self.tmp, name)
        with open(path, "w", encoding="ascii") as f:
            f.write(text)
        return path

    def test_asterisks_read_as_nan(self):
        line = ["%20.5f" % v for v in range(64)]
        line[8] = " " + "*" * 18
        self.write("fort.98", "".join(line) + "\n")
        frame = keldranor.read_fort98(self.tmp)
        self.assertTrue(np.isnan(frame["F_T [N]"][0]))
        self.assertEqual(frame["time [s]"][0], 0.0)

    def test_wrong_files(self):
        self.write("fort.99", "1.0 2.0 3.0\n")
        with self.assertRaisesRegex(ValueError, "3 fields a line"):
            keldranor.read_fort99(self.tmp)
        self.write("summary.json", "[1, 2]")
        with self.assertRaisesRegex(ValueError, "does not hold an object"):
            keldranor.read_summary(self.tmp)
        with self.assertRaisesRegex(FileNotFoundError, "holds no loads.csv"):
            keldranor.read_loads_csv(self.tmp)
        self.write("loads.out", "\n" * 6 + "FX\tFY\n(N)\t(N)\n1\t2\n")
        with self.assertRaisesRegex(ValueError, "does not name the channels"):
            keldranor.read_loads_out(self.tmp)

    def test_host_arrays_refuse_what_does_not_fit(self):
        with self.assertRaisesRegex(ValueError, "longer than the 120"):
            keldranor.HostArrays(files=["w" * 121, "t", "r"])
        with self.assertRaisesRegex(ValueError, "body 2 of 1"):
            keldranor.HostArrays(ibody=2)

    def test_library_refuses_arrays_it_would_read_past(self):
        from keldranor.library import check_arrays
        arrays = keldranor.HostArrays(nbody=2, ibody=2)
        check_arrays(arrays)
        for name, value in [("iwork", np.zeros(700, np.int32)),
                            ("transf", np.zeros(9, np.float32)),
                            ("fext", np.zeros(9, np.float64))]:
            bad = keldranor.HostArrays(nbody=2, ibody=2)
            setattr(bad, name, value)
            with self.assertRaisesRegex(ValueError, name.upper()):
                check_arrays(bad)


@unittest.skipUnless(RUN, "KELDRANOR_RUN names no stand-in")
class SurgeExample(fx.Scratch):
    def test_static_offset(self):
        """Over ten natural periods the mean surge is the mean thrust over the stiffness:
        the mean of m x'' + c x' vanishes but for the start's transient."""
        out = os.path.join(self.tmp, "surge")
        mass, period = 2.0e7, 60.0
        subprocess.run([sys.executable, os.path.join(EXAMPLES, "python_host", "surge_host.py"),
                        os.path.join(EXAMPLES, "kaimal", "case.txt"), "-o", out,
                        "--mass", str(mass), "--period", str(period)],
                       check=True, env=library_env(), stdout=subprocess.DEVNULL)
        rows = np.loadtxt(os.path.join(out, "surge.csv"), delimiter=",", skiprows=1)
        k = mass * (2 * np.pi / period) ** 2
        offset = rows[:, 3].mean() / k
        self.assertGreater(offset, 1.0)
        self.assertAlmostEqual(rows[:, 1].mean() / offset, 1.0, delta=0.03)
        # The body moves, and the thrust answers: it is not that of the body at rest.
        self.assertGreater(np.abs(rows[:, 2]).max(), 0.05)
        self.assertTrue(os.path.isfile(os.path.join(out, "fort.98")))


@unittest.skipUnless(RUN, "KELDRANOR_RUN names no stand-in")
class RunAndSweep(fx.Scratch):
    def test_run_case(self):
        run = keldranor.run_case(os.path.join(EXAMPLES, "kaimal", "case.txt"),
                                 out=os.path.join(self.tmp, "run"), program=RUN)
        self.assertEqual(run.status, 0)
        self.assertEqual(len(run.loads()), 6000)
        self.assertEqual(run.summary()["steps"], 6000)

    def test_failed_run(self):
        case = os.path.join(self.tmp, "case.txt")
        with open(case, "w") as f:
            f.write("DT = 0.1\n")
        with self.assertRaises(keldranor.RunFailed) as caught:
            keldranor.run_case(case, out=os.path.join(self.tmp, "run"), program=RUN)
        self.assertEqual(caught.exception.outputs.status, 3)
        self.assertIn("WIND", str(caught.exception))

    def test_sweep(self):
        shutil.copytree(os.path.join(EXAMPLES, "kaimal"), os.path.join(self.tmp, "kaimal"))
        sweep_file = os.path.join(self.tmp, "tiny.txt")
        with open(sweep_file, "w") as f:
            f.write("UMEAN = 8.0 11.4\nDURATION = 20\n")
        done = keldranor.sweep(os.path.join(self.tmp, "kaimal", "case.txt"), sweep_file,
                               out=os.path.join(self.tmp, "sweep"), program=RUN)
        table = done.table()
        self.assertEqual(table["run"].tolist(), [1, 2])
        self.assertEqual(table["UMEAN"].tolist(), [8.0, 11.4])
        self.assertEqual(len(keldranor.read_loads_csv(done.run_folder(2))), 200)


class Installed(fx.Scratch):
    """pip installs the package offline (Debian's setuptools, no build isolation)."""

    def test_one_version(self):
        """The package's version is the project's (CMakeLists.txt)."""
        import re
        with open(os.path.join(fx.SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
            project = re.search(r"project\(keldranor VERSION ([0-9.]+)", f.read()).group(1)
        with open(os.path.join(fx.SOURCE, "pyproject.toml"), encoding="utf-8") as f:
            packaged = re.search(r'^version = "([^"]+)"', f.read(), re.M).group(1)
        self.assertEqual((packaged, keldranor.__version__), (project, project))

    def test_pip_target(self):
        # From a copy: setuptools builds in the tree it is given.
        source = os.path.join(self.tmp, "source")
        shutil.copytree(fx.TOOLS, os.path.join(source, "tools"),
                        ignore=shutil.ignore_patterns("__pycache__"))
        os.makedirs(os.path.join(source, "docs"))
        for name in ("pyproject.toml", os.path.join("docs", "python.md")):
            shutil.copy(os.path.join(fx.SOURCE, name), os.path.join(source, name))
        target = os.path.join(self.tmp, "site")
        done = subprocess.run([sys.executable, "-m", "pip", "install", "--quiet", "--no-index",
                               "--no-build-isolation", "--target", target, source],
                              capture_output=True, text=True, cwd=self.tmp)
        if done.returncode != 0 and "No module named pip" in done.stderr:
            self.skipTest("no pip for %s" % sys.executable)
        self.assertEqual(done.returncode, 0, done.stderr)
        env = dict(os.environ, PYTHONPATH=target)
        probe = subprocess.run(
            [sys.executable, "-c", "import keldranor, json; print(json.dumps("
             "[keldranor.__file__, keldranor.read_loads_csv.__module__]))"],
            capture_output=True, text=True, env=env, cwd=self.tmp, check=True)
        where, module = json.loads(probe.stdout)
        self.assertTrue(where.startswith(target), where)
        self.assertEqual(module, "keldranor.frames")
        for command in ("keldranor-sweep", "keldranor-plot-trace", "keldranor-plot-spectrum",
                        "keldranor-plot-motion-spectrum", "keldranor-fort98-to-csv"):
            script = os.path.join(target, "bin", command)
            helped = subprocess.run([sys.executable, script, "--help"], capture_output=True,
                                    text=True, env=env, cwd=self.tmp)
            self.assertEqual(helped.returncode, 0, command + ": " + helped.stderr)
            self.assertIn("usage", helped.stdout.lower(), command)


if __name__ == "__main__":
    unittest.main()
