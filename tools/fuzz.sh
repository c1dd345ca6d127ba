#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang (build-fuzz/) and runs
# each for a bounded time on the committed seed corpus fuzz/corpus/<harness>
# (new inputs go to build-fuzz/corpus/<harness>, the committed seeds are only
# read). A crash, a sanitizer report or a failed check stops the script with
# the input saved as build-fuzz/artifacts/<harness>-crash-...; turn it into a
# regression test under tests/io, tests/program or tests/cli.
# EMASS_FUZZ_SECONDS: seconds per harness (default 20). Arguments: the
# harnesses to run (default all).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh" fuzz
build=${EMASS_FUZZ_BUILD_DIR:-$top/build-fuzz}
seconds=${EMASS_FUZZ_SECONDS:-20}
harnesses=("$@")
[ ${#harnesses[@]} -eq 0 ] && harnesses=(free_form mass_table input_kr levels_options details)
cmake -S "$top/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=None >/dev/null
cmake --build "$build" -j "$(nproc)"
mkdir -p "$build/artifacts"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
for h in "${harnesses[@]}"; do
  mkdir -p "$build/corpus/$h"
  echo "fuzz: $h for $seconds s" >&2
  "$build/fuzz_$h" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$h-" \
      "$build/corpus/$h" "$top/fuzz/corpus/$h" 2> "$build/$h.log" || {
    tail -n 60 "$build/$h.log" >&2
    echo "fuzz: $h failed; the input is in $build/artifacts/" >&2
    exit 1
  }
  grep -E "^stat::number_of_executed_units|^#[0-9]+ +DONE" "$build/$h.log" | tail -n 2 >&2 || true
done
