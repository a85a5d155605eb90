"""Fatigue of a load history: rainflow counting, damage-equivalent loads, lifetime damage.

Import it in a script of your own (with tools/ on the module path)::

    import sys; sys.path.insert(0, "tools")
    from keldranor import fatigue

    cycles = fatigue.rainflow(fx)                  # [(range, count), ...], count 1.0 or 0.5
    del4 = fatigue.del_1hz(cycles, 4, duration)    # 1-Hz damage-equivalent load for m = 4

Everything is computed in double precision with the standard library alone.

**Rainflow counting** follows ASTM E1049-85, 5.4.4, the three-point method, on the turning
points of the series: no gate (every reversal counts, however small), ranges not binned,
and the residue left at the end counted as half cycles.

**Damage-equivalent load.** With ranges S_i and counts n_i over a record of T seconds, the
damage rate for a Woehler (S-N) exponent m is D = sum n_i S_i^m / T, and the 1-Hz
damage-equivalent load DEL = D^(1/m): the range of a sinusoid at 1 Hz that does the same
damage as the record in the same time.

**Lifetime.** With the wind speed Rayleigh-distributed about its mean V_ave (Weibull shape 2),
bin b of the operating range gets the probability p_b; with the bins' damage rates D_b, the
lifetime damage-equivalent load at N_eq cycles is

    DEL_life = (A * T_life * sum_b p_b D_b / N_eq)^(1/m),

T_life the lifetime in seconds (years of 365.25 days), A the availability (the share of the
lifetime in production, 1 by default). Time outside the bins (below cut-in,
above cut-out) adds no damage.
"""

import math

SECONDS_PER_YEAR = 365.25 * 86400.0
DEFAULT_EXPONENTS = (3, 4, 5, 10)


def _finite(value, index):
    v = float(value)
    if not math.isfinite(v):
        raise ValueError("sample %d is not a finite number (%r)" % (index, value))
    return v


def turning_points(series):
    """The peaks and valleys of a series, its first and last points included.

    Repeated values (a plateau) count once; a plateau between a rise and a fall is one
    peak. A constant series gives one point, an empty one none. Raises ValueError on a
    sample that is not a finite number.
    """
    points = []
    direction = 0  # +1 rising, -1 falling, 0 not yet known
    for i, raw in enumerate(series):
        v = _finite(raw, i)
        if not points:
            points.append(v)
            continue
        last = points[-1]
        if v == last:
            continue
        step = 1 if v > last else -1
        if step == direction:
            points[-1] = v  # still rising (or falling): the turning point moves on
        else:
            points.append(v)
            direction = step
    return points


def rainflow(series):
    """Rainflow count of a series: a list of (range, count), count 1.0 or 0.5.

    ASTM E1049-85, 5.4.4: the turning points are put on a stack one by one; while it holds
    three or more, X is the range of the last two and Y the range of the two before them.
    If X < Y the next point is read. Otherwise, if Y holds the stack's first point, Y is
    one half cycle and that first point is dropped; else Y is one cycle and its two points
    are dropped, the last point staying. At the end every range between consecutive points
    left on the stack is one half cycle. The cycles come in the order they are counted.
    """
    cycles = []
    stack = []
    for point in turning_points(series):
        stack.append(point)
        while len(stack) >= 3:
            x = abs(stack[-1] - stack[-2])
            y = abs(stack[-2] - stack[-3])
            if x < y:
                break
            if len(stack) == 3:  # Y holds the starting point
                cycles.append((y, 0.5))
                del stack[0]
            else:
                cycles.append((y, 1.0))
                del stack[-3:-1]
    for a, b in zip(stack, stack[1:]):
        cycles.append((abs(b - a), 0.5))
    return cycles


def _cycles_of(series_or_cycles):
    """Cycles as given, or counted from a series."""
    items = list(series_or_cycles)
    if items and isinstance(items[0], (tuple, list)):
        return [(float(s), float(n)) for s, n in items]
    return rainflow(items)


def _positive(value, what):
    try:
        v = float(value)
    except (TypeError, ValueError):
        v = float("nan")
    if isinstance(value, bool) or not (math.isfinite(v) and v > 0):
        raise ValueError("%s must be a positive number, found %r" % (what, value))
    return v


