"""Fatigue and IEC load-case tools: rainflow, DELs, lifetime, turbulence classes, templates."""

import math
import os
import random
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))

from keldranor import dlc, fatigue, iec, scatter, tables  # noqa: E402

# Sums of a few hundred doubles: a relative error of 1e-12 is far above their rounding.
REL = 1e-12
# The worked IEC values are quoted to 4 or 5 significant digits.
QUOTED = 5e-5


def by_definition(series):
    """Turning points by their definition: drop repeats, keep the ends and sign changes."""
    values = [series[0]] + [v for a, v in zip(series, series[1:]) if v != a] if series else []
    return [v for i, v in enumerate(values)
            if i in (0, len(values) - 1) or (v - values[i - 1]) * (values[i + 1] - v) < 0]


def literal_count(series):
    """The three-point rules read literally: after each point read, look again at the three
    most recent points not discarded; the starting point is the first one not discarded."""
    points = by_definition(series)
    alive = [True] * len(points)
    counted = []
    for read in range(len(points)):
        while True:
            recent = [i for i in range(read + 1) if alive[i]]
            if len(recent) < 3:
                break
            a, b, c = recent[-3:]
            x, y = abs(points[c] - points[b]), abs(points[b] - points[a])
            if x < y:
                break
            if a == recent[0]:
                counted.append((y, 0.5))
                alive[a] = False
            else:
                counted.append((y, 1.0))
                alive[a] = alive[b] = False
    left = [points[i] for i in range(len(points)) if alive[i]]
    return sorted(counted + [(abs(q - p), 0.5) for p, q in zip(left, left[1:])])


def four_point_count(series):
    """An independent count: the four-point method (a cycle is an inner range no larger
    than both its neighbours), the residue's consecutive ranges then counted as half
    cycles. Where no two ranges are equal it counts what the three-point method counts."""
    tp = by_definition(series)
    full, residue = [], []
    for point in tp:
        residue.append(point)
        while len(residue) >= 4:
            a, b, c, d = residue[-4:]
            inner = abs(c - b)
            if inner <= abs(b - a) and inner <= abs(d - c):
                full.append(inner)
                del residue[-3:-1]
            else:
                break
    return sorted([(s, 1.0) for s in full] + [(abs(b - a), 0.5)
                                              for a, b in zip(residue, residue[1:])])


def random_series(rng, n, plateaus):
    s = [rng.gauss(0.0, 1.0) for _ in range(n)]
    if plateaus:
        # Repeat some samples: flat stretches at peaks, valleys and on the slopes.
        s = [v for v in s for _ in range(rng.choice((1, 1, 2, 4)))]
    return s


