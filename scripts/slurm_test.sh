#!/usr/bin/env bash
# Runs a load-case sweep through a real single-node Slurm started on this machine with
# scripts/slurm_local.sh (MUNGE, slurmctld and slurmd as plain background processes with
# their state in one scratch folder and ports of their own): a sweep of 3 wind speeds x 4
# seeds over examples/kaimal submitted with keldranor-sweep --slurm, checks of sweep.csv, the
# run folders and the figures; then held, cancelled and controller-less tasks; then the
# daemons stopped by their process ids. Ends with one PASS or FAIL line.
#
# Usage: scripts/slurm_test.sh        (root, or sudo for the packages; Debian)
# Environment: KELDRANOR_BUILD_DIR (default build), SLURM_TEST_KEEP=1 keeps the scratch folder.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
say() { echo "slurm_test: $*"; }
fail() { say "FAIL: $*"; exit 1; }
export PATH=$PATH:/usr/sbin:/sbin
[ "$(id -u)" -eq 0 ] || fail "the daemons run as root here (SlurmUser=root); run as root"

# --- The library and the stand-in ------------------------------------------------------
build=${KELDRANOR_BUILD_DIR:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKELDRANOR_TESTS=OFF >/dev/null ||
    fail "cmake configure"
fi
cmake --build "$build" -j "$(nproc)" --target keldranor keldranor-run >/dev/null ||
  fail "building keldranor and keldranor-run"
runner=$(cd "$build" && pwd)/keldranor-run

# --- A single-node Slurm of its own ---------------------------------------------------
scratch=$(mktemp -d /tmp/keldranor-slurm.XXXXXX)
slurm=$scratch/slurm
cleanup() {
  scripts/slurm_local.sh down "$slurm" --keep >/dev/null
  if [ "${SLURM_TEST_KEEP:-0}" = 1 ]; then say "scratch folder kept: $scratch"; else rm -rf "$scratch"; fi
}
trap cleanup EXIT
chmod 0755 "$scratch" # MUNGE wants every folder above its socket open to all
scripts/slurm_local.sh up "$slurm" || {
  SLURM_TEST_KEEP=1
  fail "scripts/slurm_local.sh up $slurm"
}
# shellcheck source=/dev/null # written by slurm_local.sh up
. "$slurm/env.sh"
ctld_pid=$(awk '$1 == "slurmctld" { print $2 }' "$slurm/pids")

# --- The sweep -------------------------------------------------------------------------
sweep_file=$scratch/sweep.txt
printf 'UMEAN = 8.0 11.4 16.0\nISEED = 11 12 13 14\nDURATION = 60\n' >"$sweep_file"
sweep=$scratch/sweep
start=$(date +%s.%N)
timeout 300 tools/keldranor-sweep --slurm -o "$sweep" --run "$runner" \
  examples/kaimal/case.txt "$sweep_file" >"$scratch/sweep.out" 2>"$scratch/sweep.err"
status=$?
seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
cat "$scratch/sweep.out"

# --- Checks ----------------------------------------------------------------------------
problems=()
[ -f "$sweep/slurm/sweep.sbatch" ] || problems+=("no job-array script")
grep -q '^#SBATCH --array=1-12$' "$sweep/slurm/sweep.sbatch" 2>/dev/null ||
  problems+=("the script is not an array of 12 tasks")
logs=$(find "$sweep/slurm" -maxdepth 1 -name 'task-*.log' 2>/dev/null | wc -l)
[ "$logs" -eq 12 ] || problems+=("$logs task logs instead of 12")
# Task i ran row i: its own folder, its own wind specification (the result file echoes UMEAN).
summaries=0
row=0
for u in 8.00 11.40 16.00; do
  for seed in 11 12 13 14; do
    row=$((row + 1))
    dir=$sweep/runs/$(printf %04d $row)
    [ "$(cat "$dir/exit_status" 2>/dev/null)" = 0 ] ||
      problems+=("run $row: exit status '$(cat "$dir/exit_status" 2>/dev/null)'")
    grep -q "UMEAN \.\.\.\.\.\.: *$u\$" "$dir/out/kaimal.res" 2>/dev/null ||
      problems+=("run $row: its result file does not echo UMEAN $u")
    # ISEED is the seventh value of the fourth line of examples/kaimal/wind.inp, where the
    # sweep writes it; the digits of a seed may also occur in the comment lines.
    got=$(awk 'NR == 4 { print $7 }' "$dir/wind.inp" 2>/dev/null)
    [ "$got" = "$seed" ] || problems+=("run $row: its wind file has ISEED '$got', not $seed")
    [ "$(wc -l <"$dir/out/fort.98" 2>/dev/null)" = 600 ] || problems+=("run $row: fort.98 not 600 lines")
    [ -f "$dir/out/summary.json" ] && summaries=$((summaries + 1))
  done
done
[ "$(($(wc -l <"$sweep/sweep.csv" 2>/dev/null || echo 0) - 1))" -eq 12 ] ||
  problems+=("sweep.csv does not hold 12 rows")
if [ "$summaries" -gt 0 ]; then
  [ "$status" -eq 0 ] || problems+=("keldranor-sweep exit status $status: $(tail -n 3 "$scratch/sweep.err")")
  oks=$(/usr/bin/python3 -c 'import csv, sys
rows = list(csv.DictReader(open(sys.argv[1])))
print(sum(r["result"] == "ok" and float(r["wind_umean"]) == float(r["UMEAN"]) for r in rows))' \
    "$sweep/sweep.csv" 2>/dev/null)
  [ "${oks:-0}" = 12 ] || problems+=("sweep.csv: ${oks:-0} of 12 rows ok with their UMEAN")
  for fig in loads.png spectrum-UMEAN_8.0.png spectrum-UMEAN_11.4.png spectrum-UMEAN_16.0.png; do
    [ "$(head -c 4 "$sweep/$fig" 2>/dev/null | od -An -c | tr -d ' ')" = '211PNG' ] ||
      problems+=("figure $fig missing")
  done
fi

if [ ${#problems[@]} -gt 0 ]; then
  for p in "${problems[@]}"; do say "  $p"; done
  SLURM_TEST_KEEP=1
  fail "sweep of 12 runs through Slurm (${seconds} s); scratch folder kept"
fi
# --- Tasks held, cancelled while queued, and a controller that is gone ----------------
# --collect while the tasks wait names them and writes no table (status 4); a task cancelled
# while queued is failed without a log to point at; with the controller stopped, --resume is
# refused and changes nothing.
held=$scratch/held
printf 'UMEAN = 8.0 11.4 16.0\nISEED = 11\nDURATION = 60\n' >"$scratch/held.txt"
timeout 120 tools/keldranor-sweep --slurm --no-wait --sbatch=--hold -o "$held" --run "$runner" \
  examples/kaimal/case.txt "$scratch/held.txt" >"$scratch/held.out" 2>&1 ||
  problems+=("held sweep: submission failed: $(tail -n 2 "$scratch/held.out")")
job=$(awk 'NR == 1 { print $1 }' "$held/slurm/job_ids" 2>/dev/null)
timeout 120 tools/keldranor-sweep --collect "$held" >"$scratch/collect1.out" 2>&1
status=$?
[ "$status" -eq 4 ] || problems+=("--collect of held tasks: status $status, not 4")
for run in 1 2 3; do
  grep -q "run $run ($held/runs/000$run): queued (task ${job}_$run)" "$scratch/collect1.out" ||
    problems+=("--collect of held tasks does not name run $run as queued")
done
[ ! -e "$held/sweep.csv" ] || problems+=("--collect of held tasks wrote sweep.csv")
scancel "${job}_2" && scontrol release "$job" >/dev/null ||
  problems+=("cannot cancel task 2 or release job $job")
deadline=$((SECONDS + 60))
while [ -n "$(squeue -h -j "$job" 2>/dev/null)" ] && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
timeout 120 tools/keldranor-sweep --collect "$held" >"$scratch/collect2.out" 2>&1
status=$?
[ "$status" -eq 1 ] || problems+=("--collect after a cancelled task: status $status, not 1")
grep -q "run 2 in $held/runs/0002: the run left no exit status and its Slurm task ${job}_2 no log: it never started" \
  "$scratch/collect2.out" || problems+=("the task cancelled while queued is not said to have never started")
grep -q "3 runs, 2 succeeded, 1 failed" "$scratch/collect2.out" ||
  problems+=("--collect after a cancelled task: not 2 of 3 succeeded")
before=$(cd "$held" && find . -type f ! -name sweep.lock -exec md5sum {} + | sort)
kill "$ctld_pid" 2>/dev/null
for ((n = 0; n < 50; n++)); do
  [ "$(awk '{print $3}' "/proc/$ctld_pid/stat" 2>/dev/null)" = Z ] || [ ! -e "/proc/$ctld_pid" ] && break
  sleep 0.1
done
timeout 120 tools/keldranor-sweep --resume "$held" >"$scratch/resume.out" 2>&1
status=$?
[ "$status" -eq 2 ] || problems+=("--resume with the controller gone: status $status, not 2")
grep -q "cannot tell whether the Slurm tasks of the sweep in it (job $job) have ended" \
  "$scratch/resume.out" || problems+=("--resume with the controller gone does not say why")
after=$(cd "$held" && find . -type f ! -name sweep.lock -exec md5sum {} + | sort)
[ "$before" = "$after" ] || problems+=("--resume with the controller gone changed the sweep folder")
if [ ${#problems[@]} -gt 0 ]; then
  for p in "${problems[@]}"; do say "  $p"; done
  for f in collect1 collect2 resume; do sed "s/^/$f: /" "$scratch/$f.out"; done
  SLURM_TEST_KEEP=1
  fail "held and cancelled tasks; scratch folder kept"
fi

if [ "$summaries" -eq 0 ]; then
  say "SKIPPED the sweep.csv and figure checks: $runner writes no summary.json"
  say "INCOMPLETE: 12 Slurm tasks ran their own rows in ${seconds} s, results not checkable"
  exit 77
fi
say "PASS: 3 wind speeds x 4 seeds through a single-node Slurm in ${seconds} s; sweep.csv and figures checked; held, cancelled and controller-less tasks"
