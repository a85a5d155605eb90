"""A coupled run's motions: the loads.out reader, the motion spectra against Parseval and
their frequencies, the natural frequencies from the summary, and the figures and command."""

import json
import math
import os
import subprocess
import sys
import unittest

import sweep_fixtures as fx
from keldranor import motionfigures, readers, tracefigures
from test_traces_figures import HAVE_MATPLOTLIB, write_run

HEADING = ["", "Loads and rotor trace of every time step", " Case file case.txt", "",
           "Description: test", ""]
NAMES = ["Time", "U", "Surge", "Sway", "Heave", "Roll", "Pitch", "Yaw", "FX"]
UNITS = ["(s)", "(m/s)", "(m)", "(m)", "(m)", "(deg)", "(deg)", "(deg)", "(N)"]
# The summary's modes as the stand-in gives them: shapes in m and rad, the largest 1. The
# pitch mode holds more metres of surge than radians of pitch, yet moves the hub most in
# pitch; a free yaw has no period.
MODES = [
    {"kind": "oscillating", "period": 107.2, "shape": [1, 0, 0, 0, 0.001, 0]},
    {"kind": "oscillating", "period": 107.2, "shape": [0, 1, 0, -0.001, 0, 0]},
    {"kind": "oscillating", "period": 17.2, "shape": [0, 0, 1, 0, 0, 0]},
    {"kind": "oscillating", "period": 25.9, "shape": [0, 1, 0, 0.139, 0, 0]},
    {"kind": "oscillating", "period": 25.9, "shape": [1, 0, 0, 0, 0.139, 0]},
    {"kind": "free", "period": None, "shape": [0, 0, 0, 0, 0, 1]},
    {"kind": "complex", "period": None, "shape": None}]


def platform(modes):
    return {"platform": {"file": "platform.txt", "natural_modes": {
        "stiffness_symmetric": True, "modes": modes}}}


# Parseval for a sine at a bin frequency: the density summed over the band gives its
# variance, to the difference between numpy's symmetric Hann window and the periodic one.
PARSEVAL = 1e-4


def sines(t, amplitudes):
    """Each motion a sine: {name: (amplitude, period)} -> {name: values}, plus an offset."""
    return {n: [5.0 + a * math.sin(2 * math.pi * v / p) for v in t]
            for n, (a, p) in amplitudes.items()}


def write_loads_out(path, steps=6000, dt=0.1, amplitudes=None):
    amplitudes = amplitudes or {"Surge": (2.0, 100.0), "Pitch": (1.5, 25.0)}
    t = [k * dt for k in range(steps)]
    motion = sines(t, amplitudes)
    rows = []
    for k, v in enumerate(t):
        values = [v, 11.0] + [motion[n][k] if n in motion else 0.0 for n in readers.MOTIONS] + [5e5]
        rows.append("\t".join(repr(x) for x in values))
    fx.write(path, "\n".join(HEADING + ["\t".join(NAMES), "\t".join(UNITS)] + rows) + "\n")
    return path


class LoadsOut(fx.Scratch):
    def test_the_channels_read_by_name_with_their_units(self):
        path = write_loads_out(os.path.join(self.tmp, "loads.out"), steps=3)
        columns, units = readers.read_loads_out(path)
        self.assertEqual(list(columns), NAMES)
        self.assertEqual(units["Roll"], "deg")
        self.assertEqual(columns["Time"], [0.0, 0.1, 0.2])
        self.assertEqual(columns["FX"], [5e5] * 3)

    def test_a_file_of_another_layout_is_refused_by_line(self):
        path = write_loads_out(os.path.join(self.tmp, "loads.out"), steps=3)
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
        for name, broken, message in (
                ("short", lines[:5], "fewer than the 8 heading lines"),
                ("names", lines[:6] + ["Step\tU"] + lines[7:], "line 7 does not name"),
                ("row", lines[:9] + [lines[9] + "\t1.0"], "loads.out:10: 10 fields")):
            with self.subTest(name):
                fx.write(path, "\n".join(broken) + "\n")
                with self.assertRaisesRegex(ValueError, message):
                    readers.read_loads_out(path)


