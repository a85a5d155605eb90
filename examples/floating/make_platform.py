#!/usr/bin/env python3
"""Writes platform.txt: the linear model of a generic semi-submersible carrying the 5-MW rotor.

Usage: python3 examples/floating/make_platform.py [-o PLATFORM_FILE]   (default: platform.txt
beside this script). Standard library only; the file it writes is the one bundled here, and
the tests check that they agree.

The body origin is on the platform's centre line at the still water line; z is up, the wind
and the waves run along +x. Every matrix is taken about that origin. The figures come from
the public definition of the OC4 phase II semi-submersible with the 5-MW turbine:

- platform (with ballast): mass, centre of mass, roll, pitch and yaw inertia about it;
- turbine: rotor and nacelle as a point mass at the hub, tower with its own pitch inertia;
- added mass at low frequency in surge, sway, heave, roll and pitch (yaw: none);
- linearised mooring stiffness in surge, sway, heave, roll and pitch;
- hydrostatic heave stiffness;
- the column layout (diameters, draft, spacing), from which the waterplane's second moment
  and the displaced volume with its centre of buoyancy are computed here (the braces, about
  3 % of the volume, are left out).

Roll and pitch restoring of the whole system, about the origin:
    C44 = C55 = rho g (I_wp + V z_B) - m g z_G + K_moor
(waterplane, buoyancy acting at z_B, the weight of platform and turbine acting at z_G, all
below or above the origin with their sign). The hydrostatic figure alone (rho g (I_wp +
V z_B)) is negative for this platform: the weight's term is what makes it stable.

What the definition does not give is chosen and said so: a yaw mooring stiffness (to hold the
yaw; a free yaw would drift under the gyroscopic moment) and linear damping as a ratio of
critical per degree of freedom, standing for radiation and viscous damping, which a linear
model with constant added mass leaves out. Pitch and roll get 10 %: enough that the rotor's
negative aerodynamic damping just above rated wind (about -8 % of critical in pitch at
11.4 m/s) does not make the platform unstable.
"""

import argparse
import math
import os

RHO_WATER = 1025.0  # kg/m3
G = 9.80665  # m/s2

# Platform (with ballast), about its own centre of mass.
PLATFORM_MASS = 1.3473e7  # kg
PLATFORM_ZG = -13.46  # m, below the still water line
PLATFORM_I_ROLL = PLATFORM_I_PITCH = 6.827e9  # kg m2
PLATFORM_I_YAW = 1.226e10  # kg m2

# Turbine: rotor and nacelle at the hub; the tower from 10 m to 87.6 m above the water line,
# tapered, its centre of mass at 43.4 m.
RNA_MASS = 3.5e5  # kg
HUB_HEIGHT = 90.0  # m
TOWER_MASS = 2.5e5  # kg
TOWER_BASE, TOWER_TOP, TOWER_ZG = 10.0, 87.6, 43.4  # m

# Added mass at low frequency (yaw: none given, none taken).
ADDED_SURGE = ADDED_SWAY = 6.49e6  # kg
ADDED_HEAVE = 1.47e7  # kg
ADDED_ROLL = ADDED_PITCH = 7.21e9  # kg m2

# Linearised mooring.
MOOR_SURGE = MOOR_SWAY = 7.08e4  # N/m
MOOR_HEAVE = 1.91e4  # N/m
MOOR_ROLL = MOOR_PITCH = 8.73e7  # N m/rad
MOOR_YAW = 1.17e8  # N m/rad: chosen, see above

HYDRO_HEAVE = 3.836e6  # N/m

# Columns: (diameter m, top z m, bottom z m, x m, y m). The centre column, three upper
# columns and their base columns on a triangle of side 50 m (28.87 m from the centre).
R_OFFSET = 50.0 / math.sqrt(3.0)
OFFSETS = [(R_OFFSET * math.cos(a), R_OFFSET * math.sin(a))
           for a in (math.pi, math.pi / 3.0, -math.pi / 3.0)]
COLUMNS = [(6.5, 10.0, -20.0, 0.0, 0.0)] + \
    [(12.0, 12.0, -14.0, x, y) for x, y in OFFSETS] + \
    [(24.0, -14.0, -20.0, x, y) for x, y in OFFSETS]

# Damping ratios (of critical, each degree on its own): chosen, see above.
DAMPING_RATIO = [0.08, 0.08, 0.05, 0.10, 0.10, 0.05]


def hydrostatics():
    """Waterplane second moments about x and y, displaced volume, centre of buoyancy z_B."""
    i_xx = i_yy = volume = moment = 0.0
    for d, top, bottom, x, y in COLUMNS:
        area = math.pi * d * d / 4.0
        if top > 0.0 > bottom:  # pierces the water line
            own = math.pi * d ** 4 / 64.0
            i_xx += own + area * y * y
            i_yy += own + area * x * x
        wet_top = min(top, 0.0)
        if wet_top > bottom:
            v = area * (wet_top - bottom)
            volume += v
            moment += v * 0.5 * (wet_top + bottom)
    return i_xx, i_yy, volume, moment / volume


