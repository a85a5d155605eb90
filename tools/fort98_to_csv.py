#!/usr/bin/env python3
"""Turn a channel-98 rotor-load trace (fort.98) into CSV with named columns and units.

Usage: python3 tools/fort98_to_csv.py [RUN] [-o OUT.csv]

RUN is the folder a case ran in or the trace itself (default: the current folder); where
fort.98 is missing, its compressed form fort.98.gz is read (keldranor-sweep --traces gzip).
The CSV goes to fort98.csv beside the trace unless -o names another file ("-" for standard
output); it is written through a temporary name, so a full disk leaves no torn CSV.
The header row names the 64 fields as docs/frames.md lists them, each with its unit in
brackets; the units are SI, as the stand-in's cases are (a host in other units gives its own
length and mass units). A field of asterisks (too wide for its format) is written as nan.
Uses only the Python standard library.
"""

import argparse
import csv
import os
import sys

from keldranor.atomic import write_file
from keldranor.readers import trace98_names, trace_file, trace_tokens


def convert(trace, out):
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow(trace98_names())
    rows = 0
    for number, tokens in trace_tokens(trace):
        if len(tokens) != 64:
            sys.exit(f"fort98_to_csv.py: {trace}:{number}: {len(tokens)} fields, not 64")
        values = []
        for token in tokens:
            try:
                float(token)
                values.append(token)
            except ValueError:
                values.append("nan")
        writer.writerow(values)
        rows += 1
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("run", nargs="?", default=".", help="run folder or fort.98 (default .)")
    parser.add_argument("-o", "--output", help="CSV to write (default fort98.csv beside it; - for stdout)")
    args = parser.parse_args()
    trace = trace_file(args.run)
    if trace is None:
        shown = os.path.join(args.run, "fort.98") if os.path.isdir(args.run) else args.run
        sys.exit(f"fort98_to_csv.py: no channel-98 trace at {shown} (nor {shown}.gz)")
    if args.output == "-":
        try:
            convert(trace, sys.stdout)
            sys.stdout.flush()
        except BrokenPipeError:  # a reader such as head that stopped early
            os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        except OSError as e:
            sys.exit(f"fort98_to_csv.py: cannot convert {trace}: {e.strerror or e}")
        return
    output = args.output or os.path.join(os.path.dirname(os.path.abspath(trace)), "fort98.csv")
    if os.path.exists(output) and os.path.samefile(output, trace):
        sys.exit(f"fort98_to_csv.py: the output {output} is the trace itself; name another file")
    try:
        write_file(output, lambda out: convert(trace, out))
    except OSError as e:
        sys.exit(f"fort98_to_csv.py: cannot convert {trace} to {output}: {e.strerror or e}")
    print(output)


if __name__ == "__main__":
    main()
