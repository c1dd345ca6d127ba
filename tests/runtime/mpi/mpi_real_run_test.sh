#!/usr/bin/env bash
# The real executable under `mpirun -np 3` on two light nuclei, against the
# same run in one process (--jobs 1): the same files (the details file
# included) and console, byte for byte; and a usage error ends every rank
# with the usage status.
# Arguments: the emass executable, the mass table, the mpirun command.
set -euo pipefail
emass=$1
table=$2
shift 2
mpirun=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/one" "$work/ranks"
run=(run --set KR --z 8:8 --a 16:17 --mass-table "$table")

"$emass" "${run[@]}" --jobs 1 --output-dir "$work/one" --details "$work/one/details.txt" > "$work/one/console.txt"
"${mpirun[@]}" -np 3 "$emass" "${run[@]}" --output-dir "$work/ranks" --details "$work/ranks/details.txt" \
    > "$work/ranks/console.txt"
cmp "$work/one/EMASS.DAT" "$work/ranks/EMASS.DAT"
cmp "$work/one/details.txt" "$work/ranks/details.txt"
[ "$(grep -vc '^#' "$work/ranks/details.txt")" -eq 3 ]
cmp "$work/one/console.txt" "$work/ranks/console.txt"
[ "$(wc -l < "$work/ranks/EMASS.DAT")" -eq 12 ]

# The ranks take every setting of the run: with the reduced starting shapes
# they compute what one process computes with them.
mkdir "$work/one-starts" "$work/ranks-starts"
starts=(--starts spherical+negative-beta4)
"$emass" "${run[@]}" "${starts[@]}" --jobs 1 --output-dir "$work/one-starts" > "$work/one-starts/console.txt"
"${mpirun[@]}" -np 2 "$emass" "${run[@]}" "${starts[@]}" --output-dir "$work/ranks-starts" \
    > "$work/ranks-starts/console.txt"
cmp "$work/one-starts/EMASS.DAT" "$work/ranks-starts/EMASS.DAT"
cmp "$work/one-starts/console.txt" "$work/ranks-starts/console.txt"

status=0
"${mpirun[@]}" -np 2 "$emass" run --set KR --z 8:8 > "$work/usage.txt" 2>&1 || status=$?
[ "$status" -eq 64 ] || { echo "usage error under mpirun gave status $status" >&2; exit 1; }
grep -q -- "--A AMIN:AMAX is needed" "$work/usage.txt"
echo "mpi real run: files and console identical to one process"
