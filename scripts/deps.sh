#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when they are missing.
# Usage: scripts/deps.sh [KIND...]
#   (none)   compiler, CMake, make, Eigen, GoogleTest, pkg-config, gfortran, and python3 with
#            numpy and matplotlib for the tools and their tests (and pandas for the tests):
#            what scripts/test.sh needs
#   example  only what scripts/example.sh needs: compiler, CMake, Eigen, numpy and matplotlib
#   bench    also Google Benchmark, FFTW, KissFFT and scipy (comparisons only)
#   asan     also the runtimes of AddressSanitizer and UndefinedBehaviorSanitizer for g++
#   fuzz     also clang with its libFuzzer and sanitizer runtimes
#   format   also clang-format
#   lint     also pyflakes, shellcheck and mypy
set -euo pipefail

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
updated=""
install() {
  [ $# -gt 0 ] || return 0
  echo "Installing $* from Debian packages"
  if [ -z "$updated" ]; then
    $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
    updated=yes
  fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "$@"
}

# Whether `compiler` builds and links a one-line program with `flags`.
links() {
  local compiler=$1 main=$2
  shift 2
  local dir
  dir=$(mktemp -d)
  printf '%s\n' "$main" >"$dir/probe.cpp"
  local ok=0
  "$compiler" "$@" "$dir/probe.cpp" -o "$dir/probe" >/dev/null 2>&1 || ok=1
  rm -rf "$dir"
  return $ok
}

pkgs=()
command -v cmake >/dev/null 2>&1 || pkgs+=(cmake)
command -v g++ >/dev/null 2>&1 || pkgs+=(g++)
command -v make >/dev/null 2>&1 || pkgs+=(make)
# Eigen (header-only) for the stand-in's modal summary of a coupled platform.
[ -f /usr/include/eigen3/Eigen/Core ] || pkgs+=(libeigen3-dev)
case " $* " in
*" example "*) ;;
*)
  [ -f /usr/include/gtest/gtest.h ] || pkgs+=(libgtest-dev)
  command -v pkg-config >/dev/null 2>&1 || pkgs+=(pkg-config)
  # The Fortran example host is built and run by the tests.
  command -v gfortran >/dev/null 2>&1 || pkgs+=(gfortran)
  # The tests read loads.out with pandas, as users' scripts do.
  /usr/bin/python3 -c "import pandas" >/dev/null 2>&1 || pkgs+=(python3-pandas)
  # The package's test installs it with pip, offline, with Debian's setuptools.
  /usr/bin/python3 -c "import pip" >/dev/null 2>&1 || pkgs+=(python3-pip)
  /usr/bin/python3 -c "import setuptools" >/dev/null 2>&1 || pkgs+=(python3-setuptools)
  ;;
esac
# Debian's python3 packages serve /usr/bin/python3, whatever python3 comes first on the PATH.
[ -x /usr/bin/python3 ] || pkgs+=(python3)
/usr/bin/python3 -c "import numpy" >/dev/null 2>&1 || pkgs+=(python3-numpy)
/usr/bin/python3 -c "import matplotlib" >/dev/null 2>&1 || pkgs+=(python3-matplotlib)
install "${pkgs[@]}"

for kind in "$@"; do
  pkgs=()
  case "$kind" in
  bench)
    [ -f /usr/include/benchmark/benchmark.h ] || pkgs+=(libbenchmark-dev)
    [ -f /usr/include/fftw3.h ] || pkgs+=(libfftw3-dev)
    [ -d /usr/include/kissfft ] || [ -f /usr/include/kiss_fft.h ] || pkgs+=(libkissfft-dev)
    /usr/bin/python3 -c "import scipy.fft" >/dev/null 2>&1 || pkgs+=(python3-scipy)
    install "${pkgs[@]}"
    ;;
  asan)
    # The runtimes come with the compiler's support library (libgcc-N-dev).
    if ! links g++ 'int main() { return 0; }' -fsanitize=address,undefined; then
      install "libgcc-$(g++ -dumpversion | cut -d. -f1)-dev"
    fi
    ;;
  fuzz)
    command -v clang++ >/dev/null 2>&1 || install clang
    fuzz_main='extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }'
    if ! links clang++ "$fuzz_main" -fsanitize=fuzzer,address,undefined; then
      # libFuzzer and the sanitizer runtimes of clang N are in libclang-rt-N-dev.
      install "libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev"
    fi
    ;;
  format)
    command -v clang-format >/dev/null 2>&1 || install clang-format
    ;;
  lint)
    command -v pyflakes3 >/dev/null 2>&1 || pkgs+=(pyflakes3)
    command -v shellcheck >/dev/null 2>&1 || pkgs+=(shellcheck)
    command -v mypy >/dev/null 2>&1 || pkgs+=(mypy)
    install "${pkgs[@]}"
    ;;
  example) ;;
  *)
    echo "scripts/deps.sh: unknown kind '$kind' (example, bench, asan, fuzz, format or lint)" >&2
    exit 2
    ;;
  esac
done
