"""The cycles file of a run, the sweep's Markov matrices and statistics.csv, from run folders
written here in the cycles file's layout."""

import csv
import json
import math
import os
import random
import struct
import unittest

import sweep_fixtures as fx
from keldranor import markov, tables
from keldranor.collect import collect
from keldranor.local import write_exit_status

CHANNELS = ["FX", "FY", "FZ", "MX", "MY", "MZ"]


def cycles_bytes(cycles, names=CHANNELS):
    """A cycles file: the header line, then (channel, count code, range, mean) records."""
    head = ("KELDRANOR cycles 1 %s\n" % " ".join(names)).encode("ascii")
    return head + b"".join(struct.pack("<BBff", names.index(ch), code, r, m)
                           for ch, code, r, m in cycles)


def single(v):
    """v as a float32 holds it, as the file gives it back."""
    return struct.unpack("<f", struct.pack("<f", v))[0]


def read_table(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.reader(line for line in f if not line.startswith("#")))


class CyclesFile(fx.Scratch):
    def read(self, data):
        path = os.path.join(self.tmp, "cycles.bin")
        with open(path, "wb") as f:
            f.write(data)
        got = []
        names = markov.read_cycles(path, lambda *c: got.append(c))
        return names, got

    def test_records_come_back_with_their_channel_and_count(self):
        names, got = self.read(cycles_bytes([("FX", 2, 100.5, -3.25), ("MZ", 1, 7.0, 2.0),
                                             ("FX", 1, 0.0, 1e6)]))
        self.assertEqual(names, CHANNELS)
        self.assertEqual(got, [("FX", 100.5, -3.25, 1.0), ("MZ", 7.0, 2.0, 0.5),
                               ("FX", 0.0, 1e6, 0.5)])
        self.assertEqual(self.read(cycles_bytes([]))[1], [])

    def test_a_file_that_is_not_whole_is_refused_by_byte(self):
        good = cycles_bytes([("FX", 2, 1.0, 0.0)] * 3)
        head = len("KELDRANOR cycles 1 FX FY FZ MX MY MZ\n")
        for data, message in (
                (good[:-3], "ends in a part record at byte %d" % (head + 20)),
                (good[:head + 10] + struct.pack("<BBff", 6, 2, 1.0, 0.0),
                 "the record at byte %d is not a cycle of its 6 channels" % (head + 10)),
                (good[:head] + struct.pack("<BBff", 0, 3, 1.0, 0.0),
                 "the record at byte %d" % head),
                (good[:head] + struct.pack("<BBff", 0, 2, float("nan"), 0.0), "is not a cycle"),
                (good[:head] + struct.pack("<BBff", 0, 2, -1.0, 0.0), "is not a cycle"),
                (b"KELDRANOR cycles 2 FX\n", "not a cycles file"),
                (b"KELDRANOR cycles 1\n", "not a cycles file"),
                (b"\xff\xfe", "not a cycles file")):
            with self.subTest(data=data[:40]):
                with self.assertRaisesRegex(ValueError, message):
                    self.read(data)


