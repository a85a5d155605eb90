"""The keys a sweep may vary and the values each takes, checked as the library reads them."""

import csv
import math
import os
import re

KEY_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "keys.def")


def read_key_table(path=KEY_TABLE):
    """The entries of the key table (keys.def, which the stand-in compiles too), in its order:
    (kind, fields) with kind CASE_KEY, SWEEP_KEY, TURBINE_KEY or WIND_KEY and the fields as
    written, texts
    without their quotes."""
    entries = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"(CASE_KEY|SWEEP_KEY|TURBINE_KEY|WIND_KEY)\((.*)\)\s*$", line)
            if m:
                fields = next(csv.reader([m.group(2)], skipinitialspace=True))
                entries.append((m.group(1), [field.strip() for field in fields]))
    return entries


# What a sweep may give for a case-file key, from the stand-in's reader of it: the kind and
# the count of numbers.
READER_VALUES = {
    "read_positive": ("real", 1),
    "read_hubpos": ("real", 3),
    "read_integer": ("int", 1),
    "read_harmonic": ("real", 2),
}

_ENTRIES = read_key_table()
CASE_TABLE = [f for kind, f in _ENTRIES if kind == "CASE_KEY"]
SWEEP_TABLE = [f for kind, f in _ENTRIES if kind == "SWEEP_KEY"]
WIND_TABLE = [f for kind, f in _ENTRIES if kind == "WIND_KEY"]
TURBINE_TABLE = [f for kind, f in _ENTRIES if kind == "TURBINE_KEY"]
# Values of the turbine input file's rotor line a sweep may vary: key -> place on the line.
TURBINE_KEYS = {name: int(place) for name, place, *_ in TURBINE_TABLE}

# Values of line 4 and line 6 of a generated wind specification, in the order they are read.
WIND_LINE4 = [name for name, line, *_ in WIND_TABLE if line == "4"]
WIND_LINE6 = [name for name, line, *_ in WIND_TABLE if line == "6"]
WIND_KEYS = WIND_LINE4 + WIND_LINE6
WIND_INTEGERS = {name for name, line, kind, *_ in WIND_TABLE if kind == "int" and name in WIND_KEYS}

# Case-file keys a sweep may set, with the kind and count of numbers each takes; the motion
# keys take an amplitude alone as well.
CASE_KEYS = {f[0]: READER_VALUES[f[2]] for f in CASE_TABLE if f[5] == "vary"}
MOTION_KEYS = [f[0] for f in CASE_TABLE if f[2] == "read_harmonic"]
POSITIVE_KEYS = {f[0] for f in CASE_TABLE if f[2] == "read_positive"}
# Case-file keys that name files, and the name of each run's own copy ("copy NAME").
FILE_KEYS = {f[0]: f[5].split()[-1] for f in CASE_TABLE if "copy " in f[5]}
# Of them, the ones a sweep may vary ("vary copy NAME"): its values name files (relative to
# the case file's folder, as the case file's own names are), each run gets a copy of its own.
SWEPT_FILE_KEYS = [f[0] for f in CASE_TABLE if f[5].startswith("vary copy ")]
# A platform file may name its own wave-force series; a run's copy of the platform file
# names the run's copy of it.
PLATFORM_WAVE_FORCE = "platform_wave_force.csv"

# Settings of the whole sweep, one value each (WOEHLER: one set of exponents): the IEC
# class and turbulence that give each run its TURB, a design load case template, and the
# lifetime of the fatigue table.
SETTING_KEYS = ([f[0] for f in SWEEP_TABLE] +
                [f[0] for f in CASE_TABLE if f[5] == "setting"])
SETTING_CHOICES = {
    "IEC_CLASS": ["I", "II", "III"],
    "TURB_CLASS": ["A+", "A", "B", "C"],
    "TURB_MODEL": ["NTM", "ETM"],
    "DLC": ["1.2", "1.3"],
}
SETTING_UNITS = {name: unit for name, unit, _ in SWEEP_TABLE if unit}
# Settings with a range of their own: (least, most, what is expected). A DEL at fewer than
# one cycle, or a lifetime whose seconds overflow, gives no finite lifetime value.
SETTING_BOUNDS = {
    "AVAILABILITY": (1e-300, 1.0, "a share of the lifetime in production above 0, at most 1"),
    "SAFETY_FACTOR": (1.0, 10.0, "a partial safety factor for loads from 1 to 10"),
    "N_EQ": (1.0, 1e300, "at least 1 cycle"),
    "LIFETIME": (1e-300, 1e6, "a positive number of years, at most 1e6"),
}

REAL_RE = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eEdD][+-]?\d+)?$")
INT_RE = re.compile(r"[+-]?\d+$")
INT32_MAX = 2**31 - 1


def real_value(token):
    """The value of a real written as the library reads it (1.5D-3 included), or None."""
    if not REAL_RE.match(token):
        return None
    value = float(token.replace("d", "e").replace("D", "e"))
    return value if math.isfinite(value) else None


def int_value(token):
    return int(token) if INT_RE.match(token) else None


