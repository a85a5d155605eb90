#!/usr/bin/env bash
# Installs the built library into a scratch prefix, builds the C host of examples/c_host
# against that installed copy twice (CMake package, pkg-config) and runs both on the bundled
# generated-wind case.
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
export PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name keldranor.pc)")
[ "$(pkg-config --modversion keldranor)" = "$version" ] || fail "pkg-config version"
cc $host_flags -o "$scratch/host-pc" "$source/examples/c_host/main.c" $(pkg-config --cflags --libs keldranor) -lm ||
  fail "building the host with pkg-config"
libdir=$(pkg-config --variable=libdir keldranor)
LD_LIBRARY_PATH=$libdir run_host pkg-config "$scratch/host-pc"

# The library names its major version: SONAME libkeldranor.so.MAJOR.
soname=$(objdump -p "$libdir/libkeldranor.so" | awk '/SONAME/ {print $2}')
[ "$soname" = "libkeldranor.so.${version%%.*}" ] || fail "SONAME is '$soname'"
echo "PASS: installed package $version used by the C host through CMake and pkg-config"
