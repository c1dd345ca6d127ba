#!/usr/bin/env bash
# sample_judge.sh: KR* and KR*+pairing (r 4.8, 3.3) each refitted (one round at fixed shapes, priors) to the
# 107-nucleus sample of AME2003; judged on the sample (AME2003) and on the 322 post-2003 nuclei at fixed shapes.
set -euo pipefail
E=runs/bin/emass
out=runs/sample-judge; mkdir -p $out
K=results/krstar-mas20
# KR* details of the sample nuclei
/usr/bin/python3 - <<'PY'
keep = set()
for l in open("results/pairing-ame2003/interim/ame2003-sample.dat"):
    w = l.split(); keep.add((int(w[0]), int(w[1])))
with open("runs/sample-judge/krstar-details.txt", "w") as g:
    first = True
    for src in ("results/krstar-mas20/details.txt", "results/krstar-mas20/extra/details.txt"):
        names = False
        for l in open(src):
            if l.startswith("#"):
                if first: g.write(l)
                continue
            if not names:
                if first: g.write(l)
                names = True; continue
            w = l.split()
            if (int(w[0]), int(w[1])) in keep: g.write(l)
        first = False
PY
mkdir -p $out/krstar/run $out/krstar/post
{ cat $K/EMASS.DAT; grep -E '^ +[0-9]+ +[0-9]+ ' $K/extra/EMASS.DAT; } > $out/krstar/run/EMASS.DAT
cp $out/krstar-details.txt $out/krstar/run/details.txt
cp $K/EMASS.DAT $out/krstar/post/; cp $K/details.txt $out/krstar/post/
$E fit $out/krstar/run/details.txt --reference data/AME2003.dat --output $out/krstar/fit.kr > $out/krstar/fit.txt 2>&1
for r in 4.8 3.3; do
  mkdir -p $out/r$r/post
  $E fit runs/sample-r$r/details.txt --reference data/AME2003.dat --output $out/r$r/fit.kr > $out/r$r/fit.txt 2>&1
done
# the post-2003 nuclei with r 4.8 at its run's shapes (KR* parameters there)
cp results/pairing-ame2003/round-1-post2003/EMASS.DAT results/pairing-ame2003/round-1-post2003/details.txt $out/r4.8/post/
for s in krstar r4.8; do
  /usr/bin/python3 tools/fixed_shape_table.py --set $out/$s/fit.kr --run $out/$s/post --out $out/$s/post-refit.dat
  $E stats $out/$s/post-refit.dat --reference results/fit-mas20/post2003.dat > $out/$s/judgement-post2003.txt
done
for s in krstar r4.8 r3.3; do echo "$s: $(grep 'rms of Eth - Eexp (MeV):' $out/$s/fit.txt)"; done
for s in krstar r4.8; do echo "$s post2003 refit: $(grep -m1 '^all  ' $out/$s/judgement-post2003.txt | cut -c1-62)"; done
