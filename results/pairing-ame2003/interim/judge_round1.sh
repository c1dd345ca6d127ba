#!/usr/bin/env bash
# judge_round1.sh OUT: the fit of all nine parameters at round 1's shapes and corrections (AME2003 only), the
# tables of that set at the shapes of round 1 and of the 322 nuclei measured since 2003, and their figures beside KR*.
set -euo pipefail
E=${EMASS:-runs/bin/emass}
R=results/pairing-ame2003
out=$1
mkdir -p $out/ame2003 $out/post2003
$E fit $R/round-1/details.txt --reference data/AME2003.dat --output $out/fit.kr > $out/fit.txt 2> $out/fit.log
/usr/bin/python3 tools/fixed_shape_table.py --set $out/fit.kr --run $R/round-1 --out $out/ame2003/EMASS.DAT
/usr/bin/python3 tools/fixed_shape_table.py --set $out/fit.kr --run $R/round-1-post2003 --out $out/post2003/EMASS.DAT
P="$out/ame2003/EMASS.DAT $out/post2003/EMASS.DAT"
K="results/krstar-mas20/EMASS.DAT results/krstar-mas20/extra/EMASS.DAT"
$E stats $P --reference data/AME2003.dat > $out/judgement-ame2003.txt
$E stats $P --reference data/mass.mas20 --known data/AME2003.dat > $out/judgement-mas20.txt
$E stats $P --reference data/mass.mas20 --known results/pairing-ame2003/mas83-measured.dat > $out/judgement-mas83-split.txt
$E stats $K --reference data/mass.mas20 --known results/pairing-ame2003/mas83-measured.dat > $out/judgement-krstar-mas83-split.txt
/usr/bin/python3 tools/judge_shapes_staggering.py --peer ../shared/data/peers/FRDM2012.csv "pairing=${P// /,}" "KR*=${K// /,}" > $out/judgement-shapes-staggering.txt
$E correct $P --reference data/mass.mas20 --known data/AME2003.dat --validate > $out/judgement-correct.txt 2>&1 || true
