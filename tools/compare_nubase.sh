#!/usr/bin/env bash
# The ground-state spins and parities and the alpha half-lives of a run
# against NUBASE2020 (data/nubase_1.mas20):
#
#   tools/compare_nubase.sh RUN/EMASS.DAT OUT [TABLE.csv]
#
# emass derive --levels --alpha (with the 2020 masses as the experiment),
# --levels --spin-rule quasiparticle (the lowest-quasiparticle rule, BCS)
# and --spherical-levels of the run, kept in OUT/work; with a prediction table
# (TABLE.csv) also derive --alpha with its recommended masses (whose Q-alpha
# is the table's Qalpha column) and with its corrected theory alone
# (M_corrected) as the reference; then tools/nubase_compare.py spins and alpha
# write their tables and pictures into OUT. EMASS_JOBS threads (default 4).
set -euo pipefail
case "${1:-}" in -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
[ $# -eq 2 ] || [ $# -eq 3 ] || { sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 64; }
here=$(cd "$(dirname "$0")" && pwd)
. "$here/emass_executable.sh"
run=$1 out=$2 table=${3:-}
jobs=${EMASS_JOBS:-4}
data=$here/../data
mkdir -p "$out/work"
"$emass" derive "$run" --levels --alpha --reference "$data/mass.mas20" --jobs "$jobs" --csv > "$out/work/levels.csv"
"$emass" derive "$run" --levels --spin-rule quasiparticle --jobs "$jobs" --csv > "$out/work/quasiparticle.csv"
"$emass" derive "$run" --spherical-levels --jobs "$jobs" --csv > "$out/work/spherical.csv"
/usr/bin/python3 "$here/nubase_compare.py" spins "$out/work/levels.csv" "$out/work/spherical.csv" \
    --quasiparticle "$out/work/quasiparticle.csv" --nubase "$data/nubase_1.mas20" --out-dir "$out" > /dev/null
extra=()
if [ -n "$table" ]; then
    # The table's recommended and corrected mass excesses, each as a "Z N M" mass table.
    for column in M_recommended M_corrected; do
        /usr/bin/python3 - "$table" "$column" > "$out/work/table-$column.zNM" <<'PY'
import sys
import pandas as pd
t = pd.read_csv(sys.argv[1], comment="#")
column = sys.argv[2]
print(f"Z N {column}")
for z, n, m in zip(t.Z, t.N, t[column]):
    if pd.notna(m):
        print(f"{z} {n} {m:.6f}")
PY
        "$emass" derive "$run" --alpha --reference "$out/work/table-$column.zNM" --csv > "$out/work/table-alpha-$column.csv"
    done
    extra=(--table "$out/work/table-alpha-M_recommended.csv" --corrected "$out/work/table-alpha-M_corrected.csv")
fi
/usr/bin/python3 "$here/nubase_compare.py" alpha "$out/work/levels.csv" "${extra[@]}" \
    --nubase "$data/nubase_1.mas20" --out-dir "$out" > /dev/null
cat "$out/spins.txt" "$out/alpha.txt"
