#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when they are missing.
# Usage: scripts/deps.sh [bench]
set -euo pipefail
pkgs=()
command -v cmake >/dev/null 2>&1 || pkgs+=(cmake)
command -v g++ >/dev/null 2>&1 || pkgs+=(g++)
command -v make >/dev/null 2>&1 || pkgs+=(make)
[ -f /usr/include/gtest/gtest.h ] || pkgs+=(libgtest-dev)
if [ "${1:-}" = bench ]; then
  [ -f /usr/include/benchmark/benchmark.h ] || pkgs+=(libbenchmark-dev)
  [ -f /usr/include/fftw3.h ] || pkgs+=(libfftw3-dev)
  [ -d /usr/include/kissfft ] || [ -f /usr/include/kiss_fft.h ] || pkgs+=(libkissfft-dev)
fi
if [ ${#pkgs[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing ${pkgs[*]} from Debian packages"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${pkgs[@]}"
fi
