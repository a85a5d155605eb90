"""The sweep file: lists of values (every combination) and a table of explicit rows."""

import re
import shlex

from .common import SweepError, check_regular_file, strip_comment
from .values import (CASE_KEYS, FILE_KEYS, SETTING_KEYS, SWEPT_FILE_KEYS, TURBINE_KEYS,
                     WIND_KEYS, canonical, check_case_value, check_setting, check_wind_token,
                     real_value)

# The most runs a sweep plans unless the command line raises it (--max-runs).
MAX_RUNS = 100000


def split_tokens(text, where):
    """Splits on blanks and commas; a value of several numbers is quoted: "2 100"."""
    lexer = shlex.shlex(text, posix=True)
    lexer.whitespace += ","
    lexer.whitespace_split = True
    lexer.commenters = ""
    try:
        return list(lexer)
    except ValueError:
        raise SweepError("%s: a quote is not closed" % where)


def check_sweep_key(key, where):
    if (key in FILE_KEYS and key not in SWEPT_FILE_KEYS) or key == "RESULT":
        raise SweepError(
            "%s: %s names a file; each run gets its own copy of the case's files, so vary "
            "the values inside them instead" % (where, key))
    if key not in WIND_KEYS and key not in CASE_KEYS and key not in SWEPT_FILE_KEYS \
            and key not in TURBINE_KEYS:
        raise SweepError(
            "%s: %s cannot be varied; the keys are %s (wind specification), %s (case file), "
            "%s (turbine file), the files %s and the settings of the whole sweep %s"
            % (where, key, " ".join(WIND_KEYS), " ".join(CASE_KEYS), " ".join(TURBINE_KEYS),
               " ".join(SWEPT_FILE_KEYS), " ".join(SETTING_KEYS)))


def check_sweep_value(key, token, where):
    if key in WIND_KEYS:
        problem = check_wind_token(key, token)
    elif key in TURBINE_KEYS:
        problem = None if real_value(token) is not None else \
            "expected a number, found \"%s\"" % token
    else:
        problem = check_case_value(key, token.split())
    if problem:
        raise SweepError("%s: %s: %s" % (where, key, problem))


def read_sweep_text(text, path, max_runs=MAX_RUNS):
    """Reads a sweep file: lists of values (every combination) and a table of explicit rows.

    Returns (keys, rows): the swept keys in order, and one dict per run mapping key to
    (value text, "file:line" where the value was given). A sweep of more than max_runs runs
    is refused before its runs are listed. The settings of the whole sweep are left out:
    read_sweep() gives them.
    """
    keys, runs, _ = read_sweep(text, path, max_runs)
    return keys, runs


def read_sweep(text, path, max_runs=MAX_RUNS):
    """As read_sweep_text(), and the settings of the whole sweep (IEC class, template,
    lifetime: values.SETTING_KEYS) as a third item: key -> (value text, "file:line")."""
    settings = {}
    product = []  # (key, [values], where)
    table_keys, table_rows, table_where = None, [], None
    row_lines = {}  # the values of each row -> where it is
    seen = {}  # varied key -> where
    in_table = False
    lines = text.lstrip("\ufeff").splitlines()
    for number, raw in enumerate(lines, 1):
        where = "%s:%d" % (path, number)
        line = strip_comment(raw).strip()
        if not line:
            continue
        if "=" in line:
            in_table = False
            name, _, rest = line.partition("=")
            key = name.strip().upper()
            if not re.match(r"[A-Z_][A-Z0-9_]*$", key):
                raise SweepError("%s: expected KEY = values, found \"%s\"" % (where, raw.strip()))
            tokens = split_tokens(rest, where)
            if key == "ROWS":
                if table_keys is not None:
                    raise SweepError("%s: a second ROWS heading; the first is at line %s"
                                     % (where, line_of(table_where)))
                table_keys = read_rows_heading(tokens, where, seen)
                table_where, in_table = where, True
            elif key in SETTING_KEYS:
                read_setting(key, tokens, where, settings)
            else:
                product.append(read_value_list(key, tokens, where, seen))
            continue
        if not in_table:
            raise SweepError("%s: expected KEY = values, or a row after a ROWS heading, found "
                             "\"%s\"" % (where, raw.strip()))
        tokens = read_table_row(line, where, table_keys, table_where, row_lines)
        table_rows.append((tokens, where))

    if table_keys is not None and not table_rows:
        raise SweepError("%s: the ROWS heading is followed by no rows" % table_where)
    if not product and table_keys is None and "DLC" not in settings:
        raise SweepError("%s: names no values to vary" % path)
    template = template_size(settings)
    if template[1] is not None and table_keys is not None and "UMEAN" in table_keys:
        # The table gives each bin of the template its values: its rows are the bins, and
        # do not multiply them.
        template = (template[0], template[1], True)
    keys, runs = combine_runs(path, product, table_keys, table_rows, max_runs, template)
    if table_keys is not None:
        # Not a setting: which keys the table names (a DLC template takes a table keyed by
        # UMEAN as the values of its bins).
        settings["ROWS"] = (table_keys, table_where)
    return keys, runs, settings


