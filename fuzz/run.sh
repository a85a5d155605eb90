#!/usr/bin/env bash
# Builds the fuzz targets with clang (in build-fuzz/, or KELDRANOR_FUZZ_BUILD_DIR) and runs
# one of them for a while from its seed corpus, with its dictionary.
#
# Usage: fuzz/run.sh TARGET SECONDS
#   TARGET   a fuzz target, named after its source fuzz/fuzz_NAME.cpp: fuzz_NAME or NAME;
#            "all" runs every target in turn, SECONDS each
#   SECONDS  how long the target runs
#
# Seeds: fuzz/corpus/<target>/ (read only). Dictionary: fuzz/dict/<target>.dict, when present.
# Everything a run makes (the grown corpus, findings, the fuzzer's log, scratch files) stays
# in <build>/runs/<target>/, emptied when the target runs again. The run fails on any finding:
# a crash, a sanitizer report, a leak, a hang, too much memory, or a reader child left
# running after the fuzzer ended. A finding is saved in <build>/runs/<target>/artifacts/;
# replay it with  <build>/fuzz/<target> <build>/runs/<target>/artifacts/<file>
#
# KELDRANOR_FUZZ_CHILD_SECONDS (default 300): how long a reader run in a child may take before
# it counts as a hang; above the slowest input of bounded work (about 150 s).
# KELDRANOR_WERROR=ON (as CI sets it) fails the build on any compiler warning.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

all_targets=()
for f in fuzz/fuzz_*.cpp; do
  [ -f "$f" ] && f=${f#fuzz/} && all_targets+=("${f%.cpp}")
done
if [ $# -ne 2 ] || ! [[ $2 =~ ^[0-9]+$ ]] || [ "$2" -lt 1 ]; then
  echo "usage: fuzz/run.sh TARGET SECONDS   (TARGET: all, or one of:" \
    "${all_targets[@]}" ")" >&2
  exit 2
fi
seconds=$2
if [ "$1" = all ]; then
  targets=("${all_targets[@]}")
else
  target=fuzz_${1#fuzz_}
  if [ ! -f "fuzz/$target.cpp" ]; then
    echo "fuzz/run.sh: no fuzz target $1 (no fuzz/$target.cpp)" >&2
    exit 2
  fi
  targets=("$target")
fi

# --- Build ---------------------------------------------------------------------------------
scripts/deps.sh fuzz
build=${KELDRANOR_FUZZ_BUILD_DIR:-build-fuzz}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELDRANOR_FUZZ=ON -DKELDRANOR_TESTS=OFF \
  -DKELDRANOR_WERROR="${KELDRANOR_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

# --- Run -----------------------------------------------------------------------------------
child_seconds=${KELDRANOR_FUZZ_CHILD_SECONDS:-300}
if ! [[ $child_seconds =~ ^[1-9][0-9]{0,4}$ ]] || [ "$child_seconds" -ge 86400 ]; then
  echo "fuzz/run.sh: KELDRANOR_FUZZ_CHILD_SECONDS must be a whole number of seconds" \
    "from 1 to 86399, found '$child_seconds'" >&2
  exit 2
fi
export KELDRANOR_FUZZ_CHILD_SECONDS=$child_seconds
# The fuzzer's own limit on one input stays above the children's, so that a hung child is
# killed and reported by its parent first.
input_seconds=$((child_seconds + 30))

fuzzer_group=""
stop_fuzzer() {
  if [ -n "$fuzzer_group" ]; then kill -KILL -- "-$fuzzer_group" 2>/dev/null || true; fi
}
trap stop_fuzzer EXIT
trap 'exit 130' INT TERM

# Whether a process of group $1 is still running (ended ones waiting to be reaped do not count).
group_running() {
  local group=$1 f stat rest
  for f in /proc/[0-9]*/stat; do
    { read -r stat <"$f"; } 2>/dev/null || continue
    rest=${stat##*) } # state, parent, group, ...: after the command name, which may hold blanks
    read -r -a fields <<<"$rest"
    set -- "${fields[@]}"
    if [ "$3" = "$group" ] && [ "$1" != Z ] && [ "$1" != X ]; then return 0; fi
  done
  return 1
}

# Runs one target; prints a summary; returns non-zero on any finding.
run_target() {
  local target=$1
  local run="$build/runs/$target"
  local seeds="$root/fuzz/corpus/$target"
  rm -rf "$run"
  mkdir -p "$run/corpus" "$run/artifacts" "$run/tmp"
  local args=("$run/corpus")
  if [ -d "$seeds" ]; then
    args+=("$seeds")
  else
    echo "$target: no seed corpus in fuzz/corpus/$target/, starting from nothing"
  fi
  [ -f "$root/fuzz/dict/$target.dict" ] && args+=("-dict=$root/fuzz/dict/$target.dict")
  args+=(-max_total_time="$seconds" -timeout="$input_seconds" -rss_limit_mb=2560
    -artifact_prefix="$run/artifacts/" -print_final_stats=1)

  echo "$target: fuzzing for $seconds s (log: $run/fuzz.log)"
  local status=0
  # The fuzzer leads a process group of its own: once it has ended, any process left in the
  # group is a reader child that outlived it.
  (cd "$run" && TMPDIR="$run/tmp" exec setsid "$build/fuzz/$target" "${args[@]}") \
    >"$run/fuzz.log" 2>&1 &
  fuzzer_group=$!
  wait "$fuzzer_group" || status=$?
  # Children die with the fuzzer; give the kernel a moment to finish them.
  local stray=yes
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    if ! group_running "$fuzzer_group"; then
      stray=""
      break
    fi
    sleep 0.2
  done
  [ -z "$stray" ] || kill -KILL -- "-$fuzzer_group" 2>/dev/null || true
  fuzzer_group=""

  local findings
  findings=$(ls -A "$run/artifacts")
  if [ "$status" -eq 0 ] && [ -z "$findings" ] && [ -z "$stray" ]; then
    local units corpus
    units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/fuzz.log" | tail -1)
    corpus=$(find "$run/corpus" -mindepth 1 -maxdepth 1 | wc -l)
    echo "$target: no finding in ${units:-?} inputs; $corpus new inputs in the grown corpus"
    rm -rf "$run/tmp"
    return 0
  fi

  echo "$target: FAILED (fuzzer status $status)"
  [ -n "$stray" ] && echo "$target: a reader child was still running after the fuzzer ended"
  echo "--- last lines of $run/fuzz.log"
  tail -n 60 "$run/fuzz.log"
  local f
  for f in "$run"/artifacts/*; do
    [ -f "$f" ] || continue
    echo "--- finding $f ($(wc -c <"$f") bytes); replay: $build/fuzz/$target $f"
    if [ "$(wc -c <"$f")" -le 4096 ]; then
      echo "base64:"
      base64 "$f"
    fi
  done
  return 1
}

failed=()
for target in "${targets[@]}"; do
  run_target "$target" || failed+=("$target")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz/run.sh: findings in ${failed[*]}"
  exit 1
fi
