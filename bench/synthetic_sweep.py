#!/usr/bin/env python3
"""Writes a synthetic sweep folder of N finished runs for timing keldranor-sweep --collect.

Usage: python3 bench/synthetic_sweep.py SWEEP_DIR [N]     (N default 10000)

Each run gets an exit status 0 and a summary.json as the stand-in writes it, with the loads'
statistics, their 1-Hz DELs and the times of the extremes, and a spectrum check of 513
frequencies (the size of examples/kaimal's): 10 wind speeds by N/10 seeds. Nothing is run;
then time  tools/keldranor-sweep --collect SWEEP_DIR.  Used by scripts/bench_sweep.sh.
"""

import json
import math
import os
import random
import shutil
import sys


def summary(umean, seed, rng):
    loads = {}
    for i, ch in enumerate(["FX", "FY", "FZ", "MX", "MY", "MZ"]):
        scale = 0.0 if ch in ("FY", "FZ", "MX", "MY") else (4e5 if ch == "FX" else 7e5)
        mean = scale * (0.6 + 0.02 * umean) * (1 + 0.05 * rng.random())
        loads[ch] = {"mean": mean, "std": 0.2 * scale, "min": mean - 0.5 * scale,
                     "max": mean + 0.5 * scale, "time_of_max": round(rng.random() * 600, 1),
                     "time_of_min": round(rng.random() * 600, 1),
                     "del_1hz": {"m%d" % m: 0.3 * scale * (1 + 0.1 * rng.random())
                                 for m in (3, 4, 5, 10)}}
    f = [k / 102.4 for k in range(513)]
    kaimal = [0.0] + [6.8 * 2 / (1 + 10.2 * x) ** (5 / 3) for x in f[1:]]
    realised = [v * (1 + 0.2 * (rng.random() - 0.5)) for v in kaimal]
    bands = [{"f_low": 0.0133 * 2 ** b, "f_high": 0.0133 * 2 ** (b + 1), "realised": 1.0,
              "target": 1.0, "ratio": 1 + 0.1 * (rng.random() - 0.5)} for b in range(8)]
    return {
        "version": "synthetic", "case": "case.txt", "exit_status": 0, "steps": 6000,
        "steps_planned": 6000, "dt": 0.1, "mode": 3, "calls": 6000, "failed_calls": 0,
        "wind": {"kind": "generated", "seed": [seed], "umean": umean, "turb": 0.14,
                 "target_mean": umean, "realised_mean": umean + 0.1,
                 "target_std": 0.14 * (0.75 * umean + 5.6), "realised_std": 1.5},
        "loads": loads, "load_units": {c: ("N" if c[0] == "F" else "N m") for c in loads},
        "trace": {k: {"mean": 1.0, "std": 0.1, "min": 0.5, "max": 1.5}
                  for k in ("thrust", "power", "ct", "controller_wind", "axial_wind")},
        "spectrum": {"window": "hann", "segment_length": 1024, "overlap": 0.5, "segments": 10,
                     "frequency": f, "realised": realised, "target_kaimal": kaimal,
                     "target_coherent": [v * math.exp(-3 * x) for v, x in zip(kaimal, f)],
                     "interpolation_transfer": [1.0] * len(f), "series_step": 0.1,
                     "band_low": 1 / 600.0, "band_high": 2.0, "bands": bands},
        "thrust_table": None, "controller_wind_outside_thrust_table": 0.0,
        "zero_thrust_mode": None, "warnings": []}


def main():
    sweep_dir = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    shutil.rmtree(sweep_dir, ignore_errors=True)
    rng = random.Random(1)
    speeds = [4.0 + 2 * i for i in range(10)]
    per = max(1, n // len(speeds))
    rows = []
    for i in range(n):
        u, seed = speeds[min(i // per, len(speeds) - 1)], 1000 + i
        folder = "runs/%05d" % (i + 1)
        rows.append({"run": i + 1, "folder": folder,
                     "values": {"UMEAN": repr(u), "ISEED": str(seed)}})
        out = os.path.join(sweep_dir, folder, "out")
        os.makedirs(out)
        with open(os.path.join(out, "summary.json"), "w") as f:
            json.dump(summary(u, seed, rng), f)
        with open(os.path.join(sweep_dir, folder, "exit_status"), "w") as f:
            f.write("0\n")
    plan = {"keys": ["UMEAN", "ISEED"], "rows": rows, "prepared": True,
            "fatigue": {"v_ave": 10.0, "cut_in": 4.0, "cut_out": 22.0, "iec_class": "I"}}
    with open(os.path.join(sweep_dir, "sweep_plan.json"), "w") as f:
        json.dump(plan, f)
    print(sweep_dir, n)


if __name__ == "__main__":
    main()