class RainflowCounting(unittest.TestCase):
    def test_the_astm_worked_example(self):
        cycles = fatigue.rainflow([-2, 1, -3, 5, -1, 3, -4, 4, -2])
        self.assertEqual(sorted(cycles), [(3, 0.5), (4, 0.5), (4, 1.0), (6, 0.5), (8, 0.5),
                                          (8, 0.5), (9, 0.5)])
        # The standard's table: cycles per range.
        per_range = {}
        for s, n in cycles:
            per_range[s] = per_range.get(s, 0) + n
        self.assertEqual(per_range, {9: 0.5, 8: 1.0, 6: 0.5, 4: 1.5, 3: 0.5})

    def test_random_series_count_as_the_four_point_method(self):
        rng = random.Random(17)
        for trial in range(300):
            series = random_series(rng, rng.randint(2, 200), plateaus=trial % 2 == 1)
            self.assertEqual(sorted(fatigue.rainflow(series)), four_point_count(series),
                             "trial %d" % trial)

    def test_equal_ranges_close_a_cycle_as_the_rules_read(self):
        # X = Y counts Y: the inner 1-4 closes on the next 1, then 5-1 on the next 5.
        self.assertEqual(sorted(fatigue.rainflow([0, 5, 1, 4, 1, 5, 0])),
                         [(3, 1.0), (4, 1.0), (5, 0.5), (5, 0.5)])
        # At the start an equal range holds the starting point: two half cycles, no cycle.
        self.assertEqual(sorted(fatigue.rainflow([-3, -2, -3, 2])), [(1, 0.5), (1, 0.5), (5, 0.5)])
        rng = random.Random(3)
        for trial in range(2000):
            # Few levels: many equal values and ranges, and plateaus.
            series = [rng.randint(-3, 3) for _ in range(rng.randint(1, 40))]
            self.assertEqual(sorted(fatigue.rainflow(series)), literal_count(series),
                             "series %s" % series)

    def test_series_starting_and_ending_mid_cycle(self):
        # A sine from 45 degrees to 300 degrees of its fourth cycle, 36 samples per cycle,
        # with noise, and a few dozen random walks starting and ending on a slope.
        rng = random.Random(5)
        sine = [math.sin(math.radians(45 + 10 * k)) + 0.05 * rng.random() for k in range(134)]
        self.assertEqual(sorted(fatigue.rainflow(sine)), four_point_count(sine))
        for _ in range(40):
            walk = [0.0]
            for _ in range(rng.randint(3, 120)):
                walk.append(walk[-1] + rng.uniform(-1, 1))
            self.assertEqual(sorted(fatigue.rainflow(walk)), four_point_count(walk))

    def test_turning_points_of_plateaus_and_edge_cases(self):
        cases = [
            ([], []),
            ([3.0], [3.0]),
            ([2, 2, 2], [2]),
            ([0, 1, 2, 3], [0, 3]),
            ([0, 0, 1, 1, 1, 0, 0], [0, 1, 0]),       # plateaus at the start, peak and end
            ([0, 1, 1, 2, 1, 1, 0, -1], [0, 2, -1]),  # plateaus on the slopes
            ([5, 1, 1, 4], [5, 1, 4]),
        ]
        for series, expected in cases:
            self.assertEqual(fatigue.turning_points(series), expected, series)
        self.assertEqual(fatigue.rainflow([2, 2, 2]), [])
        self.assertEqual(fatigue.rainflow([0, 1]), [(1, 0.5)])

    def test_a_sample_that_is_not_a_number_is_refused(self):
        for bad in (float("nan"), float("inf")):
            with self.assertRaisesRegex(ValueError, "sample 2 is not a finite number"):
                fatigue.rainflow([0.0, 1.0, bad, 0.0])


class DamageEquivalentLoads(unittest.TestCase):
    def test_whole_cycles_of_a_cosine_give_its_range_when_t_equals_the_cycles(self):
        for amplitude, cycles in ((1.0, 1), (2.5, 7), (300.0, 50)):
            series = [amplitude * math.cos(2 * math.pi * k / 20) for k in range(20 * cycles + 1)]
            for m in (3, 4, 5, 10):
                self.assertAlmostEqual(fatigue.del_1hz(series, m, cycles) / (2 * amplitude),
                                       1.0, delta=REL)

    def test_a_sine_from_zero_counts_its_quarter_cycles_as_half_ranges(self):
        # 0, A, -A, ..., -A, 0 over N cycles: half cycles A and A at the ends and 2N - 1
        # half cycles of 2A: D = ((2N - 1) / 2 (2A)^m + A^m) / T.
        a, n, m, t = 3.0, 5, 4, 12.0
        series = [a * math.sin(2 * math.pi * k / 8) for k in range(8 * n + 1)]
        series = [round(v, 12) for v in series]  # the zeros exactly zero
        expected = (((2 * n - 1) / 2.0 * (2 * a) ** m + a ** m) / t) ** (1.0 / m)
        self.assertAlmostEqual(fatigue.del_1hz(series, m, t), expected, delta=REL * expected)

    def test_damage_rate_and_del_by_hand(self):
        cycles = [(2.0, 1.0), (4.0, 0.5)]
        self.assertEqual(fatigue.damage_rate(cycles, 3, 10.0), (8 + 32) / 10.0)
        self.assertAlmostEqual(fatigue.del_1hz(cycles, 3, 10.0), 4.0 ** (1 / 3), delta=REL)
        series = [-2, 1, -3, 5, -1, 3, -4, 4, -2]
        self.assertEqual(fatigue.del_1hz(series, 4, 3.0),
                         fatigue.del_1hz(fatigue.rainflow(series), 4, 3.0))
        self.assertEqual(fatigue.damage_equivalent_loads(series, (4,), 3.0),
                         {4: fatigue.del_1hz(series, 4, 3.0)})
        self.assertEqual(fatigue.del_1hz([1.0, 1.0], 4, 3.0), 0.0)

    def test_exponents_and_durations_that_are_not_positive_are_refused(self):
        for m, t, message in ((0, 1.0, "Woehler exponent"), (-3, 1.0, "Woehler exponent"),
                              (4, 0.0, "duration"), (4, float("nan"), "duration"),
                              ("4", 1.0, None)):
            if message is None:
                self.assertEqual(fatigue.del_1hz([0, 1], m, t), 0.5 ** 0.25)
                continue
            with self.assertRaisesRegex(ValueError, message):
                fatigue.del_1hz([0, 1], m, t)


