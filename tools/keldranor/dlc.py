"""Design load case templates: wind-speed bins times turbulence seeds.

- DLC 1.2, power production in normal turbulence (NTM), for fatigue;
- DLC 1.3, power production in extreme turbulence (ETM), for ultimate loads.

A template runs full-width wind-speed bins of width BIN (2 m/s by default) that tile the
turbine's operating range from its cut-in speed CUT_IN to its cut-out speed CUT_OUT, centred
at CUT_IN + BIN/2 + k BIN (3 to 25 m/s in 2 m/s bins: 4, 6, ..., 24), each with SEEDS
turbulence seeds (6 by default). A range that BIN does not divide into whole bins is
refused. Each run's TURB makes the generated series' standard deviation the
model's sigma_1 at the bin's wind speed (see iec.py).

**Seeds.** Run j (0, 1, ...) of bin i (0 for the first, CUT_IN) gets

    ISEED = base + 1000 i + j,

base the template's ISEED (that of the case's wind specification unless the sweep gives
one). Every run has its own seed, the same plan gives the same seeds, and a seed names
its bin and run: base 100, 12 m/s in 2 m/s bins from cut-in 3 m/s is bin 4, so its third seed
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


def bin_count(cut_in, cut_out, bin_width=DEFAULT_BIN):
    """The number of bins of width bin_width that tile cut_in to cut_out, counted without
    listing them; raises ValueError for a range that is empty or not whole bins."""
    for name, v in (("CUT_IN", cut_in), ("CUT_OUT", cut_out), ("BIN", bin_width)):
        if not (isinstance(v, (int, float)) and math.isfinite(v) and v > 0):
            raise ValueError("%s must be a positive wind speed, found %r" % (name, v))
    if not cut_out > cut_in:
        raise ValueError("CUT_OUT %g m/s must lie above CUT_IN %g m/s" % (cut_out, cut_in))
    share = (cut_out - cut_in) / bin_width
    count = round(share)
    if count < 1 or abs(share - count) > 1e-9 * max(1.0, share):
        raise ValueError("BIN %g m/s does not divide CUT_IN %g to CUT_OUT %g m/s into whole "
                         "bins (%.6g bins); the bins tile the range, so CUT_OUT - CUT_IN must "
                         "be a whole number of BIN" % (bin_width, cut_in, cut_out, share))
    return int(count)


def wind_speed_bins(cut_in, cut_out, bin_width=DEFAULT_BIN, most=None):
    """The bins' centre wind speeds, cut_in + bin_width/2 + k bin_width, k = 0, 1, ...
    Raises ValueError beyond `most` bins, before listing them."""
    count = bin_count(cut_in, cut_out, bin_width)
    if most is not None and count > most:
        raise ValueError("CUT_IN %g to CUT_OUT %g m/s in bins of %g m/s make %d bins, more "
                         "than the bound of %d runs" % (cut_in, cut_out, bin_width, count, most))
    # Rounded to 1e-9 m/s so that 4 + 3 x 0.1 prints as 4.3, not 4.300000000000001.
    return [round(float(cut_in + (k + 0.5) * bin_width), 9) for k in range(count)]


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
           seeds=DEFAULT_SEEDS, base_seed=0, most=None):
    """The runs of a template, bins outermost: one dict per run with UMEAN, TURB, ISEED, the
    model's sigma_1 as SIGMA, and the bin's and the seed's index as BIN_INDEX, SEED_INDEX."""
    from . import iec

    model, _ = template(dlc)
    speeds = wind_speed_bins(cut_in, cut_out, bin_width, most)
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
