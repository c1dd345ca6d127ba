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
# A fit made again that gives another set than the fit.kr of a round whose
# next round has results (another --free or --weights than the first time)
# is refused before any file is changed.
# Exit status: 0 settled, 1 the rounds were done without settling (best.kr is
# still the best run's set), 2 an input that cannot be used (a missing mass
# table or start file, a round that belongs to other options), 64 a bad
# command line, other: the failure of a run or of a fit.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/emass_executable.sh"
launch=()
[ -n "${EMASS_LAUNCH:-}" ] && read -r -a launch <<<"$EMASS_LAUNCH"

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }
bad_usage() { echo "self_consistent_fit: $*" >&2; usage >&2; exit 64; }
fail() { echo "self_consistent_fit: $*" >&2; exit 2; }

dir= start= reference= rounds=3 free=all ndim= weights=none
run_options=()
given=" "
while [ $# -gt 0 ]; do
  case $1 in
    --dir|--start|--reference|--rounds|--free|--ndim|--weights)
      [ $# -ge 2 ] && [ -n "$2" ] || bad_usage "$1 needs a value"
      [[ $given != *" $1 "* ]] || bad_usage "$1 is given twice"
      given+="$1 " ;;
  esac
  case $1 in
    --dir) dir=$2; shift 2 ;;
    --start) start=$2; shift 2 ;;
    --reference) reference=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --free) free=$2; shift 2 ;;
    --ndim) ndim=$2; shift 2 ;;
    --weights) weights=$2; shift 2 ;;
    --) shift; run_options=("$@"); break ;;
    -h|--help) usage; exit 0 ;;
    *) bad_usage "unknown argument \"$1\"" ;;
  esac
done
[ -n "$dir" ] && [ -n "$start" ] && [ -n "$reference" ] || bad_usage "--dir, --start and --reference are needed"
[[ $rounds =~ ^[1-9][0-9]{0,3}$ ]] || bad_usage "--rounds takes a whole number from 1 to 9999, not \"$rounds\""
[[ $ndim =~ ^[1-4]?$ ]] || bad_usage "--ndim is 1, 2, 3 or 4, not \"$ndim\""
[ -f "$reference" ] || fail "the mass table $reference does not exist"
case $start in
  KR) : "${ndim:=2}" ;;
  KR\*) : "${ndim:=3}" ;;
  *) [ -f "$start" ] || fail "the start set $start is neither KR, KR* nor a file"
     [ -n "$ndim" ] || bad_usage "--ndim is needed with a start file"
     start=$(cd "$(dirname "$start")" && pwd)/$(basename "$start") ;;
esac
[ ${#run_options[@]} -gt 0 ] || run_options=(--z 0:120)
# --free and --weights are checked by emass fit itself before any run: a
# usage error (64) here, not after the first round's hours.
check=$(mktemp -d "${TMPDIR:-/tmp}/self_consistent_fit.XXXXXX")
trap 'rm -rf "$check"' EXIT
: >"$check/details.txt"
status=0
"$emass" fit "$check/details.txt" --reference "$reference" --out "$check/fit.kr" --free "$free" \
    --weights "$weights" >/dev/null 2>"$check/fit.log" || status=$?
if [ $status = 64 ]; then
  cat "$check/fit.log" >&2
  bad_usage "--free \"$free\" or --weights \"$weights\" is refused by emass fit"
fi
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
      --details "$round/details.txt" --resume --quiet "${run_options[@]}" >>"$round/console.txt" 2>"$round/run.log" ||
    { status=$?; cat "$round/run.log" >&2; echo "self_consistent_fit: the run of round $r failed" >&2; exit $status; }
  # The fit is made beside the round's files and takes their place only when
  # it may: a fit.kr that the next round was run with is never replaced by
  # another set.
  new=$round/.fit.new
  rm -f "$new".*
  "$emass" fit "$round/details.txt" --reference "$reference" --out "$new.kr" --free "$free" \
      --weights "$weights" >"$new.txt" 2>"$new.log" ||
    { status=$?; cat "$new.log" >&2; rm -f "$new".*
      echo "self_consistent_fit: the fit of round $r failed" >&2; exit $status; }
  if [ -f "$round/fit.kr" ] && [ -e "$dir/round-$((r + 1))/EMASS.DAT" ] && ! cmp -s "$new.kr" "$round/fit.kr"; then
    rm -f "$new".*
    fail "the fit of round $r now gives another set than $round/fit.kr, with which round $((r + 1)) was run" \
         "(other --free or --weights than before?); nothing was changed: give the options of the first" \
         "time, or another --dir"
  fi
  mv -f "$new.kr.cov" "$round/fit.kr.cov"
  mv -f "$new.kr" "$round/fit.kr"
  mv -f "$new.txt" "$round/fit.txt"
  mv -f "$new.log" "$round/fit.log"
  rms_run=$(value rms_before "$round/fit.kr.cov")
  rms_fit=$(value rms_after "$round/fit.kr.cov")
  [[ $rms_run =~ ^[0-9.eE+-]+$ && $rms_fit =~ ^[0-9.eE+-]+$ ]] ||
    fail "$round/fit.kr.cov: no '# rms_before' and '# rms_after' lines with numbers (not a covariance file of emass fit?)"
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
  *) cp "$best_set" "$dir/.best.kr.new" && mv -f "$dir/.best.kr.new" "$dir/best.kr"
     echo "best: $best_set (rms $(printf '%.4f' "$best_rms") MeV), copied to $dir/best.kr" ;;
esac
if [ $settled = 1 ]; then
  echo "settled: the rms changed by less than 1 keV in round $r"
  exit 0
fi
echo "not settled after $rounds rounds: the rms still changed by 1 keV or more"
exit 1