class LifetimeDamage(unittest.TestCase):
    def test_rayleigh_bins_sum_to_the_operating_range_and_match_the_density(self):
        v_ave = 10.0

        def density(v):  # Rayleigh with mean v_ave
            return math.pi * v / (2 * v_ave ** 2) * math.exp(-math.pi * v * v / (4 * v_ave ** 2))

        def integral(lo, hi, n=2000):  # Simpson's rule
            h = (hi - lo) / n
            return h / 3 * sum((1 if k in (0, n) else 4 if k % 2 else 2) * density(lo + k * h)
                               for k in range(n + 1))

        for bins, cut_in, cut_out in (([4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24], 4, 24),
                                      ([3.5, 5, 11.4, 18], 3, 25), ([12], 3, 25)):
            p = fatigue.rayleigh_bin_probabilities(bins, v_ave, cut_in, cut_out)
            edges = [cut_in] + [(a + b) / 2 for a, b in zip(bins, bins[1:])] + [cut_out]
            for pb, lo, hi in zip(p, edges, edges[1:]):
                self.assertAlmostEqual(pb, integral(lo, hi), delta=1e-10)
            total = math.exp(-math.pi * (cut_in / 20.0) ** 2) - math.exp(-math.pi * (cut_out / 20.0) ** 2)
            self.assertAlmostEqual(math.fsum(p), total, delta=REL)

    def test_the_rayleigh_mean_is_v_ave(self):
        # The mean of a positive variable is the integral of 1 - F(v).
        for v_ave in (7.5, 8.5, 10.0):
            h = 0.01
            mean = h * math.fsum(1 - fatigue.rayleigh_cdf((k + 0.5) * h, v_ave)
                                 for k in range(int(10 * v_ave / h)))
            self.assertAlmostEqual(mean, v_ave, delta=1e-6)

    def test_bins_outside_the_cut_range_or_out_of_order_are_refused(self):
        for bins, cut_in, cut_out, message in (([4, 6], 5, 24, "within cut-in"),
                                               ([4, 26], 3, 25, "within cut-in"),
                                               ([6, 4], 3, 25, "must rise"),
                                               ([6, 6], 3, 25, "must rise"),
                                               ([], 3, 25, "no wind-speed bins")):
            with self.assertRaisesRegex(ValueError, message):
                fatigue.rayleigh_bin_probabilities(bins, 10.0, cut_in, cut_out)
        with self.assertRaisesRegex(ValueError, "V_ave"):
            fatigue.rayleigh_bin_probabilities([5], 0.0, 3, 25)

    def test_the_lifetime_del_of_a_two_bin_sweep_by_hand(self):
        # Bins 8 and 12 m/s, cut-in 7, cut-out 13, V_ave 10: edges 7, 10, 13.
        p8 = math.exp(-math.pi * 0.35 ** 2) - math.exp(-math.pi * 0.5 ** 2)
        p12 = math.exp(-math.pi * 0.5 ** 2) - math.exp(-math.pi * 0.65 ** 2)
        # Seeds' DELs (m = 4): 100 and 200 at 8 m/s, 300 at 12 m/s. The bin's damage rate
        # is the mean of DEL^4, not the mean DEL to the 4th.
        d8, d12 = (100.0 ** 4 + 200.0 ** 4) / 2, 300.0 ** 4
        t_life = 20 * 365.25 * 24 * 3600  # 631 152 000 s
        by_hand = (t_life * (p8 * d8 + p12 * d12) / 1e7) ** 0.25
        self.assertAlmostEqual(fatigue.lifetime_del([p8, p12], [d8, d12], 4) / by_hand, 1,
                               delta=REL)
        self.assertAlmostEqual(
            fatigue.lifetime_del([p8, p12], [d8, d12], 4, lifetime_years=25, n_eq=2e6) / (
                (25 * 365.25 * 86400 * (p8 * d8 + p12 * d12) / 2e6) ** 0.25), 1, delta=REL)

        def run(u, folder, fx_del):
            return {"wind_speed": u, "folder": folder,
                    "summary": {"loads": {"FX": {"del_1hz": {"m4": fx_del}}}}}

        header, columns, rows = tables.fatigue_table(
            [run(12, "runs/3", 300.0), run(8, "runs/1", 100.0), run(8, "runs/2", 200.0),
             {"wind_speed": 12, "folder": "runs/4", "summary": None}],  # a failed run
            channels=["FX"], v_ave=10.0, cut_in=7, cut_out=13)
        self.assertEqual(columns[:4], ["wind_speed", "probability", "seeds", "FX_del_m4"])
        self.assertEqual([(r[0], r[2]) for r in rows[:2]], [("8.0", 2), ("12.0", 1)])
        self.assertAlmostEqual(float(rows[0][1]), p8, delta=REL)
        self.assertAlmostEqual(float(rows[1][1]), p12, delta=REL)
        # A bin's DEL is the damage-equivalent mean of its seeds, d8^(1/4), not 150.
        self.assertAlmostEqual(float(rows[0][3]) / d8 ** 0.25, 1, delta=REL)
        self.assertEqual(float(rows[1][3]), 300.0)
        self.assertEqual((rows[2][0], rows[2][2]), ("lifetime", 3))
        self.assertAlmostEqual(float(rows[2][1]), p8 + p12, delta=REL)
        self.assertAlmostEqual(float(rows[2][3]) / by_hand, 1, delta=REL)
        self.assertTrue(any("DEL_life = (A T_life sum_b p_b D_b / N_eq)^(1/m)" in h
                            for h in header))
        self.assertTrue(any("631152000 s" in h for h in header))


