#!/usr/bin/env python3
"""Writes the sea states of the floating DLC 1.2 sweep: wave forces and starting offsets.

Usage: python3 examples/floating/make_waves.py [-o FOLDER] [--duration S] [--step S]
Default: FOLDER waves/ beside this script, 610 s at 0.2 s steps (the sweep's 600-s runs and a
margin). Needs numpy (Debian: python3-numpy). Run it before the sweep; the files are made,
not stored (about 0.2 MB each).

Each sea state is long-crested, from +x (the wind's direction), with a JONSWAP spectrum of
significant height Hs, peak period Tp and peak enhancement gamma = 3.3:

    S(w) = 5/16 Hs^2 wp^4 w^-5 exp(-5/4 (wp/w)^4) (1 - 0.287 ln gamma)
           gamma^exp(-(w - wp)^2 / (2 s^2 wp^2)),   s = 0.07 (w <= wp), 0.09 (w > wp),

and the wave elevation at the origin eta(t) = sum a_k cos(w_k t + phi_k), a_k =
sqrt(2 S(w_k) dw), phases phi_k uniform in [0, 2 pi) from a seeded generator, over 0.2 to
2.5 rad/s in steps dw = 2 pi / 1200 s (the record does not repeat within the run).

The excitation transfer function X(w) is a simple model of a small body in long waves (deep
water, wave number k = w^2 / g), chosen for this example: it is not a hydrodynamic result,
and carries no diffraction, no cancellation between columns and no second-order (drift)
force.
    surge  F_x = (rho V + A11) w^2 e^(-k z_x)   a_k, 90 deg ahead of eta (the fluid's
                 acceleration on the displaced and the added mass, at the depth z_x = 10 m)
    heave  F_z = C33 e^(-k z_z)                  a_k, in phase with eta (the water line's
                 restoring of the passing wave, its pressure taken at the depth z_z = 10 m)
    pitch  M_y = -l F_x                          the surge force acting l = 10 m below the
                 origin
Sway, roll and yaw are zero. V, A11 and C33 are the figures of platform.txt (see
make_platform.py).

Each file is text: a header row, then time and the six forces (N, N m, global, about the
body origin), comma separated, as the platform's WAVE_FORCE reads them.

Beside each, platform_uNN.txt is platform.txt with an INITIAL displacement: the platform's
static offset under the bin's mean thrust, so that a run starts near its mean position
instead of released from the still-air one (which would ring for minutes at the surge
period and give a first pitch swing of several degrees). The thrust is K Ct(U) U^2 at the
bin's wind speed U, K = 1/2 rho pi R^2 (RHO 1.225 kg/m3, R and the Ct table of
turbine.inp), acting at the hub 90 m above the origin: surge T / C11, pitch T 90 m / C55.
"""

import argparse
import math
import os

import numpy as np

from make_platform import ADDED_SURGE, G, HUB_HEIGHT, RHO_WATER, hydrostatics, matrices, \
    platform_text

RHO_AIR = 1.225  # kg/m3, as case.txt

VOLUME = hydrostatics()[2]  # m3, displaced
HEAVE_STIFFNESS = matrices()[3][2][2]  # N/m, hydrostatic and mooring
SURGE_DEPTH = HEAVE_DEPTH = 10.0  # m
PITCH_ARM = 10.0  # m below the origin
GAMMA = 3.3
OMEGA_LOW, OMEGA_HIGH = 0.2, 2.5  # rad/s
REPEAT = 1200.0  # s: the period of the component grid

# One sea state per wind-speed bin of the DLC 1.2 sweep (mean wind at hub height, m/s): Hs
# in m, Tp in s, the phases' seed. Illustrative wind-sea values rising with the wind, not the
# statistics of a site.
SEA_STATES = [
    (4, 1.1, 8.5), (6, 1.2, 8.3), (8, 1.4, 8.0), (10, 1.7, 8.0), (12, 2.0, 8.3),
    (14, 2.4, 8.7), (16, 2.8, 9.2), (18, 3.3, 9.7), (20, 3.8, 10.2), (22, 4.3, 10.7),
    (24, 4.9, 11.2),
]


def file_name(umean):
    return "u%02d.csv" % umean


def jonswap(omega, hs, tp, gamma=GAMMA):
    """One-sided JONSWAP density of the elevation, m2 s/rad, at the angular frequencies."""
    wp = 2.0 * math.pi / tp
    sigma = np.where(omega <= wp, 0.07, 0.09)
    peak = gamma ** np.exp(-((omega - wp) ** 2) / (2.0 * sigma ** 2 * wp ** 2))
    return (5.0 / 16.0 * hs ** 2 * wp ** 4 * omega ** -5.0 *
            np.exp(-1.25 * (wp / omega) ** 4) * (1.0 - 0.287 * math.log(gamma)) * peak)


