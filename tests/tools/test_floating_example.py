"""The floating example: the platform's natural periods against the published ones, the
derivation script against the bundled file, the sea states the wave-force script writes, and
the plan of its DLC 1.2 sweep with each bin's starting offset."""

import math
import os
import shutil
import subprocess
import sys
import unittest

import numpy as np

import sweep_fixtures as fx
from keldranor.plan import plan_sweep
from keldranor.turbine import read_turbine

EXAMPLE = os.path.join(fx.SOURCE, "examples", "floating")
sys.path.insert(0, EXAMPLE)
import make_platform  # noqa: E402
import make_waves  # noqa: E402

# Published natural periods of the whole system (s) and how near a linear model with
# constant low-frequency added mass and no surge-pitch added-mass coupling comes to them.
PUBLISHED = {"surge": (107.0, 0.02), "heave": (17.3, 0.02), "pitch": (26.8, 0.05)}
# The JONSWAP form's normalisation holds Hs to about 1 %; the band 0.2-2.5 rad/s leaves
# out about 1 % of m0 above it.
HS_TOLERANCE = 0.02
DOF = ["surge", "sway", "heave", "roll", "pitch", "yaw"]


def read_matrices(path):
    """The 6 x 6 matrices of a platform file, read on their own (rows split by commas)."""
    found = {}
    with open(path, encoding="ascii") as f:
        for line in f:
            line = line.split("#")[0]
            if "=" in line:
                key, values = line.split("=", 1)
                numbers = values.replace(",", " ").split()
                if len(numbers) == 36:
                    found[key.strip().upper()] = np.array([float(v) for v in numbers]).reshape(6, 6)
    return found


def natural_modes(path):
    """Undamped natural periods (s) and mode shapes of C x = w^2 (M + A) x, shortest
    frequency first."""
    m = read_matrices(path)
    inertia = m["MASS"] + m.get("ADDED_MASS", 0.0)
    w2, shapes = np.linalg.eig(np.linalg.solve(inertia, m["STIFFNESS"]))
    order = np.argsort(w2.real)
    return 2.0 * math.pi / np.sqrt(w2.real[order]), shapes.real[:, order]


class Platform(unittest.TestCase):
    def test_the_bundled_file_is_what_the_derivation_writes(self):
        with open(os.path.join(EXAMPLE, "platform.txt"), encoding="ascii") as f:
            self.assertEqual(f.read(), make_platform.platform_text())

    def test_natural_periods_are_near_the_published_ones(self):
        periods, shapes = natural_modes(os.path.join(EXAMPLE, "platform.txt"))
        by_dof = {}
        for period, shape in zip(periods, shapes.T):
            # The degree that moves most, lengths in m and angles as the hub's motion (90 m).
            scaled = np.abs(shape) * np.array([1, 1, 1, 90, 90, 90])
            by_dof.setdefault(DOF[int(np.argmax(scaled))], period)
        for name, (published, tolerance) in PUBLISHED.items():
            with self.subTest(mode=name):
                self.assertAlmostEqual(by_dof[name] / published, 1.0, delta=tolerance,
                                       msg="%s period %.2f s" % (name, by_dof[name]))
        self.assertAlmostEqual(by_dof["roll"], by_dof["pitch"], delta=1e-6 * by_dof["pitch"])

    def test_mass_and_added_mass_are_symmetric_positive_definite(self):
        m = read_matrices(os.path.join(EXAMPLE, "platform.txt"))
        inertia = m["MASS"] + m["ADDED_MASS"]
        np.testing.assert_array_equal(inertia, inertia.T)
        self.assertGreater(np.linalg.eigvalsh(inertia).min(), 0.0)
        self.assertGreater(np.linalg.eigvalsh(m["STIFFNESS"]).min(), 0.0)