def fx_runs(bins):
    """Runs whose FX DELs are given: {wind speed: [(DEL m4, DEL m10), ...]}."""
    return [{"wind_speed": u, "folder": "runs/%g-%d" % (u, j),
             "summary": {"loads": {"FX": {"del_1hz": {"m4": a, "m10": b}}}}}
            for u, seeds in bins.items() for j, (a, b) in enumerate(seeds)]


class SeedScatterAndRecombination(unittest.TestCase):
    def test_student_t_matches_the_printed_table(self):
        # Two-sided 90 % (one-sided 0.95) quantiles, to the four decimals tables print.
        for dof, t in ((1, 6.3138), (2, 2.9200), (3, 2.3534), (5, 2.0150), (10, 1.8125),
                       (20, 1.7247), (30, 1.6973), (120, 1.6577)):
            self.assertAlmostEqual(scatter.t_factor(dof), t, delta=QUOTED)

    def test_bin_rows_recombine_into_the_lifetime_row_and_shares_sum_to_one(self):
        rng = random.Random(7)
        bins = {u: [(rng.uniform(50, 150), rng.uniform(100, 400)) for _ in range(seeds)]
                for u, seeds in ((4.0, 3), (6.0, 6), (8.0, 2))}
        table = {}
        for a in (1.0, 0.9):
            _, columns, rows = tables.fatigue_table(fx_runs(bins), channels=["FX"], v_ave=10.0,
                                                    cut_in=3, cut_out=9, availability=a)
            table[a] = [dict(zip(columns, r)) for r in rows]
        got = table[0.9]
        self.assertEqual([r["wind_speed"] for r in got], ["4.0", "6.0", "8.0", "lifetime"])
        t_life = 20 * 365.25 * 86400
        for m in ("4", "10"):
            p = [float(r["probability"]) for r in got[:3]]
            d = [float(r["FX_del_m" + m]) ** float(m) for r in got[:3]]
            again = (0.9 * t_life * math.fsum(a * b for a, b in zip(p, d)) / 1e7) ** (1 / float(m))
            self.assertAlmostEqual(float(got[3]["FX_del_m" + m]) / again, 1, delta=REL)
            shares = [float(r["damage_share_FX_m" + m]) for r in got[:3]]
            self.assertAlmostEqual(math.fsum(shares), 1, delta=REL)
            self.assertAlmostEqual(float(got[3]["damage_share_FX_m" + m]), 1, delta=REL)
            for share, pb, db in zip(shares, p, d):
                self.assertAlmostEqual(share, pb * db / math.fsum(a * b for a, b in zip(p, d)),
                                       delta=REL)
            # The availability scales the lifetime damage, DEL^m, and nothing else.
            ratio = (float(got[3]["FX_del_m" + m]) / float(table[1.0][3]["FX_del_m" + m])) ** float(m)
            self.assertAlmostEqual(ratio, 0.9, delta=1e-11)
            self.assertEqual(got[1]["FX_del_m" + m], table[1.0][1]["FX_del_m" + m])

    def test_the_interval_comes_from_the_damages_and_is_not_symmetric(self):
        dels = [100.0, 120.0, 90.0, 110.0, 105.0]
        _, columns, rows = tables.fatigue_table(
            fx_runs({8.0: [(v, v) for v in dels], 10.0: [(70.0, 70.0)],
                     12.0: [(v, v) for v in dels[:3]]}), channels=["FX"])
        row = dict(zip(columns, rows[0]))
        d = [v ** 4 for v in dels]
        mean = sum(d) / 5
        s = math.sqrt(sum((x - mean) ** 2 for x in d) / 4)
        half = 2.131847 * s / math.sqrt(5)  # t(0.95, 4) as tables print it
        self.assertAlmostEqual(float(row["ci90_low_FX_m4"]) / (mean - half) ** 0.25, 1, delta=1e-6)
        self.assertAlmostEqual(float(row["ci90_high_FX_m4"]) / (mean + half) ** 0.25, 1, delta=1e-6)
        centre = float(row["FX_del_m4"])
        # The root 1/m is concave: the interval reaches further below the DEL than above.
        self.assertGreater(centre - float(row["ci90_low_FX_m4"]),
                           float(row["ci90_high_FX_m4"]) - centre)
        # Three seeds of this scatter: the interval reaches below zero damage, its end is 0.
        self.assertEqual(dict(zip(columns, rows[2]))["ci90_low_FX_m4"], "0.0")
        cov = math.sqrt(sum((v - 105) ** 2 for v in dels) / 4) / 105
        self.assertAlmostEqual(float(row["cov_FX_m4"]), cov, delta=REL)
        # The seeds for +-5 %: the first n whose interval at this scatter fits.
        n = int(row["seeds_5pct_FX_m4"])
        c = 1 - 0.95 ** 4  # tighter than 1.05^4 - 1
        fits = [scatter.t_factor(k - 1) * s / math.sqrt(k) <= c * mean for k in (n - 1, n)]
        self.assertEqual(fits, [False, True])
        # One seed: no scatter to tell.
        one = dict(zip(columns, rows[1]))
        self.assertEqual([one[k % "FX_m4"] for k in ("cov_%s", "ci90_low_%s", "seeds_5pct_%s")],
                         ["", "", ""])
        self.assertEqual(one["FX_del_m4"], "70.0")

    def test_an_ultimate_case_or_a_bin_without_width_gives_no_lifetime_row(self):
        runs = fx_runs({12.0: [(100.0, 200.0), (110.0, 210.0)]})
        for kwargs, why in (
                (dict(ultimate="extreme turbulence is an ultimate-load case"),
                 "no lifetime: extreme turbulence is an ultimate-load case"),
                (dict(), "no lifetime: one wind-speed bin (12 m/s) without CUT_IN and CUT_OUT "
                         "has no width"),
                (dict(cut_in=12.0, cut_out=12.0), "hold no share of the time")):
            header, _, rows = tables.fatigue_table(runs, channels=["FX"], v_ave=10.0, **kwargs)
            self.assertEqual([r[0] for r in rows], ["12.0"])
            self.assertEqual(rows[0][1], "")
            self.assertTrue(any(why in h for h in header), header)
        # A lifetime whose product overflows is taken through logarithms, not inf.
        self.assertAlmostEqual(fatigue.lifetime_del([1.0], [1e300], 2, 1e6, 1.0) /
                               (math.sqrt(1e6 * 365.25 * 86400) * 1e150), 1, delta=REL)

    def test_extremes_give_the_characteristic_and_design_values(self):
        def run(u, j, fx_max, fx_min, mz_max, mz_min):
            return {"wind_speed": u, "folder": "runs/%g-%d" % (u, j), "summary": {"loads": {
                "FX": {"max": fx_max, "min": fx_min, "time_of_max": j, "time_of_min": j},
                "MZ": {"max": mz_max, "min": mz_min, "time_of_max": j, "time_of_min": j}}}}

        # Six seeds at 8 m/s: their mean maximum 12.5 is characteristic, not the largest
        # 15; two seeds at 10 m/s: the largest, 13, governs.
        runs = [run(8.0, j, 10.0 + j, 2.0 + j, -2.0 - j, -5.0 - j) for j in range(6)]
        runs += [run(10.0, 0, 12.0, 1.0, -3.0, -20.0), run(10.0, 1, 13.0, 4.0, -4.0, -9.0)]
        _, columns, rows = tables.extremes_table(runs, channels=["FX", "MZ"], safety_factor=1.35)
        got = {(r[0], r[1]): dict(zip(columns, r)) for r in rows}
        self.assertEqual(got[("8.0", "FX")]["characteristic_max"], "12.5")
        self.assertAlmostEqual(float(got[("8.0", "FX")]["std_max"]), math.sqrt(3.5), delta=REL)
        self.assertEqual(got[("10.0", "FX")]["characteristic_max"], "13.0")
        fx_char, mz_char = got[("characteristic", "FX")], got[("characteristic", "MZ")]
        self.assertEqual((fx_char["characteristic_max"], fx_char["governing_max_bin"],
                          fx_char["max_folder"], fx_char["seeds"]),
                         ("13.0", "10.0", "runs/10-1", 8))
        self.assertEqual(float(fx_char["design_max"]), 1.35 * 13.0)
        # FX stays positive: its minimum gets no design value; MZ stays negative: its
        # minimum does (-20 governs at 10 m/s), its maximum does not.
        self.assertEqual((fx_char["characteristic_min"], fx_char["design_min"]), ("1.0", ""))
        self.assertEqual((mz_char["characteristic_min"], mz_char["governing_min_bin"],
                          mz_char["min_folder"]), ("-20.0", "10.0", "runs/10-0"))
        self.assertEqual(float(mz_char["design_min"]), 1.35 * -20.0)
        self.assertEqual(mz_char["design_max"], "")


