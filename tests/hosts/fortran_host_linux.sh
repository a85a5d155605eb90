#!/usr/bin/env bash
# Builds examples/fortran_host with gfortran against nothing but the C library (it loads the
# library with dlopen), checks that the Fortran interface printed in include/keldranor.h
# compiles, and has fortran_host_test.sh compare the host's files with the stand-in's.
# Usage: fortran_host_linux.sh SOURCE_DIR BUILD_DIR SCRATCH
# A sanitized library needs its runtime loaded first: KELDRANOR_HOST_FLAGS builds the host with
# the same sanitizer flags.
set -euo pipefail
source=$1 build=$2 scratch=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
host_flags=${KELDRANOR_HOST_FLAGS:-}
rm -rf "$scratch"
mkdir -p "$scratch"
if ! { cmake -S "$source/examples/fortran_host" -B "$scratch/build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_Fortran_FLAGS="-Wall -Werror $host_flags" -DCMAKE_EXE_LINKER_FLAGS="$host_flags" \
  >"$scratch/build.log" 2>&1 &&
  cmake --build "$scratch/build" >>"$scratch/build.log" 2>&1; }; then
  cat "$scratch/build.log"
  fail "building examples/fortran_host"
fi

# The header's interface block, in a module of its own, compiled as a host would.
{
  echo "module header_interface"
  echo "  implicit none"
  sed -n '/^ \*     INTERFACE/,/^ \*     END INTERFACE/s/^ \*   //p' "$source/include/keldranor.h"
  echo "end module header_interface"
} >"$scratch/header_interface.f90"
[ "$(grep -c 'INTEGER(C_INT32_T)\|REAL(C_FLOAT)\|CHARACTER(KIND=C_CHAR)\|TYPE(\*)' \
  "$scratch/header_interface.f90")" -ge 12 ] || fail "no interface block found in keldranor.h"
(cd "$scratch" && gfortran -std=f2018 -Wall -Werror -c header_interface.f90) ||
  fail "the Fortran interface in keldranor.h does not compile"

bash "$source/tests/hosts/fortran_host_test.sh" "$source" "$scratch/run" \
  "$build/keldranor-run" "$build/libkeldranor.so" "$scratch/build/fortran_host"
