#!/usr/bin/env bash
# Runs the Fortran example host and the stand-in on one case, the body at rest (the kaimal
# case's wind and turbine, 6000 steps of 0.1 s), and compares the files the library writes:
# the traces fort.98 and fort.99 and the result file must be the same bytes.
# Usage: fortran_host_test.sh SOURCE_DIR SCRATCH STANDIN LIBRARY HOST [ROUTINE]
#   STANDIN  the Linux keldranor-run that gives the reference files
#   LIBRARY  the library the host loads; HOST the built fortran_host
#   ROUTINE  the name the host looks up (default gfexfo_)
# With KELDRANOR_HOST_WINE set, HOST is a Windows program run under that Wine, and LIBRARY
# is handed to it as a Windows name (drive Z:).
set -euo pipefail
source=$1 scratch=$2 standin=$3 library=$4 host=$5 routine=${6:-gfexfo_}
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$scratch"
mkdir -p "$scratch/case" "$scratch/host"
cp "$source/examples/kaimal/wind.inp" "$source/examples/kaimal/turbine.inp" "$scratch/case/"
cp "$source/examples/kaimal/wind.inp" "$source/examples/kaimal/turbine.inp" "$scratch/host/"
cat >"$scratch/case/case.txt" <<'EOT'
WIND     = wind.inp
TURBINE  = turbine.inp
RESULT   = rest.res
DURATION = 600
DT       = 0.1
RHO      = 1.225
HUBPOS   = 0 0 90
MODE     = 3
EOT
"$standin" -o "$scratch/standin" "$scratch/case/case.txt" >"$scratch/standin.txt" 2>&1 ||
  { cat "$scratch/standin.txt"; fail "the stand-in failed"; }
grep -q 'the body is at rest' "$scratch/standin.txt" || fail "the stand-in's body is not at rest"

run=("$host")
if [ -n "${KELDRANOR_HOST_WINE:-}" ]; then
  run=("$KELDRANOR_HOST_WINE" "$host")
  # shellcheck disable=SC1003 # '\\' is tr's backslash, not a quote escaped
  library="Z:$(cd "$(dirname "$library")" && pwd | tr / '\\')\\$(basename "$library")"
fi
(cd "$scratch/host" && "${run[@]}" "$library" wind.inp turbine.inp rest.res 6000 0.1 "$routine") \
  >"$scratch/host.txt" 2>&1 || { cat "$scratch/host.txt"; fail "the Fortran host failed"; }
grep -q '^6000 steps: force' "$scratch/host.txt" || { cat "$scratch/host.txt"; fail "no loads printed"; }
for f in fort.98 fort.99 rest.res; do
  cmp "$scratch/standin/$f" "$scratch/host/$f" || fail "$f of the Fortran host differs from the stand-in's"
done
echo "PASS: the Fortran host ($routine) wrote the stand-in's fort.98, fort.99 and result file"