class FatigueTables(unittest.TestCase):
    def test_a_bin_without_dels_leaves_its_cells_and_the_lifetime_empty(self):
        runs = [{"wind_speed": 8, "folder": "a", "summary": {"loads": {"FX": {
                    "del_1hz": {"m4": 10.0, "m10": 20.0}}}}},
                {"wind_speed": 10, "folder": "b", "summary": {"loads": {"FX": {"mean": 3}}}}]
        header, columns, rows = tables.fatigue_table(runs, channels=["FX"], v_ave=10.0)
        self.assertEqual(columns[3:5], ["FX_del_m4", "FX_del_m10"])
        self.assertEqual(rows[1], ["10.0", rows[1][1], 0] + [""] * 12)
        self.assertEqual(rows[2][3:5], ["", ""])
        self.assertIn("FX_del_m4: no lifetime value, no run at 10 m/s gave one", header)
        # Bins outside the cut range: no lifetime, and the header says why.
        header, _, rows = tables.fatigue_table(runs, channels=["FX"], v_ave=10.0, cut_in=9)
        self.assertEqual([r[0] for r in rows], ["8.0", "10.0"])
        self.assertIn("no lifetime: the bins 8 to 10 m/s must lie within cut-in 9 and cut-out "
                      "11 m/s", header)
        # Without V_ave: no probabilities, no lifetime row, and the header says why.
        header, _, rows = tables.fatigue_table(runs, channels=["FX"])
        self.assertEqual([r[0] for r in rows], ["8.0", "10.0"])
        self.assertEqual(rows[0][1], "")
        self.assertTrue(any("IEC_CLASS" in h for h in header))

    def test_extremes_name_the_run_and_time_of_the_largest_and_smallest(self):
        def run(u, folder, hi, t_hi, lo, t_lo):
            return {"wind_speed": u, "folder": folder, "summary": {"loads": {"MZ": {
                "max": hi, "time_of_max": t_hi, "min": lo, "time_of_min": t_lo}}}}

        runs = [run(8, "runs/1", 5.0, 1.5, -7.0, 2.0), run(8, "runs/2", 9.0, 3.5, -4.0, 4.0),
                run(10, "runs/3", 1.0, 0.5, -1.0, 0.7),
                {"wind_speed": 10, "folder": "runs/4", "summary": None}]
        _, columns, rows = tables.extremes_table(runs, channels=["MZ"])
        got = [dict(zip(columns, r)) for r in rows]
        self.assertEqual({k: got[0][k] for k in columns[:13]},
                         {"wind_speed": "8.0", "channel": "MZ", "seeds": 2,
                          "mean_max": "7.0", "max": "9.0", "max_folder": "runs/2",
                          "max_time": "3.5", "std_max": repr(math.sqrt(8.0)),
                          "characteristic_max": "9.0", "mean_min": "-5.5", "min": "-7.0",
                          "min_folder": "runs/1", "min_time": "2.0"})
        self.assertEqual((got[1]["seeds"], got[1]["max_folder"]), (1, "runs/3"))

    def test_loads_csv_statistics_skip_repeated_and_failed_calls(self):
        fx = [0.0, 3.0, -1.0, 4.0, -2.0, 1.0]
        lines = ["time [s],repeat,FX [N],FY [N],FZ [N],MX [N m],MY [N m],MZ [N m],IERR"]
        for k, v in enumerate(fx):
            lines.append("%g,0,%r,0,0,0,0,%r,0" % (0.5 * k, v, -v))
            if k == 2:
                lines.append("%g,1,99,0,0,0,0,0,0" % (0.5 * k))  # a repeated call
        lines.append("3,0,-50,0,0,0,0,0,-10")  # the failed last call
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "loads.csv")
            with open(path, "w", encoding="utf-8") as f:
                f.write("\n".join(lines) + "\n")
            st = tables.loads_csv_statistics(path, 0.5, exponents=(4, 10))
            self.assertEqual(st["FX"]["del_1hz"], {"m4": fatigue.del_1hz(fx, 4, 3.0),
                                                   "m10": fatigue.del_1hz(fx, 10, 3.0)})
            self.assertEqual((st["FX"]["max"], st["FX"]["time_of_max"]), (4.0, 1.5))
            self.assertEqual((st["FX"]["min"], st["FX"]["time_of_min"]), (-2.0, 2.0))
            self.assertEqual((st["MZ"]["min"], st["MZ"]["time_of_min"]), (-4.0, 1.5))
            self.assertEqual(st["FY"]["del_1hz"]["m4"], 0.0)
            with open(path, "a", encoding="utf-8") as f:
                f.write("3.5,0,x,0,0,0,0,0,0\n")
            with self.assertRaisesRegex(ValueError, r"loads.csv:10: not a row of numbers"):
                tables.loads_csv_statistics(path, 0.5)

    def test_tables_are_written_for_pandas_with_commented_header_lines(self):
        table = tables.prefixed((["a note", "formula"], ["wind_speed", "x"], [["8.0", "1.5"]]),
                                [("PITCH", "4")])
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "t.csv")
            tables.write_table(path, table)
            with open(path, encoding="utf-8") as f:
                self.assertEqual(f.read(), "# a note\n# formula\nPITCH,wind_speed,x\n4,8.0,1.5\n")


