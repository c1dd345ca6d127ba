#!/usr/bin/env bash
# subset.sh OUT: the pairing run's AME2003 nuclei done so far; KR* and KR*+pairing each refitted (one round, at
# fixed shapes) to exactly those nuclei of AME2003; both judged on them and on the post-2003 nuclei of the same Z range.
set -euo pipefail
E=${EMASS:-runs/bin/emass}
R=results/pairing-ame2003
out=$1; mkdir -p $out/pairing/ame2003 $out/pairing/post2003 $out/krstar/ame2003 $out/krstar/post2003 $out/krstar/run $out/krstar/run-post
# The complete rows of round 1 so far (EMASS.DAT and details agree), their highest Z.
/usr/bin/python3 - $R $out <<'PY'
import sys
R, out = sys.argv[1], sys.argv[2]
def rows(path):
    keys = []
    for l in open(path):
        w = l.split()
        if len(w) >= 9 and w[0].isdigit() and w[1].isdigit(): keys.append((int(w[0]), int(w[1])))
    return keys
done = set(rows(f"{R}/round-1/EMASS.DAT"))
zmax = max(z for _, z in done) - 1   # the last element may be incomplete
done = {k for k in done if k[1] <= zmax}
def filt(src, dst, keep):
    with open(src) as f, open(dst, "w") as g:
        names = False
        for l in f:
            if l.startswith("#"): g.write(l); continue
            if not names: g.write(l); names = True; continue
            w = l.split()
            if (int(w[0]), int(w[1])) in keep(int(w[0]), int(w[1])): g.write(l)
    return dst
# pairing round 1, restricted
filt(f"{R}/round-1/details.txt", f"{out}/pairing/details.txt", lambda a, z: done)
# KR* details of the same nuclei (the 2020 run and its extra part share one header)
K = "results/krstar-mas20"
import itertools
with open(f"{out}/krstar/details.txt", "w") as g:
    first = True
    for src in (f"{K}/details.txt", f"{K}/extra/details.txt"):
        names = False
        for l in open(src):
            if l.startswith("#"):
                if first: g.write(l)
                continue
            if not names:
                if first: g.write(l)
                names = True; continue
            w = l.split()
            if (int(w[0]), int(w[1])) in done: g.write(l)
        first = False
# post-2003 nuclei of the same Z range
post = [l for l in open(f"{R}/round-1-post2003/details.txt")]
filt(f"{R}/round-1-post2003/details.txt", f"{out}/pairing/post-details.txt", lambda a, z: {(a, z)} if z <= zmax else set())
with open(f"{out}/krstar/post-details.txt", "w") as g:
    names = False
    for l in open(f"{K}/details.txt"):
        if l.startswith("#"): g.write(l); continue
        if not names: g.write(l); names = True; continue
        w = l.split()
        if int(w[1]) <= zmax: g.write(l)
open(f"{out}/zmax", "w").write(f"{zmax} {len(done)}\n")
PY
read zmax n < $out/zmax
echo "subset: the $n AME2003 nuclei with Z <= $zmax"
for s in pairing krstar; do
  $E fit $out/$s/details.txt --reference data/AME2003.dat --output $out/$s/fit.kr > $out/$s/fit.txt 2> $out/$s/fit.log
done
# Tables at fixed shapes: each run folder = an EMASS.DAT and the restricted details.
K=results/krstar-mas20
{ cat $K/EMASS.DAT; grep -E '^ +[0-9]+ +[0-9]+ ' $K/extra/EMASS.DAT; } > $out/krstar/run/EMASS.DAT
cp $out/krstar/details.txt $out/krstar/run/details.txt
cp $K/EMASS.DAT $out/krstar/run-post/EMASS.DAT; cp $out/krstar/post-details.txt $out/krstar/run-post/details.txt
mkdir -p $out/pairing/run $out/pairing/run-post
cp $R/round-1/EMASS.DAT $out/pairing/run/; cp $out/pairing/details.txt $out/pairing/run/details.txt
cp $R/round-1-post2003/EMASS.DAT $out/pairing/run-post/; cp $out/pairing/post-details.txt $out/pairing/run-post/details.txt
for s in pairing krstar; do
  for start in fit KRSTAR; do
    if [ $start = fit ]; then set=$out/$s/fit.kr; tag=refit; else set=results/pairing-ame2003/interim/krstar.kr; tag=krstar-set; fi
    d=$out/$s/$tag; mkdir -p $d/ame2003 $d/post2003
    /usr/bin/python3 tools/fixed_shape_table.py --set $set --run $out/$s/run --out $d/ame2003/EMASS.DAT
    /usr/bin/python3 tools/fixed_shape_table.py --set $set --run $out/$s/run-post --out $d/post2003/EMASS.DAT
    # post2003 of KR*'s run: only the nuclei of the pairing post2003 list (the 322) in the Z range
    $E stats $d/ame2003/EMASS.DAT --reference data/AME2003.dat > $d/judgement-ame2003.txt
    $E stats $d/post2003/EMASS.DAT --reference results/fit-mas20/post2003.dat > $d/judgement-post2003.txt 2>&1 || true
  done
done
