#!/usr/bin/env bash
# judge.sh RUN SET OUT: the set SET fitted with the pairing correction (BCS, r = 3.3), judged at its own run
# over the 2020 masses and the 14 nuclei of AME2003 estimated there (RUN/EMASS.DAT, RUN/extra/EMASS.DAT), beside KR*'s own run (results/krstar-mas20), on every item of the comparison in docs/results.md.
# Run from the project's folder; EMASS: the executable (default build/emass).
set -euo pipefail
E=${EMASS:-build/emass}
run=$1 set=$2 out=$3
mkdir -p "$out"
P="$run/EMASS.DAT $run/extra/EMASS.DAT"
K="results/krstar-mas20/EMASS.DAT results/krstar-mas20/extra/EMASS.DAT"
for s in pairing krstar; do
  if [ $s = pairing ]; then F=$P; else F=$K; fi
  $E stats $F --reference data/AME2003.dat > "$out/$s-ame2003.txt"
  $E stats $F --reference results/fit-mas20/post2003.dat > "$out/$s-post2003.txt"
  $E stats $F --reference data/mass.mas20 --known results/pairing-ame2003/mas83-measured.dat > "$out/$s-mas83-split.txt"
  $E correct $F --reference data/mass.mas20 --known data/AME2003.dat --validate > "$out/$s-correct.txt"
done
/usr/bin/python3 tools/judge_shapes_staggering.py --peer ../shared/data/peers/FRDM2012.csv \
    "pairing=${P// /,}" "KR*=${K// /,}" > "$out/shapes-staggering.txt"
# 42Si (N = 28) is in neither table: one nucleus with each set.
for s in pairing krstar; do
  d=$(mktemp -d)
  if [ $s = pairing ]; then opt=(--set USER --input-kr "$set" --ndim 3 --pairing bcs --pairing-gap 3.3); else opt=(--set 'KR*'); fi
  $E run "${opt[@]}" --Z 14:14 --A 42:42 --reference data/AME2003.dat --output-dir "$d" --details "$d/details.txt" --quiet > /dev/null
  echo "$s 42Si: $(awk '!/^#/ && $1 == 42 { print "beta2", $3, "beta4", $5, "beta6", $6 }' "$d/details.txt")" >> "$out/shapes-staggering.txt"
  rm -rf "$d"
done
# The figures of the comparison, one line each (both sets).
/usr/bin/python3 - "$out" > "$out/summary.txt" <<'PY'
import re, sys
out = sys.argv[1]
def first_all(path, after=None):
    """The mass n and rms of the first 'all' row (after the line starting with AFTER, if given)."""
    seen = after is None
    for line in open(path):
        if not seen:
            seen = line.startswith(after)
            continue
        if line.startswith("all ") and "|" in line:
            w = line.replace("|", " ").split()
            return w[1], w[2]
def correct(path, section):
    seen = False
    for line in open(path):
        if line.strip() == section: seen = True; continue
        if seen and line.startswith("all "):
            w = line.split(); return f"{w[2]} -> {w[3]} ({w[1]})"
for s in ("krstar", "pairing"):
    print(f"== {s}")
    for name, f, after in (("AME2003", "ame2003", None), ("measured since 2003", "post2003", None),
                           ("2020 masses", "mas83-split", None), ("in the 1983 evaluation", "mas83-split", "in "),
                           ("not in it", "mas83-split", "not in ")):
        n, rms = first_all(f"{out}/{s}-{f}.txt", after)
        print(f"rms {name}: {rms} ({n})")
    for section in ("leave-one-out", "10-fold by 4x4 patches", "measured later"):
        print(f"correct, {section}: {correct(f'{out}/{s}-correct.txt', section)}")
PY
