#!/usr/bin/python3
"""Measures the coupled platform's integrator and the rotor's damping of it, for docs/platform.md.

Runs the stand-in of a build folder on small decoupled platforms in steady wind:
  1. undamped and damped free heave at 20, 50 and 100 steps per period over 100 periods: the
     period error and the amplitude drift of the integrator;
  2. pitch decay in still air, in MODE 2 above rated (13.5 m/s, where the thrust falls with
     the wind) and in MODE 3 with the notch filter at the pitch frequency: the three damping
     ratios, fitted as damped sinusoids over twelve periods, and a figure of the three decays.
Prints the tables and writes the figure (default docs/platform_damping.png).

Usage: scripts/platform_checks.py [--build DIR] [--figure PNG]
"""

import argparse
import math
import os
import subprocess
import sys
import tempfile

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TURBINE = os.path.join(ROOT, "examples", "dlc12", "turbine.inp")


def diagonal(values):
    return " ".join(repr(float(values[i // 7])) if i % 7 == 0 else "0" for i in range(36))


def platform_text(dofs, initial):
    """dofs: six (mass, period, zeta); stiffness and damping follow."""
    m = [d[0] for d in dofs]
    c = [d[0] * (2 * math.pi / d[1]) ** 2 for d in dofs]
    b = [2 * d[2] * math.sqrt(c[i] * m[i]) for i, d in enumerate(dofs)]
    return "MASS = %s\nDAMPING = %s\nSTIFFNESS = %s\nINITIAL = %s\n" % (
        diagonal(m), diagonal(b), diagonal(c), initial)


def turbine_text(rpm=0.0, inotch=0, omega0=0.2094, zetad=0.5, zetan=0.02, dt_notch=0.1):
    with open(TURBINE) as f:
        lines = f.read().split("\n")
    lines[5] = "   63.0    1.0  0.0  0.0    %r    3.9E7    0.0" % rpm
    lines[8] = "   0    30.0"
    lines[11] = "   %d  %r  %r  %r  %r" % (inotch, omega0, zetad, zetan, dt_notch)
    return "\n".join(lines)


def run(runner, folder, platform, turbine, wind, duration, dt, extra):
    os.makedirs(folder, exist_ok=True)
    files = {"platform.txt": platform, "turbine.inp": turbine,
             "wind.inp": "Steady wind\n 2 1\n 0.0 0.0 %r\n 100000.0 0.0 %r\n" % (wind, wind),
             "case.txt": "WIND = wind.inp\nTURBINE = turbine.inp\nRESULT = run.res\n"
                         "DURATION = %r\nDT = %r\nHUBPOS = 0 0 90\nPLATFORM = platform.txt\n%s"
                         % (duration, dt, extra)}
    for name, text in files.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)
    out = os.path.join(folder, "out")
    subprocess.run([runner, "-o", out, os.path.join(folder, "case.txt")], check=True,
                   stdout=subprocess.DEVNULL)
    with open(os.path.join(out, "loads.out")) as f:
        lines = f.read().split("\n")
    names = lines[6].split("\t")
    rows = np.array([[float(v) for v in l.split("\t")] for l in lines[8:] if l])
    return {n: rows[:, i] for i, n in enumerate(names)}


def fit(x, h):
    """Pole of a damped sinusoid with an offset, from x_k = a1 x_k-1 + a2 x_k-2 + c over all
    samples: zeta, damped period."""
    a = np.linalg.lstsq(np.column_stack([x[1:-1], x[:-2], np.ones(len(x) - 2)]), x[2:],
                        rcond=None)[0]
    r = math.sqrt(-a[1])
    s = complex(math.log(r), math.acos(a[0] / (2 * r))) / h
    return -s.real / abs(s), 2 * math.pi / s.imag


STILL = "RHO = 1e-6\nMODE = 2\n"
FREE = (1e7, 20.0, 0.05)


def accuracy(runner, scratch):
    print("Free heave, period T = 17.3 s, 100 periods:")
    print("  steps/period  period error  amplitude drift  zeta 0.05: error")
    for n in (20, 50, 100):
        dt = 17.3 / n
        res = []
        for zeta in (0.0, 0.05):
            dofs = [FREE] * 6
            dofs[2] = (2.8e7, 17.3, zeta)
            t = run(runner, os.path.join(scratch, "heave%d_%g" % (n, zeta)),
                    platform_text(dofs, "0 0 2 0 0 0"), turbine_text(), 8.0,
                    (100 if zeta == 0 else 12) * 17.3 + dt, dt, STILL)
            res.append(t)
        x, v = res[0]["Heave"], res[0]["HeaveVel"]
        w = 2 * math.pi / 17.3
        amp = np.sqrt(x ** 2 + (v / w) ** 2)
        drift = amp[-n:].mean() / amp[:n].mean() - 1
        period = fit(x, dt)[1]
        z = fit(res[1]["Heave"], dt)[0]
        print("  %12d  %+11.3f %%  %+14.1e  %+12.2f %%" % (
            n, (period / 17.3 - 1) * 100, drift, (z / 0.05 - 1) * 100))


def damping(runner, scratch, figure):
    u, dt, zn, zd = 13.5, 0.1, 0.1, 1.0
    inertia, period, zeta = 4e10, 25.0, 0.06
    c55 = inertia * (2 * math.pi / period) ** 2
    dofs = [(5e7, 100.0, 0.5), FREE, (2.8e7, 17.3, 0.1), FREE, (inertia, period, zeta), FREE]
    # Start 0.4 degrees below the static pitch (thrust moment / C55), surge at its offset.
    k = 0.5 * 1.225 * math.pi * 63 ** 2
    theta = 0.0
    for _ in range(100):
        ua = u * math.cos(theta)
        ct = 0.52 + (0.42 - 0.52) * (ua - 13.0)
        thrust = k * ct * ua * ua
        theta = 90 * thrust / c55
    surge = thrust * math.cos(theta) / (5e7 * (2 * math.pi / 100) ** 2)
    initial = "%r 0 0 0 %r 0" % (surge, math.degrees(theta) - 0.4)
    platform = platform_text(dofs, initial)
    still = platform_text(dofs, "0 0 0 0 -0.4 0")  # still air: the same start, its own rest
    w0 = 2 * math.pi / period
    cases = [("still air", still, turbine_text(), STILL),
             ("MODE 2, 13.5 m/s", platform, turbine_text(), "MODE = 2\n"),
             ("MODE 3, notch at the pitch frequency", platform,
              turbine_text(inotch=1, omega0=w0, zetad=zd, zetan=zn, dt_notch=dt), "MODE = 3\n")]
    slope = k * (2 * 0.47 * u - 0.1 * u * u)
    contribution = slope * 90 ** 2 / (2 * math.sqrt(c55 * inertia))
    print("\nPitch decay, T = 25 s, zeta still 0.06; dF/du = %.1f kN/(m/s), "
          "dF/du z^2 / c_crit = %+.4f:" % (slope / 1e3, contribution))
    results = []
    for i, (label, plat, turbine, extra) in enumerate(cases):
        t = run(runner, os.path.join(scratch, "pitch%d" % i), plat, turbine, u,
                12 * period, dt, extra)
        z = fit(t["Pitch"], dt)[0]
        results.append((label, t, z))
        print("  %-40s zeta = %.4f" % (label, z))
    expected = [zeta, zeta + contribution, zeta + zn / zd * contribution]
    print("  expected: %.4f, %.4f, %.4f" % tuple(expected))
    if figure:
        draw(results, expected, figure)


def draw(results, expected, figure):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, ax = plt.subplots(figsize=(8, 4.2))
    styles = [("black", "--", 1.6, 3), ("tab:red", "-", 1.1, 1), ("tab:blue", "-", 1.1, 2)]
    for (label, t, z), (c, ls, lw, order), e in zip(results, styles, expected):
        pitch = t["Pitch"]
        rest = pitch[-500:].mean()  # the decay has died out over the last 50 s
        ax.plot(t["Time"], pitch - rest, color=c, ls=ls, lw=lw, zorder=order,
                label="%s: $\\zeta$ = %.4f (expected %.4f)" % (label, z, e))
    ax.set_xlabel("time [s]")
    ax.set_ylabel("pitch about its rest [deg]")
    ax.set_title("Pitch decay of a 25-s platform, 0.4 deg below its rest, wind 13.5 m/s")
    ax.set_ylim(-0.5, 0.8)
    ax.grid(alpha=0.3)
    ax.legend(loc="upper right", fontsize=8.5)
    fig.tight_layout()
    part = figure + ".part.png"
    fig.savefig(part, dpi=110)
    os.replace(part, figure)
    print("figure: %s" % figure)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--figure", default=os.path.join(ROOT, "docs", "platform_damping.png"))
    args = ap.parse_args()
    runner = os.path.join(args.build, "keldranor-run")
    if not os.access(runner, os.X_OK):
        sys.exit("scripts/platform_checks.py: no %s: build the keldranor-run target" % runner)
    with tempfile.TemporaryDirectory() as scratch:
        accuracy(runner, scratch)
        damping(runner, scratch, args.figure)


if __name__ == "__main__":
    main()