class MotionSpectra(unittest.TestCase):
    def test_each_sine_gives_its_variance_at_its_frequency(self):
        # Periods of whole segments' bins (300 s segments of a 600-s record) and one that
        # falls between bins; amplitudes of m and deg alike.
        t = [0.1 * k for k in range(6000)]
        cases = {"Surge": (2.0, 100.0), "Heave": (0.3, 15.0), "Pitch": (1.5, 25.0),
                 "Yaw": (0.2, 61.7)}
        frequency, density = motionfigures.motion_spectra(t, sines(t, cases))
        df = frequency[1] - frequency[0]
        self.assertAlmostEqual(df, 1.0 / 300.0, places=12)
        for name, (a, period) in cases.items():
            with self.subTest(name):
                k = int(density[name].argmax())
                self.assertLessEqual(abs(frequency[k] - 1.0 / period), df / 2.0 + 1e-12)
                variance = density[name].sum() * df
                tolerance = PARSEVAL if abs(300.0 / period - round(300.0 / period)) < 1e-9 \
                    else 0.02  # between bins, part of the power leaks beyond the window's lobes
                self.assertAlmostEqual(variance / (a * a / 2.0), 1.0, delta=tolerance)

    def test_a_still_motion_and_its_offset_give_no_density(self):
        t = [0.1 * k for k in range(600)]
        _, density = motionfigures.motion_spectra(t, {"Sway": [3.0] * 600})
        self.assertEqual(float(density["Sway"].max()), 0.0)


class NaturalModes(unittest.TestCase):
    def test_modes_come_lowest_first_and_a_free_mode_is_left_out(self):
        modes = motionfigures.natural_modes(platform(MODES))
        self.assertEqual([m[0] for m in modes], ["surge", "sway", "roll", "pitch", "heave"])
        self.assertAlmostEqual(modes[0][1], 1.0 / 107.2)
        for summary in ({}, {"platform": None}, platform("none"), []):
            self.assertEqual(motionfigures.natural_modes(summary), [])


@unittest.skipUnless(HAVE_MATPLOTLIB, "needs matplotlib")
class CoupledRunFigures(fx.Scratch):
    def coupled_run(self, name="run", modes=MODES):
        folder = write_run(os.path.join(self.tmp, name))
        write_loads_out(os.path.join(folder, "loads.out"), steps=600)
        with open(os.path.join(folder, "summary.json"), encoding="utf-8") as f:
            summary = json.load(f)
        if modes is not None:
            summary.update(platform(modes))
        fx.write(os.path.join(folder, "summary.json"), json.dumps(summary))
        return folder

    def test_the_trace_shows_the_six_motions_of_a_coupled_run_only(self):
        coupled = self.coupled_run()
        prescribed = self.coupled_run("prescribed", modes=None)
        self.assertIsNone(motionfigures.platform_motion(prescribed))
        platform = motionfigures.platform_motion(coupled)
        rotor = readers.read_trace(os.path.join(coupled, "fort.98"))
        names = ("surge", "sway", "heave", "roll", "pitch", "yaw")
        for given, drawn in ((platform, names), (None, ("surge", "heave", "pitch"))):
            with self.subTest(coupled=given is not None):
                fig = tracefigures.trace_figure(rotor, [], None, "t", platform=given)
                lines = {l.get_label().split()[0]: l for a in fig.axes for l in a.get_lines()
                         if l.get_label().split()[0] in names}
                self.assertEqual(sorted(lines), sorted(drawn))
                if given:  # the platform's own pitch, offset and all, not the trace's
                    self.assertAlmostEqual(max(lines["pitch"].get_ydata()), 6.5, delta=0.01)
                tracefigures.pyplot().close(fig)

    def test_the_spectrum_figure_marks_each_natural_frequency_once(self):
        folder = self.coupled_run()
        summary = readers.load_summary(os.path.join(folder, "summary.json"))
        fig = motionfigures.spectrum_figure(motionfigures.platform_motion(folder),
                                            motionfigures.natural_modes(summary), "m")
        top, bottom = fig.axes
        marked = sorted(l.get_xdata()[0] for l in top.get_lines() if l.get_linestyle() == "--")
        expected = sorted(1.0 / p for p in (107.2, 17.2, 25.9))
        self.assertEqual(len(marked), len(expected))
        for got, want in zip(marked, expected):
            self.assertAlmostEqual(got, want, delta=1e-9)
        self.assertEqual(sorted(t.get_text() for t in top.texts),
                         ["heave 17.2 s", "roll/pitch 25.9 s", "surge/sway 107.2 s"])
        tracefigures.pyplot().close(fig)

    def test_the_command_draws_a_coupled_run_and_refuses_another(self):
        command = os.path.join(fx.TOOLS, "plot_motion_spectrum.py")
        folder = self.coupled_run()
        done = subprocess.run([sys.executable, command, folder], capture_output=True, text=True,
                              timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(os.path.getsize(os.path.join(folder, "motion_spectrum.png")) > 0)
        other = write_run(os.path.join(self.tmp, "other"))
        done = subprocess.run([sys.executable, command, other], capture_output=True, text=True,
                              timeout=120)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("holds no coupled run", done.stderr)


if __name__ == "__main__":
    unittest.main()