def template_size(settings):
    """(runs per combination of the lists, what makes them) of a DLC template, counted
    from its settings without listing its bins; (1, None) without one, or with settings
    that the plan refuses with its own message."""
    if "DLC" not in settings or "CUT_IN" not in settings or "CUT_OUT" not in settings:
        return 1, None
    from . import dlc
    value = {k: v for k, (v, _) in settings.items()}
    try:
        bins = dlc.bin_count(value["CUT_IN"], value["CUT_OUT"], value.get("BIN", dlc.DEFAULT_BIN))
    except ValueError:
        return 1, None
    seeds = value.get("SEEDS", dlc.DEFAULT_SEEDS)
    return bins * seeds, "%d bins x %d seeds of DLC %s" % (bins, seeds, value["DLC"])


def line_of(where):
    """The line number of a "file:line" place."""
    return where.rsplit(":", 1)[1]


def note_varied(key, where, seen):
    """Refuses a key varied twice; notes where it is varied."""
    if key in seen:
        raise SweepError("%s: %s is already varied at line %s" % (where, key, line_of(seen[key])))
    seen[key] = where


def read_rows_heading(tokens, where, seen):
    """The keys a ROWS heading names, each varied nowhere else."""
    if not tokens:
        raise SweepError("%s: ROWS names no keys" % where)
    names = [t.upper() for t in tokens]
    for k in names:
        if k in SETTING_KEYS:
            raise SweepError("%s: %s is a setting of the whole sweep; give it on a "
                             "line of its own (%s = value)" % (where, k, k))
        check_sweep_key(k, where)
        note_varied(k, where, seen)
    return names


def read_setting(key, tokens, where, settings):
    """A setting of the whole sweep, given once, into settings."""
    if key in settings:
        raise SweepError("%s: %s is already set at line %s"
                         % (where, key, line_of(settings[key][1])))
    value, problem = check_setting(key, tokens)
    if problem:
        raise SweepError("%s: %s: %s" % (where, key, problem))
    settings[key] = (value, where)


def read_value_list(key, tokens, where, seen):
    """A list of values for one key, each listed once: (key, values, where)."""
    check_sweep_key(key, where)
    note_varied(key, where, seen)
    if not tokens:
        raise SweepError("%s: %s: no values" % (where, key))
    listed = set()
    for t in tokens:
        check_sweep_value(key, t, where)
        if canonical(key, t) in listed:
            raise SweepError("%s: %s: the value %s is listed twice" % (where, key, t))
        listed.add(canonical(key, t))
    return key, tokens, where


def read_table_row(line, where, table_keys, table_where, row_lines):
    """The values of a row of the ROWS table: one per key of its heading, the row given once."""
    tokens = split_tokens(line, where)
    if len(tokens) != len(table_keys):
        raise SweepError("%s: the row has %d value%s, the ROWS heading at line %s names %d "
                         "(%s)" % (where, len(tokens), "" if len(tokens) == 1 else "s",
                                   line_of(table_where), len(table_keys), " ".join(table_keys)))
    for k, t in zip(table_keys, tokens):
        check_sweep_value(k, t, where)
    signature = tuple(canonical(k, t) for k, t in zip(table_keys, tokens))
    if signature in row_lines:
        raise SweepError("%s: the row repeats the one at line %s"
                         % (where, line_of(row_lines[signature])))
    row_lines[signature] = where
    return tokens


def combine_runs(path, product, table_keys, table_rows, max_runs, template=(1, None)):
    """Explicit rows (or one empty row), times every combination of the lists, the first list
    outermost and the last one changing fastest: (keys, runs). The runs are counted, with
    those of a template (template_size()), before any is listed."""
    count = len(table_rows) if table_keys is not None and len(template) < 3 else 1
    for _, tokens, _ in product:
        count *= len(tokens)
    if count * template[0] > max_runs:
        made = "" if template[1] is None else " (%s, times %d from the lists)" % (template[1],
                                                                                 count)
        raise SweepError("%s: the sweep makes %d runs%s, more than the bound of %d; check the "
                         "lists, or raise the bound with --max-runs"
                         % (path, count * template[0], made, max_runs))
    runs = [{k: (t, w) for k, t in zip(table_keys, tokens)} for tokens, w in table_rows] \
        if table_keys is not None else [{}]
    for key, tokens, where in product:
        runs = [dict(r, **{key: (t, where)}) for r in runs for t in tokens]
    keys = (table_keys or []) + [k for k, _, _ in product]
    return keys, runs


def read_sweep_file(path, max_runs=MAX_RUNS):
    check_regular_file(path, "sweep file")
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        raise SweepError("%s: cannot read the sweep file: %s" % (path, e.strerror))
    except UnicodeDecodeError:
        raise SweepError("%s: not a text file" % path)
    return read_sweep(text, path, max_runs)
