#!/usr/bin/env bash
# Builds emass (Release) and runs the whole test suite.
# EMASS_MASS_TABLE: the mass table of the tests (default data/AME2003.dat).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
table=${EMASS_MASS_TABLE:-$top/data/AME2003.dat}
build=${EMASS_BUILD_DIR:-$top/build}
jobs=$(nproc)
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DEMASS_MASS_TABLE="$table" >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
