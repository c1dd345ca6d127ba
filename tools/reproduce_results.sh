#!/usr/bin/env bash
# Makes the campaigns of results/ again from their commands (results/README.md
# says what each one is), into a folder of its own, with no step by hand:
#
#   tools/reproduce_results.sh --out DIR [--jobs N] [--pairing-rounds K] [CAMPAIGN...]
#
# CAMPAIGN (default all, in this order, each needing those before it):
#   kr-mas20      the set KR over the measured masses of the 2020 evaluation
#   fit-ame2003   the self-consistent fit to AME2003 from KR (its round 1 is
#                 the run of KR over AME2003); then KR over the 14 nuclei of
#                 AME2003 that the 2020 evaluation gives only as estimates
#                 (kr-mas20/extra)
#   krstar-mas20  the set KR* over the 2020 masses and those 14 nuclei
#   fit-mas20     the self-consistent fit to the 2020 masses from the AME2003
#                 fit's set: round 1 at the shapes of the AME2003 fit's last
#                 run and a run over the 322 nuclei measured since 2003
#   pairing-ame2003
#                 the self-consistent fit to AME2003 from KR* with the
#                 pairing correction (--pairing bcs), then its best set over
#                 the 2020 masses and the 14 estimated nuclei (needs
#                 fit-ame2003 for their list); not part of "all"
#   pairing-gap3.3-ame2003
#                 the same with the average-gap constant 3.3 MeV
#                 (--pairing bcs --pairing-gap 3.3); not part of "all"
#   stats         the statistics that results/README.md and docs/ quote, as
#                 files in each campaign's folder (seconds; the statistics
#                 kept in results/ are `--out results stats`)
#
# --pairing-rounds K: the rounds of the pairing campaigns' self-consistent
# fit (default 3); their 2020 run is made with the best run's set (best.kr)
# into FOLDER/mas20, or with K = 1 with round 1's fitted set into
# FOLDER/round-1-mas20 (a first judgement of that set at its own shapes
# before the later rounds are made).
#
# Every run is made with --resume: the same command continues a stopped
# campaign. The whole takes about 7 hours on 2 cores (the runs over a mass
# table, 30 to 80 minutes each). EMASS: the executable (as for the other
# scripts of tools/); EMASS_LAUNCH: put before every emass run (e.g.
# "mpirun -np 2"); EMASS_REPRODUCE_Z: the --Z of every run instead of 0:120,
# for a quick trial of the whole on light nuclei (e.g. -8:16: the nuclei of
# the tables from O to S). Every file is written beside its place and takes
# its name only when its command succeeded. Exit status: 0 done, 2 a campaign
# whose inputs are missing, 64 a bad command line, other: the status of the
# command that failed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/emass_executable.sh"
top=$(cd "$here/.." && pwd)
data=${EMASS_DATA_DIR:-$top/data}
[ -f "$data/mass.mas20" ] || data=$here/../data   # the installed tree: share/emass/{tools,data}
z=${EMASS_REPRODUCE_Z:-0:120}
launch=()
[ -n "${EMASS_LAUNCH:-}" ] && read -r -a launch <<<"$EMASS_LAUNCH"

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }
bad_usage() { echo "reproduce_results: $*" >&2; usage >&2; exit 64; }
fail() { echo "reproduce_results: $*" >&2; exit 2; }

