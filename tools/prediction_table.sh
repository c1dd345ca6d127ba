#!/usr/bin/env bash
# Makes the prediction table of tables/krstar-mas20 from a clean clone, with
# emass's own commands only:
#
#   tools/prediction_table.sh [--jobs N] [--no-run] [--retrain] [--out DIR]
#
#  1. emass run: the set KR* over the range mode Z = 8 to 120 (the program's
#     own mass-number window of every Z), the 2020 masses as experiment, with
#     --details; resumed where it stopped (rows are kept as they are written),
#     so the script can be started again after a kill or at the end of a job.
#     Then the explicit mass-number ranges of extend/ranges.txt ("Z Amin Amax"
#     a line: the nuclei beyond the window that the drip-line bands need),
#     each into extend/Zzzz, resumed the same way. --no-run skips both and
#     uses the nuclei computed so far.
#  2. emass correct: the learned correction trained on the measured 2020
#     masses (the set's run over the 2020 table, results/krstar-mas20; the
#     masses moved onto M_th's scale for the training and the corrected
#     masses moved back, so that they are on the 2020 scale everywhere),
#     applied to every nucleus computed; the same trained on AME2003.dat only,
#     for the accuracy on the nuclei measured since (results/fit-mas20/
#     post2003.dat lists them); and the time splits: trained on the measured
#     masses of the 1983, 2003 and 2012 evaluations of the run's nuclei
#     (splits/krstar-*.corr), scored by tools/time_split.py on the nuclei
#     first measured in 2020. The correction files stay beside the table and
#     are used again when the script runs again (--retrain trains them anew).
#  3. emass fit --at-start: the covariance of KR*'s macroscopic parameters at
#     its own values, given the 2020 masses; emass derive --covariance: the
#     parametric uncertainty of every Mth.
#  4. emass derive: the rows (shape, Esh, Eth, Mth) and the measured masses,
#     separation energies and Q-values with their uncertainties; --levels:
#     the ground-state spin and parity and the odd nucleon's level; --alpha
#     with the recommended masses as the reference: the alpha half-lives
#     from the table's own Q-alpha.
#  5. tools/prediction_table.py: the table (CSV, JSON, fixed width), the drip
#     lines, the comparisons with experiment (NUBASE2020, the measured
#     superheavy Q-alpha) and with FRDM2012 (read from ../shared/data/ when it
#     is there), summary.json and the pictures; then README.md from the
#     figures of summary.json.
#
# --out DIR: where the table goes (default tables/krstar-mas20 of the source
# tree; installed, as the command emass-prediction-table, krstar-mas20 in the
# working folder). EMASS_BUILD_DIR: the build folder of the source tree
# (default build; installed, the emass of the installation runs). The wall
# time of each step goes to DIR/provenance.json. The files of the table
# are replaced only when every step succeeded; without the published table
# (../shared/data/peers/FRDM2012.csv) the script refuses to start (status 2)
# rather than write a table without its comparison. Exit status: 0 done, 2
# an input missing, 64 a bad command line, other: that of the step that
# failed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
out=
jobs=$(nproc)
do_run=1
retrain=0
usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }
bad_usage() { echo "prediction_table.sh: $*" >&2; usage >&2; exit 64; }
given=" "
while [ $# -gt 0 ]; do
  option=${1%%=*}
  case $option in
    --jobs|--no-run|--retrain|--out)
      [[ $given != *" $option "* ]] || bad_usage "$option is given twice"
      given+="$option " ;;
  esac
  case $1 in
    --jobs) [ $# -ge 2 ] || bad_usage "--jobs needs a number"; jobs=$2; shift 2 ;;
    --jobs=*) jobs=${1#--jobs=}; shift ;;
    --no-run) do_run=0; shift ;;
    --retrain) retrain=1; shift ;;
    --out) [ $# -ge 2 ] && [ -n "$2" ] || bad_usage "--out needs a folder"; out=$2; shift 2 ;;
    --out=*) out=${1#--out=}; [ -n "$out" ] || bad_usage "--out needs a folder"; shift ;;
    -h|--help) usage; exit 0 ;;
    *) bad_usage "unknown argument: $1" ;;
  esac
