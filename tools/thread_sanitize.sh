#!/usr/bin/env bash
# Builds emass and the runtime, energy and correction tests with ThreadSanitizer
# (build-tsan/) and runs what computes in several threads: the ordered
# executor under the dialogue and emass run (also resumed), the task pool, the
# shared memo, the signal handling, the team of threads of the correction's
# algebra, and one real two-nucleus run with --jobs 2 and --details.
# Any race report fails the script.
# EMASS_MASS_TABLE: the mass table of the tests (default data/AME2003.dat).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup.sh"
table=${EMASS_MASS_TABLE:-$top/data/AME2003.dat}
table=$(cd "$(dirname "$table")" && pwd)/$(basename "$table")
build=${EMASS_TSAN_BUILD_DIR:-$top/build-tsan}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
      -DEMASS_THREAD_SANITIZE=ON -DEMASS_BUILD_BENCHMARKS=OFF -DEMASS_MASS_TABLE="$table" >/dev/null
cmake --build "$build" -j "$(nproc)" --target emass test_runtime test_energy test_correction
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" \
      -R '^(ParallelRun|RunJobs|Resume|SideTask|OrderedExecutor|RobustnessSignal|MicroscopicMemo|DenseAlgebra)\.|^GaussianProcess\.TrainingAndPrediction'

# The real energy in threads: 16O and 17O with the set KR, searches and
# neutron and proton calls side by side, the memo they share, and the
# details of each nucleus at its equilibrium.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$table" "$work/AME2003.dat"
(cd "$work" && printf '0\n0\n8 8\n16 17\n' | "$build/emass" --jobs 2 --details details.txt > console.txt)
rows=$(grep -c '^ *1[67]  *8 ' "$work/EMASS.DAT" || true)
if [ "$rows" != 2 ]; then
  echo "thread sanitizer: the real run wrote $rows rows instead of 2" >&2
  exit 1
fi
details=$(grep -c '^1[67] 8 ' "$work/details.txt" || true)
if [ "$details" != 2 ]; then
  echo "thread sanitizer: the real run wrote $details details rows instead of 2" >&2
  exit 1
fi
