#!/usr/bin/env python3
"""Compares a copy of the channel-98 field table with the table of model/trace_fields.hpp,
as print_trace_fields prints it, and shows the differences.

Usage: check_trace_fields.py PRINTER SOURCE_DIR docs|csv
  docs  the table of docs/frames.md (the rows from its "| field | name |" heading on)
  csv   the column names of the CSV converter, tools/keldranor/readers.trace98_names()
Exit status 0 when they agree, 1 with a diff when they do not.
"""

import difflib
import os
import subprocess
import sys


def printed(printer, form):
    return subprocess.run([printer, form], check=True, capture_output=True,
                          encoding="utf-8").stdout.splitlines()


def docs_table(source):
    path = os.path.join(source, "docs", "frames.md")
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    start = next((i for i, line in enumerate(lines) if line.startswith("| field | name |")), None)
    if start is None:
        return path, []
    end = start
    while end < len(lines) and lines[end].startswith("|"):
        end += 1
    return path, lines[start:end]


def csv_names(source):
    sys.path.insert(0, os.path.join(source, "tools"))
    from keldranor.readers import trace98_names
    return "tools/keldranor/readers.py trace98_names()", list(trace98_names())


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in ("docs", "csv"):
        sys.exit(__doc__)
    printer, source, what = sys.argv[1:]
    want = printed(printer, "markdown" if what == "docs" else "csv")
    where, have = docs_table(source) if what == "docs" else csv_names(source)
    if have == want:
        print(f"{where}: the {len(want)} lines agree with model/trace_fields.hpp")
        return
    sys.stdout.writelines(difflib.unified_diff(
        [line + "\n" for line in have], [line + "\n" for line in want],
        fromfile=where, tofile="model/trace_fields.hpp"))
    sys.exit(1)


if __name__ == "__main__":
    main()
