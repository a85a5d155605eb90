#!/usr/bin/env bash
# Installs the build into a scratch prefix, builds the C host of examples/c_host against that
# installed copy (CMake package; pkg-config with LD_LIBRARY_PATH and with an rpath) and runs
# it on the bundled generated-wind case; then runs the installed stand-in and a small sweep
# from the prefix alone, in a folder outside the source tree, with no KELDRANOR_RUN set.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR SCRATCH_DIR VERSION
set -euo pipefail
build=$1 source=$(cd "$2" && pwd) scratch=$3 version=$4
rm -rf "$scratch"
mkdir -p "$scratch"
prefix=$scratch/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }
# A sanitizer build's library needs its runtime in the host too: the host is built with the
# same flags (KELDRANOR_HOST_FLAGS), which CMake and the pkg-config build both take.
host_flags=${KELDRANOR_HOST_FLAGS:-}
export CFLAGS="$host_flags" LDFLAGS="$host_flags"

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" || fail "cmake --install"
[ -f "$prefix/include/keldranor.h" ] || fail "include/keldranor.h not installed"
# The licence and the notices of what the binaries carry of other software, with the docs.
for f in LICENSE THIRD-PARTY-NOTICES.txt; do
  cmp -s "$source/$f" "$prefix/share/doc/keldranor/$f" || fail "$f not installed with the docs"
done

# The host runs in a folder of its own: the library writes its traces where it runs.
run_host() { # NAME HOST
  local dir=$scratch/run-$1
  mkdir -p "$dir"
  (cd "$dir" && "$2" "$source/examples/kaimal/wind.inp" "$source/examples/kaimal/turbine.inp" \
    result.res 50) >"$dir/console.txt" 2>&1 || { cat "$dir/console.txt"; fail "$1 host failed"; }
  line=$(grep '^50 steps: force' "$dir/console.txt") || fail "$1 host printed no loads"
  # Body at rest in 11.4 m/s mean wind: the thrust along x is some hundreds of kN.
  fx=$(echo "$line" | awk '{print $4}')
  awk -v fx="$fx" 'BEGIN { exit !(fx > 1.0e5 && fx < 2.0e6) }' || fail "$1 host: thrust $fx N"
  [ "$(wc -l <"$dir/fort.98")" -eq 50 ] || fail "$1 host: fort.98 has not 50 lines"
  echo "$1: $line"
}

# 1. find_package(keldranor) and the imported target.
cmake -S "$source/examples/c_host" -B "$scratch/host-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release >"$scratch/host-cmake.log" 2>&1 ||
  { cat "$scratch/host-cmake.log"; fail "find_package(keldranor)"; }
cmake --build "$scratch/host-cmake" >>"$scratch/host-cmake.log" 2>&1 ||
  { cat "$scratch/host-cmake.log"; fail "building the host with CMake"; }
run_host cmake "$scratch/host-cmake/c_host"

# The package names its licence by its SPDX identifier.
mkdir -p "$scratch/licence"
cat >"$scratch/licence/CMakeLists.txt" <<'EOT'
cmake_minimum_required(VERSION 3.20)
project(licence LANGUAGES NONE)
find_package(keldranor 2 REQUIRED)
if(NOT keldranor_LICENSE STREQUAL "MIT")
  message(FATAL_ERROR "keldranor_LICENSE is '${keldranor_LICENSE}'")
endif()
EOT
cmake -S "$scratch/licence" -B "$scratch/licence/build" -DCMAKE_PREFIX_PATH="$prefix" \
  >"$scratch/licence.log" 2>&1 || { cat "$scratch/licence.log"; fail "keldranor_LICENSE"; }
grep -qx '# SPDX-License-Identifier: MIT' "$(find "$prefix" -name keldranor.pc)" ||
  fail "keldranor.pc names no SPDX licence"

# A request for another major version is refused.
mkdir -p "$scratch/wrong-version"
cat >"$scratch/wrong-version/CMakeLists.txt" <<EOT
cmake_minimum_required(VERSION 3.20)
project(wrong LANGUAGES C)
find_package(keldranor $((${version%%.*} + 1)) REQUIRED)
EOT
if cmake -S "$scratch/wrong-version" -B "$scratch/wrong-version/build" \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null 2>&1; then
  fail "find_package accepted major version $((${version%%.*} + 1))"
fi

# 2. pkg-config.
PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name keldranor.pc)")
export PKG_CONFIG_PATH
# The flags are lists of words: split on purpose.
read -r -a pc_flags <<<"$(pkg-config --cflags --libs keldranor)"
read -r -a extra_flags <<<"$host_flags"
[ "$(pkg-config --modversion keldranor)" = "$version" ] || fail "pkg-config version"
cc "${extra_flags[@]}" -o "$scratch/host-pc" "$source/examples/c_host/main.c" "${pc_flags[@]}" -lm ||
  fail "building the host with pkg-config"