def rigid_body():
    """Mass, centre of mass height and the three inertias of platform and turbine about the
    origin (the turbine's masses on the centre line; the tower's own inertia across it as a
    slender rod, the rotor's and nacelle's own inertias left out, under 0.3 % of the pitch
    inertia)."""
    mass = PLATFORM_MASS + RNA_MASS + TOWER_MASS
    zg = (PLATFORM_MASS * PLATFORM_ZG + RNA_MASS * HUB_HEIGHT + TOWER_MASS * TOWER_ZG) / mass
    tower_own = TOWER_MASS * (TOWER_TOP - TOWER_BASE) ** 2 / 12.0
    across = PLATFORM_MASS * PLATFORM_ZG ** 2 + RNA_MASS * HUB_HEIGHT ** 2 + \
        TOWER_MASS * TOWER_ZG ** 2 + tower_own
    return mass, zg, PLATFORM_I_ROLL + across, PLATFORM_I_PITCH + across, PLATFORM_I_YAW


def matrices():
    """MASS, ADDED_MASS, STIFFNESS and DAMPING as 6 x 6 lists, and the figures behind them."""
    mass, zg, i_roll, i_pitch, i_yaw = rigid_body()
    i_xx, i_yy, volume, zb = hydrostatics()
    m = [[0.0] * 6 for _ in range(6)]
    for i in range(3):
        m[i][i] = mass
    m[3][3], m[4][4], m[5][5] = i_roll, i_pitch, i_yaw
    # A point above the origin moves with the angles: +z theta along x, -z phi along y.
    m[0][4] = m[4][0] = mass * zg
    m[1][3] = m[3][1] = -mass * zg
    a = diagonal([ADDED_SURGE, ADDED_SWAY, ADDED_HEAVE, ADDED_ROLL, ADDED_PITCH, 0.0])
    buoyancy = RHO_WATER * G * volume * zb
    weight = mass * G * zg
    roll = RHO_WATER * G * i_xx + buoyancy - weight + MOOR_ROLL
    pitch = RHO_WATER * G * i_yy + buoyancy - weight + MOOR_PITCH
    c = diagonal([MOOR_SURGE, MOOR_SWAY, HYDRO_HEAVE + MOOR_HEAVE, roll, pitch, MOOR_YAW])
    b = diagonal([2.0 * z * math.sqrt(c[i][i] * (m[i][i] + a[i][i]))
                  for i, z in enumerate(DAMPING_RATIO)])
    figures = {"mass": mass, "zg": zg, "volume": volume, "zb": zb, "i_yy": i_yy,
               "hydrostatic_pitch": RHO_WATER * G * i_yy + buoyancy, "gravity_pitch": -weight}
    return m, a, b, c, figures


def diagonal(values):
    return [[values[i] if i == j else 0.0 for j in range(6)] for i in range(6)]


def number(v):
    return "0" if v == 0.0 else "%.6g" % v


def matrix_line(key, rows):
    return "%-17s= %s" % (key, ",  ".join(" ".join(number(v) for v in row) for row in rows))


def platform_text():
    m, a, b, c, f = matrices()
    lines = [
        "# Generic semi-submersible with the 5-MW turbine: a linear six-degree-of-freedom",
        "# model about the body origin on the centre line at the still water line (z up).",
        "# Written by make_platform.py, which derives every figure; see docs/platform.md.",
        "# Rows of each matrix are separated by commas. SI units: kg, m, s, rad.",
        "#",
        "# Mass %.6g kg, centre of mass at z = %.4g m; displaced volume %.6g m3 (columns),"
        % (f["mass"], f["zg"], f["volume"]),
        "# centre of buoyancy at z = %.4g m; pitch restoring: hydrostatic %.4g N m/rad,"
        % (f["zb"], f["hydrostatic_pitch"]),
        "# gravity of platform and turbine %.4g N m/rad, mooring %.4g N m/rad."
        % (f["gravity_pitch"], MOOR_PITCH),
        "",
        matrix_line("MASS", m),
        matrix_line("ADDED_MASS", a),
        matrix_line("DAMPING", b),
        matrix_line("STIFFNESS", c),
        "# The stand-in adds the rotor's moment as the host does (as returned by the library).",
        "GYROSCOPIC       = as_returned",
    ]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("-o", "--output", default=os.path.join(here, "platform.txt"))
    args = parser.parse_args()
    with open(args.output, "w", encoding="ascii", newline="\n") as f:
        f.write(platform_text())
    print("wrote %s" % args.output)


if __name__ == "__main__":
    main()
