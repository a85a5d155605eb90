#!/usr/bin/env python3
"""Run a load-case sweep through the stand-in host, on this machine or on a Slurm cluster.

Usage:
  keldranor-sweep -o SWEEP_DIR [options] CASE_FILE SWEEP_FILE
  keldranor-sweep --collect SWEEP_DIR

The entry point of the command; the sweep itself is the package keldranor beside this file
(keldranor.cli). The sweep file format, the folders and sweep.csv: docs/sweeps.md.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from keldranor.cli import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main())
