#!/usr/bin/env bash
# Builds the library, the stand-in and every test with AddressSanitizer and
# UndefinedBehaviorSanitizer in a folder of their own (build-sanitize), and runs the tests.
# Any report, memory fault, leak or undefined behaviour, ends the program that met it with
# a failure status, so the test that ran it fails. Installs missing Debian packages first.
# Usage: scripts/sanitize_test.sh     (KELDRANOR_SANITIZE_BUILD_DIR overrides the folder;
# KELDRANOR_WERROR=ON, as CI sets it, fails the build on any compiler warning)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh asan
build=${KELDRANOR_SANITIZE_BUILD_DIR:-build-sanitize}
jobs=$(nproc 2>/dev/null || echo 2)

# halt_on_error and exitcode apply as well to the children the tests start, which inherit
# the environment: a report there shows as a wrong exit status in the test that checks it.
# Options already set in the environment come after these and win.
export ASAN_OPTIONS="halt_on_error=1:exitcode=86:detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:exitcode=87:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELDRANOR_TESTS=ON \
  -DKELDRANOR_SANITIZE=ON -DKELDRANOR_WERROR="${KELDRANOR_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$jobs"
# The tests' scratch folders live in the build folder, apart from other builds' runs.
TEST_TMPDIR="$(cd "$build" && pwd)/test-tmp"
export TEST_TMPDIR
rm -rf "$TEST_TMPDIR"
mkdir -p "$TEST_TMPDIR"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs"
