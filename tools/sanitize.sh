#!/usr/bin/env bash
# Builds the test suite with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-sanitize/, optimised lightly, assertions on) and runs it without the
# tests labelled "slow" (tests/slow_tests.cmake); the Release run of
# tools/test.sh keeps those. Any report of a sanitizer fails its test.
# EMASS_MASS_TABLE: the mass table of the tests (default data/AME2003.dat).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
table=${EMASS_MASS_TABLE:-$top/data/AME2003.dat}
build=${EMASS_SANITIZE_BUILD_DIR:-$top/build-sanitize}
jobs=$(nproc)
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
      -DEMASS_SANITIZE=ON -DEMASS_BUILD_BENCHMARKS=OFF -DEMASS_MASS_TABLE="$table" >/dev/null
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
ctest --test-dir "$build" --output-on-failure -j "$jobs" -LE slow