out= jobs=() pairing_rounds=3
campaigns=()
while [ $# -gt 0 ]; do
  case $1 in
    --out|--jobs|--pairing-rounds)
      [ $# -ge 2 ] && [ -n "$2" ] || bad_usage "$1 needs a value" ;;
  esac
  case $1 in
    --out) [ -z "$out" ] || bad_usage "--out is given twice"; out=$2; shift 2 ;;
    --jobs) [ ${#jobs[@]} = 0 ] || bad_usage "--jobs is given twice"
            [[ $2 =~ ^[1-9][0-9]{0,3}$ ]] || bad_usage "--jobs takes a whole number from 1 to 9999, not \"$2\""
            jobs=(--jobs "$2"); shift 2 ;;
    --pairing-rounds)
            [[ $2 =~ ^[1-9]$ ]] || bad_usage "--pairing-rounds takes a whole number from 1 to 9, not \"$2\""
            pairing_rounds=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    kr-mas20|fit-ame2003|krstar-mas20|fit-mas20|pairing-ame2003|pairing-gap3.3-ame2003|stats)
      campaigns+=("$1"); shift ;;
    *) bad_usage "unknown argument \"$1\"" ;;
  esac
done
[ -n "$out" ] || bad_usage "--out DIR is needed"
[[ $z =~ ^-?[0-9]{1,3}(:-?[0-9]{1,3})?$ ]] ||
  bad_usage "EMASS_REPRODUCE_Z takes Z or ZMIN:ZMAX (e.g. -8:16), not \"$z\""
