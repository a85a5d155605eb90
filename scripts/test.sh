#!/usr/bin/env bash
# Configures, builds and runs every test. Installs missing Debian packages first.
# Ends with CTest's closing lines; fails when a test fails or when no test was found.
# KELDRANOR_WERROR=ON (as CI sets it) fails the build on any compiler warning.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKELDRANOR_TESTS=ON \
  -DKELDRANOR_WERROR="${KELDRANOR_WERROR:-OFF}" >/dev/null
cmake --build build -j "$jobs"
# The tests' scratch folders live in the build folder, apart from other builds' runs.
export TEST_TMPDIR="$PWD/build/test-tmp"
rm -rf "$TEST_TMPDIR"
mkdir -p "$TEST_TMPDIR"
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"