class SweepMatrices(fx.Scratch):
    """Two bins (8 and 12 m/s) of two seeds, each run with random cycles of FX and MZ."""

    def make_sweep(self, bins=10):
        rng = random.Random(3)
        self.plan = {"keys": ["UMEAN", "ISEED"], "rows": [], "fatigue": {
            "v_ave": 10.0, "iec_class": "I", "cut_in": 6.0, "cut_out": 14.0,
            "woehler": ["3", "4", "10"], "lifetime": 20.0, "n_eq": 1e7, "availability": 0.95,
            "markov_bins": bins}}
        self.runs = {}
        for n, (u, seed) in enumerate(((8, 1), (8, 2), (12, 1001), (12, 1002)), 1):
            folder = "runs/%04d" % n
            self.plan["rows"].append({"run": n, "folder": folder,
                                      "values": {"UMEAN": str(u), "ISEED": str(seed)}})
            cycles = [(ch, rng.choice((1, 2)), rng.uniform(0, 90 + 10 * n), rng.uniform(-30, 30))
                      for ch in ("FX", "MZ") for _ in range(200)]
            s = json.loads(fx.summary(float(u), seed, 1.0))
            s.update(steps=600, dt=0.5)
            for ch in ("FX", "MZ"):
                mine = [(single(r), c / 2.0) for name, c, r, _ in cycles if name == ch]
                s["loads"][ch] = {"mean": 2.0 * n, "std": 1.0 + n, "min": -60.0 - n,
                                  "max": 60.0 + n, "time_of_max": 1.0 * n, "time_of_min": 2.0,
                                  "del_1hz": {"m%s" % m: (math.fsum(k * r ** m for r, k in mine)
                                                          / 300.0) ** (1.0 / m)
                                              for m in (3, 4, 10)}}
            for ch in ("FY", "FZ", "MX", "MY"):
                s["loads"][ch] = {"mean": 0.0, "std": 0.0, "min": 0.0, "max": 0.0}
            out = os.path.join(self.tmp, folder, "out")
            fx.write(os.path.join(out, "summary.json"), json.dumps(s))
            with open(os.path.join(out, "cycles.bin"), "wb") as f:
                f.write(cycles_bytes(cycles))
            write_exit_status(os.path.join(self.tmp, folder), 0)
            self.runs[n] = cycles

    def test_the_lifetime_damage_of_the_matrix_brackets_the_fatigue_row(self):
        self.make_sweep()
        collect(self.plan, self.tmp)
        with open(os.path.join(self.tmp, "fatigue.csv"), encoding="utf-8") as f:
            fatigue = {r["wind_speed"]: r for r in csv.DictReader(
                l for l in f if not l.startswith("#"))}
        for ch in ("FX", "MZ"):
            table = read_table(os.path.join(self.tmp, "markov_%s.csv" % ch))
            self.assertEqual(table[0][:2], ["range_low", "range_high"])
            self.assertEqual((len(table) - 1, len(table[0]) - 2), (10, 10))
            # Common edges: ranges up to the largest max - min of any run (run 4: 128).
            self.assertEqual(float(table[-1][1]), 128.0)
            # Means from the smallest minimum (-64) to the largest maximum (64) of any run.
            self.assertEqual([float(c) for c in table[0][2:4]], [-57.6, -44.8])
            cells = [(float(r[0]), float(r[1]), [float(v) for v in r[2:]]) for r in table[1:]]
            for m in (3, 4, 10):
                life = float(fatigue["lifetime"]["%s_del_m%d" % (ch, m)]) ** m * 1e7
                low = math.fsum(n * lo ** m for lo, _, row in cells for n in row)
                high = math.fsum(n * hi ** m for _, hi, row in cells for n in row)
                self.assertLess(low, life)
                self.assertLess(life, high)
        # No matrix for a channel that is zero throughout.
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "markov_FY.csv")))

    def test_the_matrix_holds_every_cycle_scaled_to_the_lifetime(self):
        self.make_sweep(bins=4)
        collect(self.plan, self.tmp)
        table = read_table(os.path.join(self.tmp, "markov_FX.csv"))
        total = math.fsum(float(v) for row in table[1:] for v in row[2:])
        speeds, p, _ = tables.bin_probabilities([{"wind_speed": 8.0}, {"wind_speed": 12.0}],
                                                10.0, 6.0, 14.0)
        per_second = [math.fsum(c / 2.0 for runs in pair for ch, c, _, _ in self.runs[runs]
                                if ch == "FX") / 2 / 300.0 for pair in ((1, 2), (3, 4))]
        by_hand = 0.95 * 20 * 365.25 * 86400 * math.fsum(a * b for a, b in zip(p, per_second))
        self.assertAlmostEqual(total / by_hand, 1, delta=1e-12)
        self.assertEqual(len(table) - 1, 4)

    def test_a_run_without_its_cycles_leaves_no_matrix_and_says_why(self):
        self.make_sweep()
        os.remove(os.path.join(self.tmp, "runs/0003/out/cycles.bin"))
        results = collect(self.plan, self.tmp)
        self.assertFalse([n for n in os.listdir(self.tmp) if n.startswith("markov_")])
        self.assertTrue(any(n.startswith("no Markov matrices: ") and "runs/0003/out/cycles.bin"
                            in n and "No such file" in n for n in results[0]["notes"]),
                        results[0]["notes"])


class Statistics(unittest.TestCase):
    def test_bins_give_the_seed_means_and_the_largest_absolute_value_with_its_run(self):
        def run(u, folder, mean, std, lo, hi):
            return {"wind_speed": u, "folder": folder, "summary": {"loads": {"MZ": {
                "mean": mean, "std": std, "min": lo, "max": hi, "time_of_min": 4.0,
                "time_of_max": 5.0}}}}

        runs = [run(8, "runs/1", 1.0, 2.0, -9.0, 5.0), run(8, "runs/2", 3.0, 4.0, -2.0, 7.0),
                {"wind_speed": 8, "folder": "runs/3", "summary": None}]
        header, columns, rows = tables.statistics_table(runs, channels=["MZ"])
        got = dict(zip(columns, rows[0]))
        self.assertEqual(got, {"wind_speed": "8.0", "channel": "MZ", "seeds": 2, "mean": "2.0",
                               "std": "3.0", "min": "-5.5", "max": "6.0", "max_abs": "9.0",
                               "max_abs_folder": "runs/1", "max_abs_time": "4.0"})


if __name__ == "__main__":
    unittest.main()