def _check(m, duration):
    return _positive(m, "the Woehler exponent"), _positive(duration, "the duration in seconds")


def damage_rate(cycles, m, duration):
    """D = sum n_i S_i^m / T: the damage per second of the counted cycles, for exponent m."""
    m, duration = _check(m, duration)
    return math.fsum(n * s ** m for s, n in cycles) / duration


def del_1hz(series_or_cycles, m, duration):
    """The 1-Hz damage-equivalent load (sum n_i S_i^m / T)^(1/m).

    Takes a series (rainflow-counted here) or the (range, count) list rainflow() gives.
    """
    m, duration = _check(m, duration)
    return damage_rate(_cycles_of(series_or_cycles), m, duration) ** (1.0 / m)


def damage_equivalent_loads(series, exponents=DEFAULT_EXPONENTS, duration=None):
    """{m: 1-Hz DEL} for several exponents from one rainflow count of the series."""
    cycles = rainflow(series)
    return {m: del_1hz(cycles, m, duration) for m in exponents}


def rayleigh_cdf(v, v_ave):
    """P(V < v) = 1 - exp(-pi (v / (2 V_ave))^2): Rayleigh with mean V_ave."""
    if v <= 0:
        return 0.0
    return -math.expm1(-math.pi * (v / (2.0 * v_ave)) ** 2)


def rayleigh_bin_probabilities(bins, v_ave, cut_in, cut_out):
    """The probability of each wind-speed bin under a Rayleigh distribution of mean V_ave.

    The bins are their centre wind speeds, in rising order; the edges lie halfway between
    neighbouring bins, the first bin reaching down to cut_in and the last up to cut_out.
    The probabilities therefore sum to P(cut_in < V < cut_out).
    """
    bins = [float(b) for b in bins]
    if not bins:
        raise ValueError("no wind-speed bins")
    v_ave = _positive(v_ave, "the mean wind speed V_ave")
    if any(b >= c for b, c in zip(bins, bins[1:])):
        raise ValueError("the wind-speed bins must rise: %s" % " ".join("%g" % b for b in bins))
    if not (0 <= cut_in <= bins[0] and bins[-1] <= cut_out):
        raise ValueError("the bins %g to %g m/s must lie within cut-in %g and cut-out %g m/s"
                         % (bins[0], bins[-1], cut_in, cut_out))
    edges = [float(cut_in)] + [(a + b) / 2.0 for a, b in zip(bins, bins[1:])] + [float(cut_out)]
    return [rayleigh_cdf(hi, v_ave) - rayleigh_cdf(lo, v_ave) for lo, hi in zip(edges, edges[1:])]


def lifetime_del(probabilities, damage_rates, m, lifetime_years=20.0, n_eq=1.0e7,
                 availability=1.0):
    """DEL_life = (A T_life sum_b p_b D_b / N_eq)^(1/m), T_life in seconds of 365.25-day years,
    A the availability (the share of the lifetime in production).

    probabilities: p_b of each bin; damage_rates: D_b, each bin's damage per second
    (sum n_i S_i^m / T, averaged over the bin's seeds). Where the product overflows the
    value is taken through logarithms; it is inf only when the DEL itself is.
    """
    p, d = list(probabilities), list(damage_rates)
    if len(p) != len(d):
        raise ValueError("%d bin probabilities for %d damage rates" % (len(p), len(d)))
    m = _positive(m, "the Woehler exponent")
    lifetime_years = _positive(lifetime_years, "the lifetime in years")
    n_eq = _positive(n_eq, "N_eq")
    availability = _positive(availability, "the availability")
    t_life = lifetime_years * SECONDS_PER_YEAR
    total = math.fsum(pb * db for pb, db in zip(p, d))
    value = (availability * t_life * total / n_eq) ** (1.0 / m)
    if math.isfinite(value) or not (total > 0 and math.isfinite(total)):
        return value
    log = (math.log(availability) + math.log(lifetime_years) + math.log(SECONDS_PER_YEAR)
           + math.log(total) - math.log(n_eq)) / m
    return math.exp(log) if log < 709.0 else math.inf
