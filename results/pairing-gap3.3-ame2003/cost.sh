#!/usr/bin/env bash
# cost.sh OUT: the whole-process cost of KR* and of KR* with the pairing correction (BCS, r = 3.3) over the
# same 9 nuclei of AME2003 (cost/nuclei.dat, every 13th of interim's 107-nucleus sample), one thread, the two
# alternated in three pairs so that the load of the machine falls on both alike; /usr/bin/time's wall, user
# and system seconds appended to OUT/times.txt. EMASS: the executable (default build/emass).
set -euo pipefail
E=${EMASS:-build/emass}
here=$(cd "$(dirname "$0")" && pwd)
out=$1; mkdir -p "$out"
for i in 1 2 3; do
  for v in krstar pairing; do
    o=$(mktemp -d)
    opt=(); [ $v = pairing ] && opt=(--pairing bcs --pairing-gap 3.3)
    /usr/bin/time -f "$v $i wall %e user %U sys %S" -a -o "$out/times.txt" \
        "$E" run --set 'KR*' --z 0:120 --reference "$here/cost/nuclei.dat" "${opt[@]}" --output-dir "$o" --jobs 1 --quiet > /dev/null
    rm -rf "$o"
  done
done
