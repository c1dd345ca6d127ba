#!/usr/bin/env bash
# Builds emass and runs the worked example: the ground state of 208Pb with the
# parameter set "KR" (answers from examples/pb208.answers).
#
#   tools/example.sh [answers-file]
#
# EMASS_MASS_TABLE: the mass table (default: data/AME2003.dat of the project; any form
#                   the program reads).
# EMASS_BUILD_DIR:  build folder (default: build).
# EMASS_WORK_DIR:   folder the run happens in (default: <build folder>/example-run); it gets
#                   AME2003.dat (a link to the table) and receives EMASS.DAT.
#
# Exit status: that of the run (0 done); 2 a mass table or answers file that
# is not there; 4 standard output could not be written (the run's own files
# are kept: they are complete); 64 a bad command line.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
case ${1:-} in
  -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
  -*) echo "example: unknown option \"$1\" (--help tells more)" >&2; exit 64 ;;
esac
[ $# -le 1 ] || { echo "example: one answers file at most, $# given (--help tells more)" >&2; exit 64; }
table=${EMASS_MASS_TABLE:-$top/data/AME2003.dat}
if [ ! -f "$table" ]; then
  echo "example: mass table not found: $table" >&2
  exit 2
fi
table=$(cd "$(dirname "$table")" && pwd)/$(basename "$table")
answers=${1:-$top/examples/pb208.answers}
if [ ! -f "$answers" ] || [ ! -r "$answers" ]; then
  echo "example: answers file not found or not readable: $answers" >&2
  exit 2
fi
answers=$(cd "$(dirname "$answers")" && pwd)/$(basename "$answers")
build=${EMASS_BUILD_DIR:-$top/build}
work=${EMASS_WORK_DIR:-$build/example-run}

# The example's folder is its own: a folder of EMASS_WORK_DIR that holds
# the results of another run is refused, never written over.
if [ -n "${EMASS_WORK_DIR:-}" ] && [ -e "$work/EMASS.DAT" ] && [ ! -e "$work/.example-run" ]; then
  echo "example: $work holds the EMASS.DAT of another run; give EMASS_WORK_DIR a folder of its own" >&2
  exit 2
fi
if [ -e "$work/AME2003.dat" ] && [ ! -L "$work/AME2003.dat" ]; then
  echo "example: $work/AME2003.dat is a file of its own, not the link the example makes; never replaced" >&2
  exit 2
fi

"$top/tools/setup.sh"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DEMASS_MASS_TABLE="$table" >/dev/null
# The build's progress goes to standard error: standard output is the
# example's, checked below.
cmake --build "$build" -j "$(nproc)" --target emass >&2

mkdir -p "$work"
: >"$work/.example-run"
ln -sf "$table" "$work/AME2003.dat"
if [ -f "$top/examples/INPUT.KR" ] && [ ! -e "$work/INPUT.KR" ]; then
  cp "$top/examples/INPUT.KR" "$work/INPUT.KR"  # used only when the first answer is 2
fi
cd "$work"
status=0
"$build/emass" < "$answers" > console.txt || status=$?
if ! { echo "== console (last lines; all of it in $work/console.txt)" &&
        tail -n 4 console.txt &&
        echo "== $work/EMASS.DAT" &&
        cat EMASS.DAT; } 2>/dev/null; then
  echo "example: standard output could not be written (the results are in $work)" >&2
  exit 4
fi
exit "$status"
