"""Design load case templates: wind-speed bins times turbulence seeds.

- DLC 1.2, power production in normal turbulence (NTM), for fatigue;
- DLC 1.3, power production in extreme turbulence (ETM), for ultimate loads.

A template runs the wind-speed bins CUT_IN, CUT_IN + BIN, ... up to CUT_OUT (BIN 2 m/s by
default; the last bin is the last one not above CUT_OUT), each with SEEDS turbulence seeds
(6 by default). Each run's TURB makes the generated series' standard deviation the
model's sigma_1 at the bin's wind speed (see iec.py).

**Seeds.** Run j (0, 1, ...) of bin i (0 for the first, CUT_IN) gets

    ISEED = base + 1000 i + j,

base the template's ISEED (that of the case's wind specification unless the sweep gives
one). Every run has its own seed, the same plan gives the same seeds, and a seed names
its bin and run: base 100, 12 m/s in bins from 4 m/s by 2 m/s is bin 4, so its third seed
is 4102. At most 1000 seeds per bin; the largest seed must fit the 32-bit range
(2147483647).
"""

import math

TEMPLATES = {
    "1.2": ("NTM", "power production in normal turbulence, for fatigue"),
    "1.3": ("ETM", "power production in extreme turbulence, for ultimate loads"),
}
DEFAULT_BIN = 2.0  # m/s
DEFAULT_SEEDS = 6
SEED_STRIDE = 1000
SEED_MAX = 2**31 - 1


def template(dlc):
    """The turbulence model and purpose of a template: ("NTM", "...")."""
    key = str(dlc).strip()
    if key not in TEMPLATES:
        raise ValueError("DLC: expected %s, found \"%s\"" % (" | ".join(TEMPLATES), dlc))
    return TEMPLATES[key]


def wind_speed_bins(cut_in, cut_out, bin_width=DEFAULT_BIN):
    """The bins' wind speeds: cut_in, cut_in + bin_width, ... while not above cut_out."""
    for name, v in (("CUT_IN", cut_in), ("CUT_OUT", cut_out), ("BIN", bin_width)):
        if not (isinstance(v, (int, float)) and math.isfinite(v) and v > 0):
            raise ValueError("%s must be a positive wind speed, found %r" % (name, v))
    if cut_out < cut_in:
        raise ValueError("CUT_OUT %g m/s lies below CUT_IN %g m/s" % (cut_out, cut_in))
    count = int(math.floor((cut_out - cut_in) / bin_width + 1e-9)) + 1
    # Rounded to 1e-9 m/s so that 4 + 3 x 0.1 prints as 4.3, not 4.300000000000001.
    return [round(float(cut_in + k * bin_width), 9) for k in range(count)]


def seed_for(base, bin_index, seed_index):
    """The seed of run seed_index of bin bin_index: base + 1000 bin_index + seed_index."""
    return base + SEED_STRIDE * bin_index + seed_index


def check_seeds(base, bins, seeds):
    if not (isinstance(seeds, int) and 1 <= seeds <= SEED_STRIDE):
        raise ValueError("SEEDS must be a whole number from 1 to %d, found %r"
                         % (SEED_STRIDE, seeds))
    if not (isinstance(base, int) and base >= 0):
        raise ValueError("ISEED must be a whole number of 0 or more, found %r" % (base,))
    last = seed_for(base, bins - 1, seeds - 1)
    if last > SEED_MAX:
        raise ValueError("the seeds of %d bins from ISEED %d reach %d, beyond %d; give a "
                         "smaller ISEED" % (bins, base, last, SEED_MAX))


def expand(dlc, iec_class, turb_class, cut_in, cut_out, bin_width=DEFAULT_BIN,
           seeds=DEFAULT_SEEDS, base_seed=0):
    """The runs of a template, bins outermost: one dict per run with UMEAN, TURB, ISEED, the
    model's sigma_1 as SIGMA, and the bin's and the seed's index as BIN_INDEX, SEED_INDEX."""
    from . import iec

    model, _ = template(dlc)
    speeds = wind_speed_bins(cut_in, cut_out, bin_width)
    check_seeds(base_seed, len(speeds), seeds)
    rows = []
    for i, u in enumerate(speeds):
        s = iec.sigma(model, iec_class, turb_class, u)
        turb = iec.turb_for(model, iec_class, turb_class, u)
        for j in range(seeds):
            rows.append({"UMEAN": u, "TURB": turb, "ISEED": seed_for(base_seed, i, j),
                         "SIGMA": s, "BIN_INDEX": i, "SEED_INDEX": j})
    return rows


def format_speed(u):
    """A wind speed as the wind specification gets it: 4, 10.5, 4.3."""
    return "%.9g" % u


def format_turb(turb):
    """TURB with 8 significant digits: well beyond the single precision the library reads."""
    return "%.8g" % turb