class IecTurbulence(unittest.TestCase):
    def test_the_worked_values_of_class_i_b_at_12_m_s(self):
        self.assertAlmostEqual(iec.sigma("NTM", "I", "B", 12.0), 2.044, delta=QUOTED)
        self.assertAlmostEqual(iec.sigma("ETM", "I", "B", 12.0), 3.1226, delta=QUOTED)
        for model in ("NTM", "ETM"):
            turb = iec.turb_for(model, "I", "B", 12.0)
            self.assertAlmostEqual(turb * (0.75 * 12.0 + 5.6), iec.sigma(model, "I", "B", 12.0),
                                   delta=REL)
        self.assertAlmostEqual(iec.turb_for("NTM", "III", "A+", 7.0), 0.18, delta=REL)

    def test_classes_and_categories(self):
        for name, v_ave in (("I", 10.0), ("II", 8.5), ("iii", 7.5)):
            self.assertAlmostEqual(iec.v_ave(name), v_ave, delta=REL)
        for name, i in (("A+", 0.18), ("A", 0.16), ("B", 0.14), ("c", 0.12)):
            self.assertEqual(iec.i_ref(name), i)
        # ETM of class III, category A at 20 m/s: 2 x 0.16 x (0.072 x 6.75 x 6 + 10).
        self.assertAlmostEqual(iec.sigma("ETM", "III", "A", 20.0), 0.32 * (2.916 + 10), delta=REL)
        for call, message in ((lambda: iec.sigma("EWM", "I", "B", 10), "TURB_MODEL: expected NTM | ETM"),
                              (lambda: iec.v_ave("IV"), "IEC_CLASS: expected I | II | III"),
                              (lambda: iec.i_ref("D"), "TURB_CLASS: expected A\\+ | A | B | C")):
            with self.assertRaisesRegex(ValueError, message):
                call()


