#!/usr/bin/env bash
# Builds the library and the stand-in host, then runs a bundled case through it.
#
# Usage: scripts/example.sh [CASE]    CASE is a folder of examples/: kaimal (default),
#                                      series or notch
# The run lands in out/example-CASE/: the result file, the traces fort.98 and fort.99, the
# summary (summary.txt) and, when python3-matplotlib is installed, a plot (trace.png).
set -euo pipefail
cd "$(dirname "$0")/.."

case_name=${1:-kaimal}
if [ ! -f "examples/$case_name/case.txt" ]; then
  echo "scripts/example.sh: no case examples/$case_name/case.txt; the bundled cases are:" \
    $(cd examples && ls -d */ | tr -d /) >&2
  exit 2
fi

scripts/deps.sh
build=${KELDRANOR_BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs"

out="out/example-$case_name"
rm -rf "$out"
mkdir -p "$out"
echo
"$build/keldranor-run" -o "$out" "examples/$case_name/case.txt" | tee "$out/summary.txt"

# The plot needs matplotlib: Debian's python3-matplotlib serves /usr/bin/python3, which need
# not be the first python3 on the PATH.
plotted=""
for py in python3 /usr/bin/python3; do
  if command -v "$py" >/dev/null 2>&1 && "$py" -c "import matplotlib" >/dev/null 2>&1; then
    "$py" tools/plot_trace.py "$out" -o "$out/trace.png" >/dev/null && plotted=yes
    break
  fi
done

echo
echo "The run is in $out/:"
for f in "$out"/*; do
  case "$(basename "$f")" in
    fort.98)     what="rotor-load trace, one line of 64 fields per step" ;;
    fort.99)     what="entry trace: time and the six loads per step" ;;
    summary.txt) what="the summary above" ;;
    trace.png)   what="wind speeds, thrust and gyroscopic moment over time" ;;
    *.res)       what="result file: echo of the turbine input and the wind specification" ;;
    *)           what="" ;;
  esac
  printf "  %-12s %s\n" "$(basename "$f")" "$what"
done
if [ -z "$plotted" ]; then
  echo "To plot the traces: apt-get install python3-matplotlib, then"
  echo "  python3 tools/plot_trace.py $out"
fi
echo "Docs: docs/standin.md (running cases), docs/outputs.md (what the files hold)."
