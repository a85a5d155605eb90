#!/usr/bin/env bash
# Builds the library and the stand-in host, nothing else, into build/ (or $KELDRANOR_BUILD_DIR),
# installing first what they and the figures need from Debian packages. A new build folder is
# configured without the tests; an existing one keeps its options.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh example
build=${KELDRANOR_BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" >/dev/null
else
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELDRANOR_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j "$jobs" --target keldranor keldranor-run