libdir=$(pkg-config --variable=libdir keldranor)
LD_LIBRARY_PATH=$libdir run_host pkg-config "$scratch/host-pc"
# Or the host carries the library folder as its rpath and needs no LD_LIBRARY_PATH.
cc "${extra_flags[@]}" -o "$scratch/host-rpath" "$source/examples/c_host/main.c" \
  "${pc_flags[@]}" -Wl,-rpath,"$libdir" -lm || fail "building with an rpath"
(unset LD_LIBRARY_PATH; run_host rpath "$scratch/host-rpath")

# The library names its major version: SONAME libkeldranor.so.MAJOR.
soname=$(objdump -p "$libdir/libkeldranor.so" | awk '/SONAME/ {print $2}')
[ "$soname" = "libkeldranor.so.${version%%.*}" ] || fail "SONAME is '$soname'"

# 3. The installed programs, from the prefix alone: a copy of the prefix and a work folder
# outside the source and build trees, the examples as installed, with neither KELDRANOR_RUN
# nor the build folder to fall back on.
for f in bin/keldranor-run bin/keldranor-sweep bin/keldranor-plot-trace \
  bin/keldranor-plot-spectrum bin/keldranor-fort98-to-csv bin/keldranor-plot-motion-spectrum; do
  [ -x "$prefix/$f" ] || fail "$f not installed as a program"
done
outside=$(mktemp -d "${TMPDIR:-/tmp}/keldranor-installed.XXXXXX")
trap 'rm -rf "$outside"' EXIT
case "$outside/" in "$source"/* | "$(cd "$build" && pwd)"/*) fail "$outside is not outside" ;; esac
cp -a "$prefix" "$outside/prefix"
libdir=$outside/prefix/$(realpath --relative-to="$prefix" "$libdir")
prefix=$outside/prefix
work=$outside/work
mkdir -p "$work"
cp -r "$prefix/share/keldranor/examples/kaimal" "$work/kaimal" || fail "examples not installed"
unset KELDRANOR_RUN
export PATH=/usr/bin:/bin # no keldranor-run of the build's on the PATH
# The installed stand-in loads the installed library, not the one in the build folder.
(cd "$work" && "$prefix/bin/keldranor-run" -o run kaimal/case.txt) >"$work/run.txt" 2>&1 ||
  { cat "$work/run.txt"; fail "the installed keldranor-run failed"; }
loaded=$(awk '$1 == "Library" {print $2}' "$work/run.txt")
[ "$loaded" = "$libdir/libkeldranor.so.$version" ] ||
  fail "the installed keldranor-run loaded '$loaded', not the installed library"
# The same bytes as the run of the built stand-in on the source's case.
"$build/keldranor-run" -o "$scratch/built-run" "$source/examples/kaimal/case.txt" >/dev/null ||
  fail "the built keldranor-run failed"
for f in fort.98 fort.99 kaimal.res loads.csv; do
  cmp "$work/run/$f" "$scratch/built-run/$f" || fail "installed run: $f differs from the build's"
done
# A sweep of two runs through the installed command, its runs by the installed stand-in.
printf 'UMEAN = 8.0 11.4\nDURATION = 20\n' >"$work/tiny.txt"
(cd "$work" && "$prefix/bin/keldranor-sweep" -o sweep kaimal/case.txt tiny.txt) \
  >"$work/sweep.txt" 2>&1 || { cat "$work/sweep.txt"; fail "the installed keldranor-sweep failed"; }
grep -q "2 runs, 2 succeeded, 0 failed" "$work/sweep.txt" ||
  { cat "$work/sweep.txt"; fail "the sweep did not report two runs done"; }
[ "$(grep -c '^[12],runs/' "$work/sweep/sweep.csv")" -eq 2 ] || fail "sweep.csv has not two runs"
for run in 0001 0002; do
  grep -q "^  Library        $libdir/libkeldranor.so.$version\$" "$work/sweep/runs/$run/stdout.txt" ||
    fail "sweep run $run did not use the installed stand-in and library"
done
# The post-processing commands find their modules too.
"$prefix/bin/keldranor-fort98-to-csv" "$work/run/fort.98" -o "$work/fort98.csv" \
  >"$work/csv.txt" 2>&1 || { cat "$work/csv.txt"; fail "keldranor-fort98-to-csv failed"; }
[ "$(wc -l <"$work/fort98.csv")" -eq 6001 ] || fail "fort98.csv has not a heading and 6000 rows"
for tool in plot-trace plot-spectrum plot-motion-spectrum; do
  "$prefix/bin/keldranor-$tool" --help >"$work/$tool.txt" 2>&1 ||
    { cat "$work/$tool.txt"; fail "keldranor-$tool --help failed"; }
done
echo "PASS: installed package $version used by the C host through CMake and pkg-config;" \
  "installed stand-in and sweep run from the prefix alone"
