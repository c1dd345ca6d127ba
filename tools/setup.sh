#!/usr/bin/env bash
# Installs the Debian packages the build (GSL for the fit of the
# parameters, OpenSSL for the digest of the mass table, OpenBLAS for the
# Gaussian process of emass correct, the reference LAPACK for the tests of
# the eigen-solver), the tests (scikit-learn as the
# independent check of that process), the MPI build (EMASS_MPI), the
# plotting scripts, the table reader (tools/emass_tables.py, pandas) and the
# Python module (pybind11, pytest, tqdm for its progress bar)
# need, when they are missing.
# Safe to run repeatedly. With the argument "fuzz", also clang and its
# libFuzzer runtime (tools/fuzz.sh).
set -euo pipefail
packages=(cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev liblapack-dev libopenblas-dev pkg-config libgsl-dev
          libssl-dev gfortran python3 python3-matplotlib python3-numpy python3-sklearn python3-pandas
          libopenmpi-dev openmpi-bin pybind11-dev python3-pybind11 python3-dev python3-pytest python3-tqdm)
if [ "${1:-}" = fuzz ]; then
  packages+=(clang libclang-rt-14-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
fi