done
[[ $jobs =~ ^[1-9][0-9]{0,3}$ ]] || bad_usage "--jobs takes a whole number from 1 to 9999, not \"$jobs\""
# In the source tree the script builds emass; installed it runs the emass
# of its installation (PREFIX/share/emass/tools, PREFIX/bin/emass).
source_tree=1
[ ! -f "$top/CMakeLists.txt" ] && [ -f "$here/emass_executable.sh" ] && source_tree=0
if [ $source_tree = 1 ]; then
  build=${EMASS_BUILD_DIR:-$top/build}
  emass=$build/emass
  [ -n "$out" ] || out=$top/tables/krstar-mas20
else
  . "$here/emass_executable.sh"
  [ -n "$out" ] || out=$PWD/krstar-mas20
fi
run=$out/run
work=$out/work
mas20=$top/data/mass.mas20
ame=$top/data/AME2003.dat
later=$top/results/fit-mas20/post2003.dat
shared=$top/../shared/data
peer=$shared/peers/FRDM2012.csv
nubase=$shared/nubase/nubase_1.mas20
rct1=$shared/evaluations/rct1.mas20
ranges=$out/extend/ranges.txt
[ -f "$peer" ] || { echo "prediction_table.sh: the published table $peer is missing: the table compares" \
    "with it, so nothing is made (its files are left as they are)" >&2; exit 2; }

if [ $source_tree = 1 ]; then
  "$top/tools/setup.sh"
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DEMASS_MASS_TABLE="$ame" >/dev/null
  cmake --build "$build" -j "$jobs" --target emass >/dev/null
fi

mkdir -p "$run" "$work"
started=$(date -u +%Y-%m-%dT%H:%M:%SZ)
run_seconds=0
if [ $do_run = 1 ]; then
  # Always --resume: it continues the rows already there (a folder without
  # EMASS.SETTINGS too) and starts afresh in an empty folder; finished rows
  # are never replaced.
  t0=$SECONDS
  "$emass" run --set 'KR*' --Z 8:120 --reference "$mas20" --output-dir "$run" \
      --details "$run/details.txt" --jobs "$jobs" --quiet --resume >> "$run/console.txt"
  # The explicit ranges beyond the window, one folder an element (always
  # --resume, as above: finished rows are never replaced).
  if [ -f "$ranges" ]; then
    while read -r z a b rest; do
      case $z in ''|'#'*) continue ;; esac
      dir=$out/extend/Z$(printf %03d "$z")
      mkdir -p "$dir"
      "$emass" run --set 'KR*' --Z "$z:$z" --A "$a:$b" --reference "$mas20" --output-dir "$dir" \
          --details "$dir/details.txt" --jobs "$jobs" --quiet --resume >> "$dir/console.txt" < /dev/null
    done < "$ranges"
  fi
  run_seconds=$((SECONDS - t0))
fi
runs=("$run/EMASS.DAT")
for dir in "$out"/extend/Z*; do
  [ -f "$dir/EMASS.DAT" ] && runs+=("$dir/EMASS.DAT")
done

t0=$SECONDS
# The correction trained on the measured 2020 masses of the set's run over
# the 2020 table (results/krstar-mas20, with the 14 nuclei of AME2003 that
# are only estimated in 2020 in extra/), applied to every nucleus of the
# chart; and the same trained on AME2003.dat only, for the accuracy on the
# nuclei measured since.
# A correction file already there is used as it is (emass correct refuses
# it when it does not belong to the set or is damaged); --retrain makes it
# again.
training=("$top/results/krstar-mas20/EMASS.DAT" "$top/results/krstar-mas20/extra/EMASS.DAT")
# The table's correction learns the 2020 masses on the 2020 scale: trained on
# them moved onto M_th's (plus M_th minus the same conversion with the 2020
# constants of the neutron and 1H, "Z N M" of the measured masses of the
# training nuclei), so that prediction_table.py moves every corrected mass, S
# and Q back by the same offset, exactly, far from the data too.
k=0
for file in "${training[@]}"; do
  "$emass" derive "$file" --reference "$mas20" --csv > "$work/training-experiment-$k.csv"
  k=$((k + 1))
