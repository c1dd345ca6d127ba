#!/usr/bin/env bash
# The self-consistent fit of the macroscopic parameters: a mass-table run
# with a set, a fit at its shapes and shell corrections (emass fit), a new
# run with the fitted set, and so on, until the rms of Eth - Eexp of a run
# changes by less than 1 keV from the run before or the rounds are done.
#
#   tools/self_consistent_fit.sh --dir DIR --start KR|KR*|FILE --reference TABLE
#       [--rounds K] [--free LIST] [--ndim N] [--weights W] [-- RUN-OPTIONS...]
#
#   --dir DIR          where the rounds are kept: DIR/round-R holds the run
#                      (EMASS.DAT, details.txt) and the fit (fit.kr, fit.kr.cov)
#                      of round R; created when missing
#   --start SET        the set of the first run: KR, KR* or a parameter file
#                      of the set USER
#   --reference TABLE  the mass table of the runs and the fits
#   --rounds K         at most K runs (default 3)
#   --free LIST        the fitted parameters (emass fit --free; default all)
#   --ndim N           the shape coefficients of the runs with fitted sets
#                      (default: 2 from KR, 3 from KR*; needed with a FILE)
#   --weights W        emass fit --weights
#   RUN-OPTIONS        passed to every emass run, e.g. --z 0:120 --jobs 2
#                      (default --z 0:120: every nucleus of the table)
#
# EMASS:        the executable (default: build/emass of the source tree, or
#               bin/emass of the installation, or emass on the PATH)
# EMASS_LAUNCH: put before every emass run, e.g. "mpirun -np 2" for a build
#               with EMASS_MPI
#
# Every run is made with --resume and every fit is made again from its run,
# so the same command continues a stopped fit where it stopped: finished
# rounds are kept, a stopped run goes on from its last complete nucleus.
# Prints one line per round with the rms of its run and of its fit, and at
# the end the set whose run had the lowest rms, copied to DIR/best.kr.
# Exit status: 0 settled, 1 the rounds were done without settling (best.kr is
# still the best run's set), 2 a bad argument, other: the failure of a run or
# of a fit.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/emass_executable.sh"
launch=()
[ -n "${EMASS_LAUNCH:-}" ] && read -r -a launch <<<"$EMASS_LAUNCH"

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 2; }
fail() { echo "self_consistent_fit: $*" >&2; exit 2; }

dir= start= reference= rounds=3 free=all ndim= weights=none
run_options=()
while [ $# -gt 0 ]; do
  case $1 in
    --dir) dir=${2:?--dir needs a folder}; shift 2 ;;
    --start) start=${2:?--start needs a set}; shift 2 ;;
    --reference) reference=${2:?--reference needs a table}; shift 2 ;;
    --rounds) rounds=${2:?--rounds needs a number}; shift 2 ;;
    --free) free=${2:?--free needs a list}; shift 2 ;;
    --ndim) ndim=${2:?--ndim needs a number}; shift 2 ;;
    --weights) weights=${2:?--weights needs a value}; shift 2 ;;
    --) shift; run_options=("$@"); break ;;
    -h|--help) usage ;;
    *) fail "unknown argument \"$1\" (--help)" ;;
  esac
done
[ -n "$dir" ] && [ -n "$start" ] && [ -n "$reference" ] || fail "--dir, --start and --reference are needed (--help)"
[[ $rounds =~ ^[1-9][0-9]*$ ]] || fail "--rounds takes a whole number of at least 1, not \"$rounds\""
[ -f "$reference" ] || fail "the mass table $reference does not exist"
case $start in
  KR) : "${ndim:=2}" ;;
  KR\*) : "${ndim:=3}" ;;
  *) [ -f "$start" ] || fail "the start set $start is neither KR, KR* nor a file"
     [ -n "$ndim" ] || fail "--ndim is needed with a start file"
     start=$(cd "$(dirname "$start")" && pwd)/$(basename "$start") ;;
esac
[[ $ndim =~ ^[1-4]$ ]] || fail "--ndim is 1, 2, 3 or 4, not \"$ndim\""
[ ${#run_options[@]} -gt 0 ] || run_options=(--z 0:120)
mkdir -p "$dir"

# The rms of a run and of its fit, from the fit's covariance file.
value() { sed -n "s/^# $1 //p" "$2"; }

best_rms= best_set= previous= settled=0
set_of_round=$start
for ((r = 1; r <= rounds; r++)); do
  round=$dir/round-$r
  mkdir -p "$round"
  case $set_of_round in
    KR|KR\*) set_options=(--set "$set_of_round") ;;
    *) set_options=(--set USER --input-kr "$set_of_round" --ndim "$ndim") ;;
  esac
  "${launch[@]}" "$emass" run "${set_options[@]}" --mass-table "$reference" --output-dir "$round" \
      --details "$round/details.txt" --resume --quiet "${run_options[@]}" >"$round/console.txt" 2>"$round/run.log" ||
    { status=$?; cat "$round/run.log" >&2; echo "self_consistent_fit: the run of round $r failed" >&2; exit $status; }
  "$emass" fit "$round/details.txt" --reference "$reference" --out "$round/fit.kr" --free "$free" \
      --weights "$weights" >"$round/fit.txt" 2>"$round/fit.log" ||
    { status=$?; cat "$round/fit.log" >&2; echo "self_consistent_fit: the fit of round $r failed" >&2; exit $status; }
  rms_run=$(value rms_before "$round/fit.kr.cov")
  rms_fit=$(value rms_after "$round/fit.kr.cov")
  printf 'round %d: rms of the run with %s %.4f MeV; after the fit at its shell corrections %.4f MeV\n' \
    "$r" "${set_of_round#"$dir"/}" "$rms_run" "$rms_fit"
  if [ -z "$best_rms" ] || awk -v a="$rms_run" -v b="$best_rms" 'BEGIN { exit !(a < b) }'; then
    best_rms=$rms_run best_set=$set_of_round
  fi
  if [ -n "$previous" ] && awk -v a="$rms_run" -v b="$previous" 'BEGIN { d = a - b; exit !(d < 0.001 && d > -0.001) }'; then
    settled=1
    break
  fi
  previous=$rms_run
  set_of_round=$round/fit.kr
done

case $best_set in
  KR|KR\*) echo "best: the start set $best_set (rms $(printf '%.4f' "$best_rms") MeV); no fitted set is better" ;;
  *) cp "$best_set" "$dir/best.kr"
     echo "best: $best_set (rms $(printf '%.4f' "$best_rms") MeV), copied to $dir/best.kr" ;;
esac
if [ $settled = 1 ]; then
  echo "settled: the rms changed by less than 1 keV in round $r"
  exit 0
fi
echo "not settled after $rounds rounds: the rms still changed by 1 keV or more"
exit 1