def check_wind_token(key, token):
    """Refuses a wind value that is not a number of the kind the file holds (an integer for
    ISEED, ICOH, NRINT); its range is the library's to check (keldranor-run --check)."""
    if key in WIND_INTEGERS:
        v = int_value(token)
        if v is None or abs(v) > INT32_MAX:
            return "expected a 32-bit integer, found \"%s\"" % token
    elif real_value(token) is None:
        return "expected a number, found \"%s\"" % token
    return None


def check_case_value(key, tokens):
    if key in SWEPT_FILE_KEYS:
        return None if len(tokens) == 1 else (
            "expected one file name, found %d words; quote a name that holds blanks" % len(tokens))
    kind, count = CASE_KEYS[key]
    if key in MOTION_KEYS:
        if len(tokens) not in (1, 2):
            return "expected an amplitude, or an amplitude and a period in quotes (\"2 100\")"
    elif len(tokens) != count:
        return "expected %d number%s, found %d" % (count, "s" if count > 1 else "", len(tokens))
    for t in tokens:
        if (int_value(t) if kind == "int" else real_value(t)) is None:
            return "expected %s, found \"%s\"" % ("an integer" if kind == "int" else "a number", t)
    if key in POSITIVE_KEYS and not real_value(tokens[0]) > 0:
        return "must be positive, found %s" % tokens[0]
    return None


def canonical(key, token):
    """The value a token stands for, so that 8, 8.0 and 8e0 are one value (and a/b.csv and
    a//b.csv one file)."""
    if key in SWEPT_FILE_KEYS:
        return (os.path.normpath(token),)
    parts = token.split()
    if key in WIND_INTEGERS or (key in CASE_KEYS and CASE_KEYS[key][0] == "int"):
        return tuple(int(p) for p in parts)
    return tuple(real_value(p) for p in parts)


def check_setting(key, tokens):
    """(value, None) for a valid setting, or (None, what is wrong). WOEHLER's value is the
    list of its exponents; the others take one value."""
    if not tokens:
        return None, "no value"
    if key == "WOEHLER":
        exponents = []
        for t in " ".join(tokens).split():
            v = real_value(t)
            if v is None or not v > 0:
                return None, "expected positive Woehler exponents (WOEHLER = 4 10), found \"%s\"" % t
            text = "%d" % v if v == int(v) else "%g" % v
            if text in exponents:
                return None, "the exponent %s is listed twice" % t
            exponents.append(text)
        return exponents, None
    if key == "RPM_CURVE":
        return rpm_curve(" ".join(tokens).split())
    if len(tokens) > 1:
        return None, ("takes one value for the whole sweep, found %d (%s); run one sweep per "
                      "value" % (len(tokens), " ".join(tokens)))
    token = tokens[0]
    if key in SETTING_CHOICES:
        value = token.upper()
        if key == "DLC":
            number = real_value(token)
            value = "%g" % number if number is not None else value
        if value not in SETTING_CHOICES[key]:
            return None, "expected %s, found \"%s\"" % (" | ".join(SETTING_CHOICES[key]), token)
        return value, None
    if key == "SEEDS":
        v = int_value(token)
        if v is None or not 1 <= v <= 1000:
            return None, "expected a whole number of seeds per bin from 1 to 1000, found \"%s\"" % token
        return v, None
    if key == "MARKOV_BINS":
        v = int_value(token)
        if v is None or not 2 <= v <= 1000:
            return None, "expected a whole number of bins from 2 to 1000, found \"%s\"" % token
        return v, None
    v = real_value(token)
    if v is None or not v > 0:
        return None, "expected a positive number (%s), found \"%s\"" % (
            SETTING_UNITS.get(key, "-"), token)
    if key in SETTING_BOUNDS and not SETTING_BOUNDS[key][0] <= v <= SETTING_BOUNDS[key][1]:
        return None, "expected %s, found \"%s\"" % (SETTING_BOUNDS[key][2], token)
    return v, None


def rpm_curve(tokens):
    """(the points [(wind speed, rpm)], None) of RPM_CURVE = speed rpm, speed rpm, ..., or
    (None, what is wrong): pairs of numbers, speeds rising, speeds and rotor speeds not
    negative."""
    numbers = [real_value(t) for t in tokens]
    if any(v is None for v in numbers) or len(numbers) % 2:
        return None, ("expected pairs of a wind speed in m/s and a rotor speed in rev/min "
                      "(RPM_CURVE = 4 6.9, 11.4 12.1, 25 12.1), found \"%s\"" % " ".join(tokens))
    points = list(zip(numbers[::2], numbers[1::2]))
    if any(u < 0 or rpm < 0 for u, rpm in points):
        return None, "wind speeds and rotor speeds must not be negative"
    for (a, _), (b, _) in zip(points, points[1:]):
        if not b > a:
            return None, "the wind speeds must rise from pair to pair, found %g after %g" % (b, a)
    return points, None


def rpm_at(points, u):
    """The rotor speed of RPM_CURVE at the wind speed u: linear between its points, the end
    values beyond them."""
    if u <= points[0][0]:
        return points[0][1]
    for (a, ra), (b, rb) in zip(points, points[1:]):
        if u <= b:
            return ra + (rb - ra) * (u - a) / (b - a)
    return points[-1][1]