class DesignLoadCaseTemplates(unittest.TestCase):
    def test_dlc_12_plans_every_bin_with_its_own_seeds(self):
        plan = dlc.expand("1.2", "I", "B", 3, 25, 2, 6, 100)
        self.assertEqual(len(plan), 11 * 6)
        self.assertEqual(sorted({r["UMEAN"] for r in plan}), [4.0 + 2 * k for k in range(11)])
        seeds = [r["ISEED"] for r in plan]
        self.assertEqual(len(set(seeds)), len(seeds))
        self.assertEqual(seeds[:7], [100, 101, 102, 103, 104, 105, 1100])
        twelve = [r for r in plan if r["UMEAN"] == 12.0]
        self.assertEqual(twelve[2]["ISEED"], 4102)  # the rule's worked example
        self.assertEqual(plan, dlc.expand("1.2", "I", "B", 3, 25, 2, 6, 100))
        for r in plan:
            self.assertAlmostEqual(r["TURB"] * (0.75 * r["UMEAN"] + 5.6), r["SIGMA"], delta=REL)
            self.assertAlmostEqual(r["SIGMA"], 0.14 * (0.75 * r["UMEAN"] + 5.6), delta=REL)

    def test_dlc_13_takes_the_extreme_turbulence(self):
        plan = dlc.expand("1.3", "I", "B", 11, 13, seeds=2, base_seed=0)
        self.assertEqual([(r["UMEAN"], r["ISEED"]) for r in plan], [(12.0, 0), (12.0, 1)])
        self.assertAlmostEqual(plan[0]["SIGMA"], 3.1226, delta=QUOTED)
        self.assertEqual(dlc.format_turb(plan[0]["TURB"]), "0.21387397")

    def test_full_width_bins_tile_cut_in_to_cut_out(self):
        self.assertEqual(dlc.wind_speed_bins(3, 25, 2), [4.0 + 2 * k for k in range(11)])
        self.assertEqual(dlc.wind_speed_bins(4, 4.4, 0.1), [4.05, 4.15, 4.25, 4.35])
        self.assertEqual(dlc.wind_speed_bins(3.5, 4.5, 1), [4.0])
        self.assertEqual(dlc.format_speed(4.35), "4.35")
        # A range of part bins is refused with the rule, and so is a count beyond a bound,
        # before the bins are listed.
        for args, message in (((3, 24, 2), "BIN 2 m/s does not divide CUT_IN 3 to CUT_OUT 24 "
                                            "m/s into whole bins"),
                              ((4, 4.35, 0.1), "does not divide"),
                              ((3, 3, 2), "CUT_OUT 3 m/s must lie above CUT_IN 3 m/s"),
                              ((3, 25, 1e-12, 1000), "make 22000000000000 bins, more than the "
                                                     "bound of 1000 runs")):
            with self.assertRaisesRegex(ValueError, message):
                dlc.wind_speed_bins(*args)

    def test_plans_that_cannot_be_run_are_refused(self):
        for kwargs, message in (
                (dict(dlc="1.4"), "DLC: expected 1.2 | 1.3"),
                (dict(cut_in=0), "CUT_IN must be a positive wind speed"),
                (dict(cut_out=3), "CUT_OUT 3 m/s must lie above CUT_IN 3 m/s"),
                (dict(bin_width=-1), "BIN must be a positive"),
                (dict(seeds=0), "SEEDS must be a whole number from 1 to 1000"),
                (dict(seeds=1001), "SEEDS must be a whole number from 1 to 1000"),
                (dict(base_seed=-1), "ISEED must be a whole number of 0 or more"),
                (dict(base_seed=2**31 - 10000), "reach 2147483653, beyond 2147483647; give a smaller ISEED")):
            args = dict(dlc="1.2", iec_class="I", turb_class="B", cut_in=3, cut_out=25,
                        bin_width=2, seeds=6, base_seed=1)
            args.update(kwargs)
            with self.assertRaisesRegex(ValueError, message):
                dlc.expand(**args)
        # The largest base that fits: the last seed is 2**31 - 1.
        top = 2**31 - 1 - 10 * 1000 - 5
        self.assertEqual(dlc.expand("1.2", "I", "B", 3, 25, 2, 6, top)[-1]["ISEED"], 2**31 - 1)


if __name__ == "__main__":
    unittest.main()