done
/usr/bin/python3 - "$here" "$work/mas20-on-mth-scale.zNM" "$work"/training-experiment-*.csv <<'PY'
import csv, sys
sys.path.insert(0, sys.argv[1])
from prediction_table import scale_offset
masses = {}
for path in sys.argv[3:]:
    with open(path) as f:
        for r in csv.DictReader(l for l in f if l.strip() and not l.startswith("#")):
            if r["M_exp"]:
                masses[(int(r["Z"]), int(r["N"]))] = float(r["M_exp"])
with open(sys.argv[2], "w") as f:
    f.write("Z N M\n")
    for (z, n), m in sorted(masses.items()):
        f.write(f"{z} {n} {m + scale_offset(z, n):.9f}\n")
PY
for name in mas20:"$work/mas20-on-mth-scale.zNM" ame2003:"$ame"; do
  file=$out/krstar-${name%%:*}.corr
  if [ $retrain = 1 ] || [ ! -f "$file" ]; then
    "$emass" correct "${training[@]}" --reference "${name#*:}" --save "$file" --csv > /dev/null
  fi
done
"$emass" correct "${runs[@]}" --correction "$out/krstar-mas20.corr" --reference "$mas20" --csv \
    > "$work/corrected.csv"
"$emass" correct "$run/EMASS.DAT" --correction "$out/krstar-ame2003.corr" --reference "$mas20" --csv \
    > "$work/validation.csv"
"$emass" derive "$run/EMASS.DAT" --reference "$mas20" --csv > "$work/experiment.csv"

