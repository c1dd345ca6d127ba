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
set -euo pipefail
[ $# -eq 2 ] || { sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 64; }
here=$(cd "$(dirname "$0")" && pwd)
. "$here/emass_executable.sh"
rows() { "$emass" derive "$1" --rows --csv | grep -v '^#'; }
echo "Z N M"
# The CSV header names the columns; the mass excess is Mexp, empty when the
# nucleus had no measured mass.
awk -F, 'FNR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
         FILENAME == ARGV[1] { other[$col["A"] " " $col["Z"]] = 1; next }
         $col["Mexp"] != "" && !(($col["A"] " " $col["Z"]) in other) {
           print $col["Z"], $col["N"], $col["Mexp"] }' <(rows "$2") <(rows "$1")