[ ${#campaigns[@]} -gt 0 ] || campaigns=(kr-mas20 fit-ame2003 krstar-mas20 fit-mas20 stats)
mkdir -p "$out"
# Paths as the statistics name them in their headers: relative to the
# current folder (`--out results` from the project's folder gives the files
# kept there).
rel() { realpath -s --relative-to=. "$1"; }
out=$(rel "$out") data=$(rel "$data")
ame2003=$data/AME2003.dat mas20=$data/mass.mas20
estimated=$out/fit-mas20/ame2003-estimated-in-2020.dat post2003=$out/fit-mas20/post2003.dat

say() { echo "reproduce_results: $*" >&2; }

# to FILE COMMAND...: the standard output of COMMAND into FILE, which takes
# its place only when the command succeeded (a failed step leaves no file
# that a later campaign would take as done).
to() {
  local file=$1; shift
  local status=0
  "$@" >"$file.new" || status=$?
  if [ $status -ne 0 ]; then
    rm -f "$file.new"
    exit $status
  fi
  mv -f "$file.new" "$file"
}

# run FOLDER SET-OPTIONS... -- MASS-TABLE: a resumable mass-table run with
# details; the console and standard error beside the results.
run() {
  local folder=$1; shift
  local options=()
  while [ "$1" != -- ]; do options+=("$1"); shift; done
  local table=$2
  [ -f "$table" ] || fail "the mass table $table of $folder is missing"
  if [ "$(grep -c . "$table" || true)" -le 1 ]; then
    # A list of nuclei with none in it (a trial over a few light elements
    # has none of the 14 estimated nuclei): nothing to run.
    say "no nucleus in $(basename "$table"): $folder is left out"
    return 0
  fi
  mkdir -p "$folder"
  say "run ${options[*]} over $(basename "$table") into $folder"
  "${launch[@]}" "$emass" run "${options[@]}" --Z "$z" --reference "$table" --output-dir "$folder" \
      --details "$folder/details.txt" --resume --quiet "${jobs[@]}" >>"$folder/console.txt" 2>"$folder/run.log" ||
    { status=$?; cat "$folder/run.log" >&2; exit $status; }
}

# fit ROUND-FOLDER TABLE: the fit of all nine parameters at the round's shell corrections.
fit() {
  to "$1/fit.txt" "$emass" fit "$1/details.txt" --reference "$2" --output "$1/fit.kr"
}

# join OUT FIRST SECOND: the rows of the second details file under the first's
# header (both of one set).
join() {
  to "$1" join_rows "$2" "$3"
}
join_rows() { cat "$1"; { grep -v '^#' "$2" || true; } | tail -n +2; }

kr_mas20() {
  run "$out/kr-mas20" --set KR -- "$mas20"
}

fit_ame2003() {
  [ -f "$out/kr-mas20/EMASS.DAT" ] || fail "fit-ame2003 needs kr-mas20 first"
  "$here/self_consistent_fit.sh" --dir "$out/fit-ame2003" --start KR --reference "$ame2003" --rounds 3 \
      -- --Z "$z" "${jobs[@]}" || [ $? = 1 ]
  mkdir -p "$out/fit-mas20"
  # The 14 nuclei of AME2003 (N, Z >= 8) that the 2020 file gives only as estimates.
  to "$estimated" "$here/nuclei_not_in.sh" "$out/fit-ame2003/round-1/EMASS.DAT" "$out/kr-mas20/EMASS.DAT"
  run "$out/kr-mas20/extra" --set KR -- "$estimated"
}

krstar_mas20() {
  [ -f "$estimated" ] || fail "krstar-mas20 needs fit-ame2003 first (the list $estimated)"
  run "$out/krstar-mas20" --set 'KR*' -- "$mas20"
  run "$out/krstar-mas20/extra" --set 'KR*' -- "$estimated"
}

fit_mas20() {
  local ame=$out/fit-ame2003 dir=$out/fit-mas20
  [ -f "$ame/round-3/EMASS.DAT" ] || fail "fit-mas20 needs fit-ame2003 first"
  # Round 1: the AME2003 fit's set (round 2's fit) at the shapes of its own
  # run over AME2003 and of a run over the 322 nuclei measured since.
  to "$post2003" "$here/nuclei_not_in.sh" "$out/kr-mas20/EMASS.DAT" "$ame/round-3/EMASS.DAT"
  run "$dir/round-1/post2003" --set USER --input-kr "$ame/round-2/fit.kr" --ndim 2 -- "$post2003"
  mkdir -p "$dir/round-1"
  if [ -f "$dir/round-1/post2003/details.txt" ]; then
    join "$dir/round-1/details.txt" "$ame/round-3/details.txt" "$dir/round-1/post2003/details.txt"
  else
    to "$dir/round-1/details.txt" cat "$ame/round-3/details.txt"
  fi
  fit "$dir/round-1" "$mas20"
  # Rounds 2 and 3: the run with the previous round's set, over the 2020
  # masses and the 14 estimated nuclei, and the fit at its shell corrections.
  local r
  for r in 2 3; do
    local set=$dir/round-$((r - 1))/fit.kr
    run "$dir/round-$r" --set USER --input-kr "$set" --ndim 2 -- "$mas20"
    run "$dir/round-$r/extra" --set USER --input-kr "$set" --ndim 2 -- "$estimated"
    fit "$dir/round-$r" "$mas20"
  done
}

# pairing NAME PAIRING-OPTIONS...: the self-consistent fit to AME2003 from
# KR* with the pairing correction, then the 2020 run of its set.
pairing() {
  local dir=$out/$1; shift
  [ -f "$estimated" ] || fail "$(basename "$dir") needs fit-ame2003 first (the list $estimated)"
  "$here/self_consistent_fit.sh" --dir "$dir" --start 'KR*' --reference "$ame2003" --rounds "$pairing_rounds" \
      -- --Z "$z" "$@" "${jobs[@]}" || [ $? = 1 ]
  local set=$dir/best.kr to=$dir/mas20
  if [ "$pairing_rounds" = 1 ]; then
    set=$dir/round-1/fit.kr to=$dir/round-1-mas20
  fi
  [ -f "$set" ] || fail "$dir: no fitted set better than KR* after $pairing_rounds rounds ($set is missing)"
  run "$to" --set USER --input-kr "$set" --ndim 3 "$@" -- "$mas20"
  run "$to/extra" --set USER --input-kr "$set" --ndim 3 "$@" -- "$estimated"
}

# The statistics of each set's run (its parts as one table) against
# AME2003 and against the 2020 masses, split by AME2003.
stats_of() {
  local folder=$1; shift
  to "$folder/stats-ame2003.txt" "$emass" stats "$@" --reference "$ame2003"
  to "$folder/stats-mas20.txt" "$emass" stats "$@" --reference "$mas20" --known "$ame2003"
}

# parts FILE...: those of the files that exist (a part left out above has
# none).
parts() { local f; for f in "$@"; do [ -f "$f" ] && echo "$f"; done; }

stats() {
  say "statistics into $out"
  local kr=$out/kr-mas20 ks=$out/krstar-mas20 fa=$out/fit-ame2003 fm=$out/fit-mas20
  to "$kr/stats.txt" "$emass" stats "$kr/EMASS.DAT" --reference "$mas20" --known "$ame2003"
  mapfile -t p < <(parts "$kr/EMASS.DAT" "$kr/extra/EMASS.DAT"); stats_of "$kr" "${p[@]}"
  mapfile -t p < <(parts "$ks/EMASS.DAT" "$ks/extra/EMASS.DAT"); stats_of "$ks" "${p[@]}"
  mapfile -t p < <(parts "$fa/round-3/EMASS.DAT" "$fm/round-1/post2003/EMASS.DAT"); stats_of "$fa" "${p[@]}"
  mapfile -t p < <(parts "$fm/round-3/EMASS.DAT" "$fm/round-3/extra/EMASS.DAT"); stats_of "$fm" "${p[@]}"
  # KR against the set of round 1 of the AME2003 fit, on the nuclei both have.
  # Its masses as an "A Z M" table, by the reader of EMASS.DAT (any NDIM;
  # the rows without an energy left out).
  to "$kr/round1-set.dat" /usr/bin/python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import emass_tables as et
df = et.read_emass(sys.argv[2]).dropna(subset=["Mth"])
print("\n".join(f"{a} {z} {m:.4f}" for a, z, m in zip(df.A, df.Z, df.Mth)))' "$here" "$fa/round-2/EMASS.DAT"
  to "$kr/stats-peer-round1.txt" "$emass" stats "$kr/EMASS.DAT" --reference "$mas20" --known "$ame2003" \
      --peer "round-1 set=$kr/round1-set.dat"
  rm -f "$kr/round1-set.dat"
  # The sets fitted with the pairing correction, at their runs over the
  # 2020 masses, once those runs are there.
  local pa
  for pa in "$out/pairing-ame2003/mas20" "$out/pairing-gap3.3-ame2003/mas20" "$out/pairing-gap3.3-ame2003/round-1-mas20"; do
    if [ -f "$pa/EMASS.DAT" ]; then
      mapfile -t p < <(parts "$pa/EMASS.DAT" "$pa/extra/EMASS.DAT"); stats_of "$pa" "${p[@]}"
    fi
  done
  # The parametric uncertainties of each fitted set at its own run.
  uncertainties "$fa"
  uncertainties "$fm"
}

# uncertainties FIT-FOLDER: the parametric uncertainties of the set of round
# 2 at the run made with it (round 3), summarised.
uncertainties() {
  local derive=("$emass" derive "$1/round-3/EMASS.DAT" --covariance "$1/round-2/fit.kr.cov" --csv)
  to "$1/uncertainties.csv" "${derive[@]}"
  to "$1/uncertainties.txt" summary_of "$1/uncertainties.csv" "emass ${derive[*]:1}"
  rm -f "$1/uncertainties.csv"
}
summary_of() {
  echo "# parametric uncertainties from: $2"
  /usr/bin/python3 "$here/uncertainty_summary.py" "$1"
}

for c in "${campaigns[@]}"; do
  case $c in
    kr-mas20) kr_mas20 ;;
    fit-ame2003) fit_ame2003 ;;
    krstar-mas20) krstar_mas20 ;;
    fit-mas20) fit_mas20 ;;
    pairing-ame2003) pairing pairing-ame2003 --pairing bcs ;;
    pairing-gap3.3-ame2003) pairing pairing-gap3.3-ame2003 --pairing bcs --pairing-gap 3.3 ;;
    stats) stats ;;
  esac
done
say "done: ${campaigns[*]} in $out"
