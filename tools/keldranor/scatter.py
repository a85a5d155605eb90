"""The scatter of a bin's seeds: coefficient of variation, confidence interval, seeds needed.

A bin's DEL is the damage-equivalent mean of its n seeds' DELs, DEL = (mean of D_j)^(1/m)
with D_j = DEL_j^m, the seed's damage rate. Its confidence interval comes from the damages,
which add (a DEL does not): with the mean D and the sample standard deviation s of the D_j,

    D +- t(0.95, n - 1) s / sqrt(n)

is the 90 % two-sided interval of the mean damage by Student's t with n - 1 degrees of
freedom, and its ends raised to 1/m give the DEL's interval (not symmetric about the DEL;
a lower end below zero damage is 0). The seeds needed are the smallest n for which that
interval, at the observed s and mean, would lie within +-5 % of the DEL.
"""

import math
import statistics

CONFIDENCE = 0.90
TOLERANCE = 0.05


def _log_beta_front(a, b, x):
    return (math.lgamma(a + b) - math.lgamma(a) - math.lgamma(b)
            + a * math.log(x) + b * math.log1p(-x))


def _beta_fraction(a, b, x):
    """The continued fraction of the incomplete beta function (modified Lentz)."""
    tiny = 1e-300
    c, d = 1.0, 1.0 - (a + b) * x / (a + 1.0)
    d = 1.0 / (d if abs(d) > tiny else tiny)
    h = d
    for k in range(1, 400):
        for numerator in (k * (b - k) * x / ((a + 2 * k - 1) * (a + 2 * k)),
                          -(a + k) * (a + b + k) * x / ((a + 2 * k) * (a + 2 * k + 1))):
            d = 1.0 + numerator * d
            d = 1.0 / (d if abs(d) > tiny else tiny)
            c = 1.0 + numerator / c
            c = c if abs(c) > tiny else tiny
            h *= c * d
        if abs(c * d - 1.0) < 1e-15:
            break
    return h


def incomplete_beta(a, b, x):
    """The regularised incomplete beta function I_x(a, b), 0 <= x <= 1."""
    if x <= 0.0:
        return 0.0
    if x >= 1.0:
        return 1.0
    if x < (a + 1.0) / (a + b + 2.0):
        return math.exp(_log_beta_front(a, b, x)) * _beta_fraction(a, b, x) / a
    return 1.0 - math.exp(_log_beta_front(b, a, 1.0 - x)) * _beta_fraction(b, a, 1.0 - x) / b


def student_t_cdf(t, dof):
    """P(T < t) for Student's t with dof degrees of freedom."""
    tail = 0.5 * incomplete_beta(0.5 * dof, 0.5, dof / (dof + t * t))
    return 1.0 - tail if t > 0 else tail


def student_t_quantile(p, dof):
    """The t with P(T < t) = p, 0.5 <= p < 1, by bisection on the distribution function."""
    lo, hi = 0.0, 1.0
    while student_t_cdf(hi, dof) < p:
        lo, hi = hi, 2.0 * hi
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        if student_t_cdf(mid, dof) < p:
            lo = mid
        else:
            hi = mid
        if hi - lo <= 1e-14 * hi:
            break
    return 0.5 * (lo + hi)


_T_CACHE = {}


def t_factor(dof):
    """t(0.95, dof): the factor of the two-sided 90 % interval."""
    if dof not in _T_CACHE:
        _T_CACHE[dof] = student_t_quantile(0.5 + 0.5 * CONFIDENCE, dof)
    return _T_CACHE[dof]


def seed_scatter(dels, m):
    """{"del", "cov", "ci_low", "ci_high", "seeds_needed"} of a bin's seeds' DELs for the
    exponent m: the damage-equivalent mean, and (None with fewer than two seeds) the
    coefficient of variation of the DELs, the 90 % interval and the seeds for +-5 %."""
    m = float(m)
    n = len(dels)
    damages = [d ** m for d in dels]
    mean_damage = math.fsum(damages) / n
    out = {"del": mean_damage ** (1.0 / m), "cov": None, "ci_low": None, "ci_high": None,
           "seeds_needed": None}
    if n < 2:
        return out
    mean_del = math.fsum(dels) / n
    spread = math.sqrt(math.fsum((d - mean_del) ** 2 for d in dels) / (n - 1))
    out["cov"] = spread / mean_del if mean_del > 0 else None
    s = math.sqrt(math.fsum((d - mean_damage) ** 2 for d in damages) / (n - 1))
    half = t_factor(n - 1) * s / math.sqrt(n)
    out["ci_low"] = max(mean_damage - half, 0.0) ** (1.0 / m)
    out["ci_high"] = (mean_damage + half) ** (1.0 / m)
    out["seeds_needed"] = seeds_for_tolerance(mean_damage, s, m)
    return out


def seeds_for_tolerance(mean_damage, s, m, tolerance=TOLERANCE):
    """The fewest seeds (2 or more) whose interval lies within +-tolerance of the DEL:
    t(0.95, n - 1) s / sqrt(n) <= c mean_damage, c the tighter of (1 + tol)^m - 1 and
    1 - (1 - tol)^m. None when the mean damage is zero."""
    if not mean_damage > 0:
        return None
    c = min((1.0 + tolerance) ** m - 1.0, 1.0 - (1.0 - tolerance) ** m)
    ratio = s / (c * mean_damage)
    z = statistics.NormalDist().inv_cdf(0.5 + 0.5 * CONFIDENCE)
    # t(0.95, n - 1) exceeds the normal quantile, so the normal estimate is a lower bound.
    n = max(2, int(math.floor((z * ratio) ** 2)))
    while t_factor(n - 1) * ratio > math.sqrt(n):
        n += 1
    return n