# The time splits: trained on an older evaluation's measured masses of the
# run's nuclei, scored on the nuclei first measured in 2020.
mkdir -p "$out/splits"
split_args=()
for name in 1983:mas83:"$shared/evaluations/mass.mas83" 2003:ame2003:"$ame" 2012:mas12:"$shared/evaluations/mass.mas12"; do
  year=${name%%:*}; rest=${name#*:}; tag=${rest%%:*}; table=${rest#*:}
  [ -f "$table" ] || continue
  file=$out/splits/krstar-$tag.corr
  if [ $retrain = 1 ] || [ ! -f "$file" ]; then
    "$emass" correct "$run/EMASS.DAT" --reference "$table" --save "$file.new" --csv > "$work/split-$tag.csv"
    mv "$file.new" "$file"
  else
    "$emass" correct "$run/EMASS.DAT" --correction "$file" --csv > "$work/split-$tag.csv"
  fi
  "$here/time_split.py" --corrected "$work/split-$tag.csv" --experiment "$work/experiment.csv" \
      --name "$year -> 2020" --json "$work/split-$tag.json" > /dev/null
  split_args+=(--split "$year -> 2020=$work/split-$tag.json")
done
correct_seconds=$((SECONDS - t0))

"$emass" fit "$top/results/krstar-mas20/details.txt" --reference "$mas20" --at-start --prior none \
    --output "$work/krstar-at-start.kr" > "$work/fit.txt"
# The recommended masses (measured where the 2020 evaluation measures them,
# corrected theory elsewhere) as "Z N M" tables for emass derive --alpha:
# as they are, and raised by 0.5 MeV on the elements with Z mod 4 = 0, 1 or
# with Z mod 4 = 2, 3 (the parent of an alpha decay and its daughter, Z - 2,
# never fall in the same half, so the parent's Q-alpha is raised by exactly
# 0.5 MeV). From the two half-lives prediction_table.py reads the slope of
# log10 T in 1/sqrt(Q) and so log10 T at the table's Q-alpha and at Q +-
# sigma.
/usr/bin/python3 - "$work/corrected.csv" "$work/experiment.csv" "$work/alpha-masses" "$here" <<'PY'
import csv, sys
sys.path.insert(0, sys.argv[4])
from prediction_table import scale_offset
def rows(path):
    with open(path) as f:
        lines = [l for l in f if l.strip() and not l.startswith("#")]
    return {(int(r["Z"]), int(r["N"])): r for r in csv.DictReader(lines)}
corrected, experiment = rows(sys.argv[1]), rows(sys.argv[2])
outs = [open(f"{sys.argv[3]}{tag}.zNM", "w") for tag in ("", "-shift0", "-shift1")]
for f in outs:
    f.write("Z N M\n")
for (z, n), c in sorted(corrected.items()):
    m = experiment.get((z, n), {}).get("M_exp") or c["M_exp"]
    if m:
        m = float(m)
    elif c["M_corrected"]:
        m = float(c["M_corrected"]) - scale_offset(z, n)  # onto the 2020 scale, as the table's
    else:
        continue
    outs[0].write(f"{z} {n} {m:.6f}\n")
    half = (z // 2) % 2
    outs[1].write(f"{z} {n} {m + (0.5 if half == 0 else 0.0):.6f}\n")
    outs[2].write(f"{z} {n} {m + (0.5 if half == 1 else 0.0):.6f}\n")
for f in outs:
    f.close()
PY
rows_args=()
k=0
for file in "${runs[@]}"; do
  dir=$(dirname "$file")
  "$emass" derive "$file" --details "$dir/details.txt" --covariance "$work/krstar-at-start.kr.cov" \
      --csv > "$work/parametric-$k.csv"
  "$emass" derive "$file" --rows --csv > "$work/rows-$k.csv"
  # The spins, parities and levels of the odd nucleons at the run's shapes.
  "$emass" derive "$file" --levels --jobs "$jobs" --csv > "$work/levels-$k.csv"
  for tag in "" -shift0 -shift1; do
    "$emass" derive "$file" --alpha --reference "$work/alpha-masses$tag.zNM" --csv > "$work/alpha$tag-$k.csv"
  done
  rows_args+=(--rows "$work/rows-$k.csv" --parametric "$work/parametric-$k.csv" --levels "$work/levels-$k.csv"
              --alpha "$work/alpha-$k.csv" --alpha-shift0 "$work/alpha-shift0-$k.csv"
              --alpha-shift1 "$work/alpha-shift1-$k.csv")
  k=$((k + 1))
done

peer_args=(--peer "$peer")
[ -f "$nubase" ] && peer_args+=(--nubase "$nubase")
[ -f "$rct1" ] && peer_args+=(--qalpha "$rct1")
# The agreement of the spins and half-lives with NUBASE2020 (docs/results.md).
[ -f "$top/results/spins-nubase2020/spins.json" ] && peer_args+=(--nubase-results "$top/results/spins-nubase2020")
# provenance.json is made in the work folder and takes its place in the table
# only when the table was made.
/usr/bin/python3 - "$work/provenance.json" "$started" "$run_seconds" "$correct_seconds" "$jobs" "$top" "$mas20" "$ame" "$emass" <<'EOF'
import hashlib, json, os, platform, subprocess, sys
path, started, run_s, corr_s, jobs, top, mas20, ame, emass = sys.argv[1:]
def sha(p):
    return hashlib.sha256(open(p, "rb").read()).hexdigest()
def cpu():
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            return line.split(":", 1)[1].strip()
    return platform.processor()
commit = subprocess.run(["git", "-C", top, "rev-parse", "HEAD"], capture_output=True, text=True).stdout.strip()
version = subprocess.run([emass, "--version"], capture_output=True, text=True).stdout.strip().split(" (")[0]
json.dump({"started": started, "commit": commit, "emass_version": version, "machine": {"cpu": cpu(), "cores": os.cpu_count()},
           "jobs": int(jobs), "wall_seconds": {"run_this_part": int(run_s), "correct": int(corr_s)},
           "digests": {"mass.mas20": sha(mas20), "AME2003.dat": sha(ame)}},
          open(path, "w"), indent=1, sort_keys=True)
EOF
"$here/prediction_table.py" "${rows_args[@]}" --corrected "$work/corrected.csv" \
    --validation "$work/validation.csv" --experiment "$work/experiment.csv" --later "$later" \
    "${peer_args[@]}" "${split_args[@]}" --correction-file "$out/krstar-mas20.corr" \
    --provenance "$work/provenance.json" --program-scale-correction --out "$out"
mv -f "$work/provenance.json" "$out/provenance.json"
echo "prediction_table: $out" >&2
