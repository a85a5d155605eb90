#!/usr/bin/env bash
# The Windows build, checked on Linux: cross-builds keldranor.dll, keldranor-run.exe and the
# tests with MinGW-w64, runs the whole suite under Wine, runs every bundled case through the
# Windows stand-in and compares its channel and result files with the Linux run of the same
# case byte for byte. Installs what it needs from Debian packages.
#
# Usage: scripts/windows.sh        (build folders: build for Linux, build-windows for Windows)
# Exit status 0 only when the tests pass and every compared file is identical; a machine on
# which Wine cannot start fails with a plain message, never a silent skip.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
started=$(date +%s)

# --- Packages ---------------------------------------------------------------------------
scripts/deps.sh
pkgs=()
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || pkgs+=(g++-mingw-w64-x86-64-posix)
[ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null 2>&1 || pkgs+=(wine64)
[ -f /usr/src/googletest/googletest/CMakeLists.txt ] || pkgs+=(googletest)
if [ ${#pkgs[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing ${pkgs[*]} from Debian packages"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${pkgs[@]}"
fi
if [ -x /usr/lib/wine/wine64 ]; then
  wine=/usr/lib/wine/wine64
else
  wine=$(command -v wine64 || command -v wine)
fi

jobs=$(nproc 2>/dev/null || echo 2)
linux=build
windows=build-windows

# --- Builds -----------------------------------------------------------------------------
echo "== Linux build (reference runs)"
werror=-DKELDRANOR_WERROR="${KELDRANOR_WERROR:-OFF}" # ON in CI: a warning fails the build
cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=Release "$werror" >/dev/null
cmake --build "$linux" -j "$jobs" --target keldranor keldranor-run >/dev/null

echo "== Windows cross-build"
cmake -S . -B "$windows" -DCMAKE_BUILD_TYPE=Release -DKELDRANOR_TESTS=ON \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/x86_64-w64-mingw32.cmake" \
  -DKELDRANOR_WINE="$wine" "$werror" >/dev/null
cmake --build "$windows" -j "$jobs" >/dev/null
built=$(date +%s)

# --- Wine -------------------------------------------------------------------------------
# A Wine configuration of our own in the build folder, quiet, kept alive for the whole run.
export WINEPREFIX="$root/$windows/wineprefix"
export WINEDEBUG=-all
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || true)
stop_wine() { [ -n "$wineserver" ] && WINEPREFIX="$WINEPREFIX" "$wineserver" -k 2>/dev/null || true; }
trap stop_wine EXIT
rm -f "$windows/wineboot.log" "$windows/wine-check.log"
if ! "$wine" wineboot -i >"$windows/wineboot.log" 2>&1 ||
   ! "$wine" "$windows/keldranor-run.exe" --help >"$windows/wine-check.log" 2>&1; then
  echo "scripts/windows.sh: Wine cannot start Windows programs on this machine ($wine)." >&2
  echo "The Windows tests were NOT run. What Wine said:" >&2
  cat "$windows/wineboot.log" "$windows/wine-check.log" >&2 2>/dev/null || true
  exit 1
fi
[ -z "$wineserver" ] || "$wineserver" -p30 || true

# --- Tests ------------------------------------------------------------------------------
echo "== Tests under Wine"
tests_status=0
ctest --test-dir "$windows" -j "$jobs" --output-on-failure >"$windows/ctest.log" 2>&1 ||
  tests_status=$?
tests_line=$(grep -E "tests passed|No tests were found" "$windows/ctest.log" | tail -1)
retried=""
if [ "$tests_status" -ne 0 ] && [ -s "$windows/Testing/Temporary/LastTestsFailed.log" ]; then
  # Under a loaded machine Wine now and then fails to start a program at all (no output, no
  # time): such tests get one more run, one at a time, and are named. A test that fails again
  # fails the step.
  retried=$(cut -d: -f2 "$windows/Testing/Temporary/LastTestsFailed.log" | tr '\n' ' ')
  tests_status=0
  ctest --test-dir "$windows" --rerun-failed --output-on-failure >"$windows/ctest-rerun.log" 2>&1 ||
    tests_status=$?
  cat "$windows/ctest.log" "$windows/ctest-rerun.log"
  [ "$tests_status" -ne 0 ] ||
    tests_line="$tests_line; passed on a second run: $retried"
fi
echo "$tests_line"
tested=$(date +%s)

# --- Bundled cases ----------------------------------------------------------------------
# The Windows stand-in reads a copy of each case from a folder whose name holds a blank, by
# a name with the drive letter and backslashes, so that such names reach the library.
echo "== Bundled cases, Linux against Windows"
runs="$root/$windows/case runs"
rm -rf "$runs"
mkdir -p "$runs"
winpath() { echo "Z:$1" | tr / '\\'; }
summary=()
cases_status=0
for dir in examples/*/; do
  [ -f "$dir/case.txt" ] || continue # the C host and the sample sweep are not cases
  name=$(basename "$dir")
  mkdir -p "$runs/linux/$name" "$runs/case files/$name"
  cp "$dir"* "$runs/case files/$name/"
  "$linux/keldranor-run" -o "$runs/linux/$name" "$dir/case.txt" >"$runs/linux/$name.summary.txt" ||
    { echo "Linux run of $name failed" >&2; cases_status=1; }
  "$wine" "$windows/keldranor-run.exe" -o "$(winpath "$runs/windows/$name")" \
    "$(winpath "$runs/case files/$name/case.txt")" >"$runs/windows-$name.summary.txt" ||
    { echo "Windows run of $name failed" >&2; cases_status=1; }
  compared=0
  for f in "$runs/linux/$name"/*; do
    base=$(basename "$f")
    if [ ! -f "$runs/windows/$name/$base" ]; then
      summary+=("$(printf '  %-8s %-12s %10s  missing on Windows' "$name" "$base" "$(stat -c %s "$f")")")
      cases_status=1
    elif [ "$base" = summary.json ] &&
      cmp -s <(grep -v -E '^  "(case|output_folder)":' "$f") \
        <(grep -v -E '^  "(case|output_folder)":' "$runs/windows/$name/$base"); then
      # The summary names the case file and the output folder, which differ by platform.
      summary+=("$(printf '  %-8s %-12s %10s  identical but for its two paths' "$name" "$base" "$(stat -c %s "$f")")")
    elif cmp -s "$f" "$runs/windows/$name/$base"; then
      summary+=("$(printf '  %-8s %-12s %10s  identical' "$name" "$base" "$(stat -c %s "$f")")")
    else
      lines=$(diff <(cat "$f") <(cat "$runs/windows/$name/$base") | grep -c '^<' || true)
      summary+=("$(printf '  %-8s %-12s %10s  DIFFERS (%s lines)' "$name" "$base" "$(stat -c %s "$f")" "$lines")")
      cases_status=1
    fi
    compared=$((compared + 1))
  done
  [ "$compared" -ge 3 ] || { summary+=("  $name: only $compared files written"); cases_status=1; }
done
finished=$(date +%s)

# --- Summary ----------------------------------------------------------------------------
echo
echo "== Windows summary"
echo "  DLL exports:  $(x86_64-w64-mingw32-objdump -p "$windows/keldranor.dll" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' |
  tr '\n' ' ')"
echo "  DLL imports:  $(x86_64-w64-mingw32-objdump -p "$windows/keldranor.dll" |
  sed -n 's/.*DLL Name: //p' | tr '\n' ' ')"
echo "  Tests:        $tests_line"
echo "  Cases (case, file, bytes, Linux against Windows):"
printf '%s\n' "${summary[@]}"
echo "  Time: build $((built - started)) s, tests $((tested - built)) s," \
  "cases $((finished - tested)) s, total $((finished - started)) s"
if [ "$tests_status" -ne 0 ] || [ "$cases_status" -ne 0 ]; then
  echo "scripts/windows.sh: FAILED" >&2
  exit 1
fi
echo "scripts/windows.sh: passed"