class Waves(fx.Scratch):
    def write(self, duration, step):
        subprocess.run([sys.executable, os.path.join(EXAMPLE, "make_waves.py"), "-o", self.tmp,
                        "--duration", str(duration), "--step", str(step)], check=True,
                        capture_output=True, timeout=120)

    def read(self, umean):
        return np.loadtxt(os.path.join(self.tmp, make_waves.file_name(umean)), delimiter=",",
                          skiprows=1)

    def test_the_heave_force_holds_a_sea_of_the_stated_height_and_peak(self):
        # One period of the component grid: the transform's bins are the components.
        self.write(make_waves.REPEAT, 0.2)
        for umean, hs, tp in make_waves.SEA_STATES[::5]:
            with self.subTest(umean=umean):
                rows = self.read(umean)[:-1]  # the last row repeats the first
                omega = 2.0 * math.pi * np.fft.rfftfreq(len(rows), 0.2)
                fz = 2.0 * np.fft.rfft(rows[:, 3]) / len(rows)
                fx_ = 2.0 * np.fft.rfft(rows[:, 1]) / len(rows)
                band = (omega > 0.9 * make_waves.OMEGA_LOW) & (omega < 1.1 * make_waves.OMEGA_HIGH)
                surge, heave = make_waves.excitation(omega[band])
                eta = fz[band] / heave
                self.assertAlmostEqual(4.0 * math.sqrt(np.sum(np.abs(eta) ** 2) / 2.0) / hs,
                                       1.0, delta=HS_TOLERANCE)
                peak = omega[band][np.argmax(np.abs(eta))]
                self.assertAlmostEqual(2.0 * math.pi / peak / tp, 1.0, delta=0.05)
                # Surge force 90 degrees ahead of the elevation, of the stated size.
                big = np.abs(eta) > 0.1 * np.abs(eta).max()
                ratio = fx_[band][big] / (eta[big] * surge[big])
                np.testing.assert_allclose(ratio, 1j, atol=1e-3)
                np.testing.assert_allclose(rows[:, 5], -make_waves.PITCH_ARM * rows[:, 1],
                                           rtol=1e-5)

    def test_each_file_covers_the_run_in_increasing_whole_rows(self):
        self.write(610, 0.2)
        for umean, _, _ in make_waves.SEA_STATES:
            rows = self.read(umean)
            self.assertEqual(rows.shape, (3051, 7))
            self.assertEqual((rows[0, 0], rows[-1, 0]), (0.0, 610.0))
            self.assertTrue(np.all(np.diff(rows[:, 0]) > 0))
            np.testing.assert_array_equal(rows[:, [2, 4, 6]], 0.0)


class Sweep(fx.Scratch):
    def test_the_dlc_12_sweep_gives_every_bin_its_own_sea_state(self):
        folder = os.path.join(self.tmp, "floating")
        shutil.copytree(EXAMPLE, folder, ignore=shutil.ignore_patterns("waves", "__pycache__"))
        subprocess.run([sys.executable, os.path.join(folder, "make_waves.py"), "--duration", "20"],
                       check=True, capture_output=True, timeout=120)
        plan = plan_sweep(os.path.join(folder, "case.txt"), os.path.join(folder, "dlc12.txt"))
        self.assertEqual(len(plan["rows"]), 66)
        for row in plan["rows"]:
            values = row["values"]
            name = make_waves.file_name(int(values["UMEAN"]))
            self.assertEqual(values["WAVE_FORCE"], "waves/" + name)
            self.assertEqual(values["PLATFORM"], "waves/platform_%s.txt" % name[:-4])

    def test_each_bin_starts_at_its_static_offset_under_the_mean_thrust(self):
        subprocess.run([sys.executable, os.path.join(EXAMPLE, "make_waves.py"), "-o", self.tmp,
                        "--duration", "1"], check=True, capture_output=True, timeout=120)
        turbine = read_turbine(os.path.join(EXAMPLE, "turbine.inp"))
        k = 0.5 * 1.225 * math.pi * turbine["radius"] ** 2
        for umean, _, _ in make_waves.SEA_STATES:
            with self.subTest(umean=umean):
                path = os.path.join(self.tmp, "platform_u%02d.txt" % umean)
                c = read_matrices(path)["STIFFNESS"]
                with open(path, encoding="ascii") as f:
                    initial = [l for l in f if l.startswith("INITIAL")][0]
                x = [float(v) for v in initial.split("=")[1].split()]
                thrust = k * float(np.interp(umean, *turbine["ct"])) * umean ** 2
                # C x = F: the thrust in surge, its moment at the hub 90 m up in pitch; the
                # file's three decimals.
                self.assertAlmostEqual(x[0], thrust / c[0, 0], delta=1e-3)
                self.assertAlmostEqual(x[4], math.degrees(thrust * 90.0 / c[4, 4]), delta=1e-3)
                self.assertEqual([x[1], x[2], x[3], x[5]], [0.0] * 4)


if __name__ == "__main__":
    unittest.main()
