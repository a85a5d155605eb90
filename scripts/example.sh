#!/usr/bin/env bash
# Builds the library and the stand-in host (nothing else), then runs a bundled case through it
# and draws its figures.
#
# Usage: scripts/example.sh [CASE]    CASE is a folder of examples/: kaimal (default),
#                                      series, notch or floating (the coupled platform, in
#                                      still water; its motion spectra in motion_spectrum.png)
# The run lands in out/example-CASE/: the result file, the traces fort.98 and fort.99, the
# stand-in's summaries (summary.txt, summary.json), the time-series figure trace.png and, for
# generated wind, the spectrum figure spectrum.png and both on one page, figures.png. The build folder is build/ (or
# $KELDRANOR_BUILD_DIR); a new one is configured without the tests.
set -euo pipefail
cd "$(dirname "$0")/.."

case_name=${1:-kaimal}
if [ ! -f "examples/$case_name/case.txt" ]; then
  echo "scripts/example.sh: no case examples/$case_name/case.txt; the bundled cases are:" \
    "$(cd examples && for d in */; do printf '%s ' "${d%/}"; done)" >&2
  exit 2
fi

scripts/build_standin.sh
build=${KELDRANOR_BUILD_DIR:-build}

out="out/example-$case_name"
rm -rf "$out"
mkdir -p "$out"
echo
"$build/keldranor-run" -o "$out" "examples/$case_name/case.txt" | tee "$out/summary.txt"

# The figures need matplotlib: the python3 the tools' launchers pick, if it has it.
. tools/find-python.sh
"$py" -c "import matplotlib, numpy" >/dev/null 2>&1 || py=""
figures=()
if [ -n "$py" ]; then
  "$py" tools/plot_trace.py "$out" -o "$out/trace.png" >/dev/null && figures+=("$out/trace.png")
  # The realised hub wind spectrum against its target: for generated wind only.
  if [ -f tools/plot_spectrum.py ] && [ -f "$out/summary.json" ] &&
    "$py" -c 'import json, sys; sys.exit(not json.load(open(sys.argv[1])).get("spectrum"))' \
      "$out/summary.json" 2>/dev/null; then
    "$py" tools/plot_spectrum.py "$out" -o "$out/spectrum.png" >/dev/null &&
      figures+=("$out/spectrum.png")
  fi
fi

# A coupled run (PLATFORM): the platform motion spectra with its natural frequencies.
if [ -n "$py" ] && grep -qi '^[[:space:]]*PLATFORM[[:space:]]*=' "examples/$case_name/case.txt"; then
  "$py" tools/plot_motion_spectrum.py "$out" -o "$out/motion_spectrum.png" >/dev/null &&
    motion_figure="$out/motion_spectrum.png"
fi

if [ ${#figures[@]} -eq 2 ]; then
  # The time series, the spectrum with its ratio and the thrust curve on one page.
  "$py" tools/plot_trace.py "$out" --page -o "$out/figures.png" >/dev/null &&
    figures=("$out/figures.png")
fi

echo
echo "The run is in $out/:"
for f in "$out"/*; do
  case "$(basename "$f")" in
    fort.98)      what="rotor-load trace, one line of 64 fields per step" ;;
    fort.99)      what="entry trace: time and the six loads per step" ;;
    summary.txt)  what="the summary above" ;;
    summary.json) what="the summary for scripts: loads, wind target and realised, spectrum" ;;
    loads.csv)    what="time, the six loads with units and each call's status" ;;
    loads.out)    what="loads, rotor trace and body motion per step, tab-separated" ;;
    cycles.bin)   what="the rainflow cycles of every load channel (docs/outputs.md)" ;;
    trace.png)    what="figure: wind speeds, thrust, body motion and gyroscopic moment over time" ;;
    figures.png)  what="figure: the time series, the spectrum and the thrust curve on one page" ;;
    spectrum.png) what="figure: realised hub wind spectrum against its target, and their ratio" ;;
    motion_spectrum.png) what="figure: the platform's motion spectra and natural frequencies" ;;
    *.res)        what="result file: echo of the turbine input and the wind specification" ;;
    *)            what="" ;;
  esac
  printf "  %-13s %s\n" "$(basename "$f")" "$what"
done
[ -n "${motion_figure:-}" ] && figures+=("$motion_figure")
if [ ${#figures[@]} -gt 0 ]; then
  echo "Figures: ${figures[*]}"
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && command -v xdg-open >/dev/null 2>&1; then
    xdg-open "${figures[0]}" >/dev/null 2>&1 &
  fi
else
  echo "To draw the figures: apt-get install python3-matplotlib python3-numpy, then"
  echo "  python3 tools/plot_trace.py $out"
fi
echo "Docs: docs/standin.md (running cases), docs/outputs.md (what the files hold),"
echo "      docs/sweeps.md (many cases at once)."
