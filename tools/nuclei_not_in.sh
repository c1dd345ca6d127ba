#!/usr/bin/env bash
# The measured nuclei of one result table that another lacks, as a mass
# table headed "Z N M" (mass excess in MeV, as EMASS.DAT gives it), for a
# run over just those nuclei (emass run --z 0:120 --mass-table FILE):
#
#   tools/nuclei_not_in.sh FROM/EMASS.DAT OTHER/EMASS.DAT > nuclei.dat
#
# e.g. the nuclei measured in the 2020 evaluation and not in AME2003, from a
# run over the 2020 table and one over AME2003. A nucleus counts as measured
# in FROM when its row has an experimental mass. Rows are compared by A and Z.
# Exit status: 0 done; that of emass derive when it cannot read a file (2);
# 4 when standard output cannot be written; 64 a bad command line. Nothing
# is written to standard output unless both files were read.
set -euo pipefail
usage() { sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; }
if [ $# -eq 1 ] && { [ "$1" = --help ] || [ "$1" = -h ]; }; then usage; exit 0; fi
for arg in "$@"; do
  case $arg in
    -?*) echo "nuclei_not_in.sh: unknown option \"$arg\"" >&2; usage >&2; exit 64 ;;
  esac
done
if [ $# -ne 2 ]; then
  echo "nuclei_not_in.sh: two result tables are needed, $# given" >&2
  usage >&2
  exit 64
fi
here=$(cd "$(dirname "$0")" && pwd)
. "$here/emass_executable.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/nuclei_not_in.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Each file through emass derive on its own, so that its status is seen: a
# file that cannot be read ends the script with derive's status and message.
rows() {
  local status=0
  "$emass" derive "$1" --rows --csv >"$2" || status=$?
  if [ $status -ne 0 ]; then
    echo "nuclei_not_in.sh: $1 could not be read (emass derive, status $status)" >&2
    exit $status
  fi
}
rows "$1" "$work/from.csv"
rows "$2" "$work/other.csv"
# The CSV header names the columns; the mass excess is Mexp, empty when the
# nucleus had no measured mass.
{
  echo "Z N M"
  awk -F, '/^#/ { next }
           !header[FILENAME]++ { for (i = 1; i <= NF; i++) col[FILENAME, $i] = i; next }
           FILENAME == ARGV[1] { other[$col[FILENAME, "A"] " " $col[FILENAME, "Z"]] = 1; next }
           $col[FILENAME, "Mexp"] != "" && !(($col[FILENAME, "A"] " " $col[FILENAME, "Z"]) in other) {
             print $col[FILENAME, "Z"], $col[FILENAME, "N"], $col[FILENAME, "Mexp"] }' \
      "$work/other.csv" "$work/from.csv"
} >"$work/nuclei.dat"
cat "$work/nuclei.dat" 2>/dev/null || { echo "nuclei_not_in.sh: write error: standard output" >&2; exit 4; }