def excitation(omega):
    """|X| of surge (N/m) and heave (N/m): the transfer function stated above."""
    k = omega ** 2 / G
    surge = (RHO_WATER * VOLUME + ADDED_SURGE) * omega ** 2 * np.exp(-k * SURGE_DEPTH)
    heave = HEAVE_STIFFNESS * np.exp(-k * HEAVE_DEPTH)
    return surge, heave


def wave_forces(hs, tp, seed, times):
    """Surge force, heave force and pitch moment over the times (arrays)."""
    d_omega = 2.0 * math.pi / REPEAT
    omega = np.arange(math.ceil(OMEGA_LOW / d_omega), math.floor(OMEGA_HIGH / d_omega) + 1) \
        * d_omega
    amplitude = np.sqrt(2.0 * jonswap(omega, hs, tp) * d_omega)
    phase = np.random.default_rng(seed).uniform(0.0, 2.0 * math.pi, omega.size)
    x_surge, x_heave = excitation(omega)
    fx = np.zeros(times.size)
    fz = np.zeros(times.size)
    for w, a, p, xs, xh in zip(omega, amplitude, phase, x_surge, x_heave):
        angle = w * times + p
        fx -= xs * a * np.sin(angle)  # cos(angle + 90 deg)
        fz += xh * a * np.cos(angle)
    return fx, fz, -PITCH_ARM * fx


def thrust_table(path):
    """Radius and the Ct table (wind speeds, Ct) of a turbine input file: five comment
    lines, the rotor line, then two comment lines and a line of values twice (control and
    notch filter), two comment lines, the row count and a header line (empty lines passed
    over)."""
    with open(path, encoding="latin-1") as f:
        lines = [l.replace(",", " ").split() for l in f if l.strip()]
    radius = float(lines[5][0])
    count = int(lines[14][0])
    rows = [(float(r[0]), float(r[1])) for r in lines[16:16 + count]]
    return radius, [u for u, _ in rows], [c for _, c in rows]


def mean_thrust(umean, radius, wind, ct):
    """K Ct(U) U^2, Ct linear in the table (its end rows beyond it)."""
    c = float(np.interp(umean, wind, ct))
    return 0.5 * RHO_AIR * math.pi * radius ** 2 * c * umean ** 2


def platform_with_offset(umean, turbine):
    """platform.txt's text with the static offset under the mean thrust at umean as INITIAL."""
    stiffness = matrices()[3]
    thrust = mean_thrust(umean, *thrust_table(turbine))
    surge = thrust / stiffness[0][0]
    pitch = math.degrees(thrust * HUB_HEIGHT / stiffness[4][4])
    return platform_text() + ("# The static offset under the mean thrust of %.1f kN at %g m/s "
                              "(make_waves.py).\nINITIAL          = %.3f 0 0 0 %.3f 0\n"
                              % (thrust / 1000.0, umean, surge, pitch))


def wave_text(hs, tp, seed, duration, step):
    times = np.arange(int(round(duration / step)) + 1) * step
    fx, fz, my = wave_forces(hs, tp, seed, times)
    lines = ["time [s], FX [N], FY [N], FZ [N], MX [N m], MY [N m], MZ [N m]"]
    for t, a, b, c in zip(times, fx, fz, my):
        lines.append("%.2f, %.5e, 0, %.5e, 0, %.5e, 0" % (t, a, b, c))
    return "\n".join(lines) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("-o", "--output", default=os.path.join(here, "waves"),
                        help="folder for the files (default: waves/ beside this script)")
    parser.add_argument("--duration", type=float, default=610.0, help="s, from 0")
    parser.add_argument("--step", type=float, default=0.2, help="s between rows")
    args = parser.parse_args()
    os.makedirs(args.output, exist_ok=True)
    for umean, hs, tp in SEA_STATES:
        write(os.path.join(args.output, file_name(umean)),
              wave_text(hs, tp, 100 + umean, args.duration, args.step))
        write(os.path.join(args.output, "platform_" + file_name(umean)[:-4] + ".txt"),
              platform_with_offset(umean, os.path.join(here, "turbine.inp")))
        print("wrote %s: Hs %.1f m, Tp %.1f s, and its platform" % (file_name(umean), hs, tp))


def write(path, text):
    """The file whole, through a temporary name."""
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    os.replace(tmp, path)


if __name__ == "__main__":
    main()
