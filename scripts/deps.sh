#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when they are missing.
# Usage: scripts/deps.sh [bench|example]
#   (none)   compiler, CMake, GoogleTest, and python3 with numpy and matplotlib for the tools
#            and their tests
#   bench    the above and the benchmark libraries
#   example  only what scripts/example.sh needs: compiler, CMake, numpy and matplotlib
set -euo pipefail
mode=${1:-}
pkgs=()
command -v cmake >/dev/null 2>&1 || pkgs+=(cmake)
command -v g++ >/dev/null 2>&1 || pkgs+=(g++)
command -v make >/dev/null 2>&1 || pkgs+=(make)
if [ "$mode" != example ]; then
  [ -f /usr/include/gtest/gtest.h ] || pkgs+=(libgtest-dev)
  command -v pkg-config >/dev/null 2>&1 || pkgs+=(pkg-config)
fi
# Debian's python3 packages serve /usr/bin/python3, whatever python3 comes first on the PATH.
[ -x /usr/bin/python3 ] || pkgs+=(python3)
/usr/bin/python3 -c "import numpy" >/dev/null 2>&1 || pkgs+=(python3-numpy)
/usr/bin/python3 -c "import matplotlib" >/dev/null 2>&1 || pkgs+=(python3-matplotlib)
if [ "$mode" = bench ]; then
  [ -f /usr/include/benchmark/benchmark.h ] || pkgs+=(libbenchmark-dev)
  [ -f /usr/include/fftw3.h ] || pkgs+=(libfftw3-dev)
  [ -d /usr/include/kissfft ] || [ -f /usr/include/kiss_fft.h ] || pkgs+=(libkissfft-dev)
fi
if [ ${#pkgs[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing ${pkgs[*]} from Debian packages"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${pkgs[@]}"
fi
