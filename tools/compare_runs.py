#!/usr/bin/python3
"""Two runs' EMASS.DAT compared nucleus by nucleus.

    tools/compare_runs.py REFERENCE.DAT OTHER.DAT [--json] [--top K]
                          [--shape-tolerance X]

Made for judging a faster but less thorough run (`emass run --starts ...`)
against the default one over the same nuclei: the change of Eth (OTHER minus
REFERENCE; a search from fewer starting shapes can only end higher), how many
nuclei moved by more than 0.05 keV, 1, 10 and 100 keV, the nuclei with the
largest changes, and those whose shape changed (a shape coordinate by more than
--shape-tolerance, 0.01 by default). Only nuclei present in both files with an
energy in both are compared; the counts of those left out are printed.

The text output is a Markdown table; --json prints the same figures as one
JSON object. Exit status 0; 2 with a message naming the file and the line
when a file cannot be read or is damaged (a nucleus twice, a `nan`), or when
the runs have no nucleus in common; 4 when standard output cannot be
written; 64 for a usage error.
"""

import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import emass_tables as et  # noqa: E402
from emass_files import ArgumentParser, number, run, whole  # noqa: E402

THRESHOLDS_KEV = (0.05, 1.0, 10.0, 100.0)
SHAPE_COLUMNS = ("Beta2", "Beta3", "Beta4", "Beta6")
ELEMENTS = (
    "n H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn Ga Ge As Se Br Kr "
    "Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe Cs Ba La Ce Pr Nd Pm Sm Eu Gd Tb Dy Ho Er Tm Yb "
    "Lu Hf Ta W Re Os Ir Pt Au Hg Tl Pb Bi Po At Rn Fr Ra Ac Th Pa U Np Pu Am Cm Bk Cf Es Fm Md No Lr Rf "
    "Db Sg Bh Hs Mt Ds Rg Cn Nh Fl Mc Lv Ts Og"
).split()


def nucleus_name(a, z):
    symbol = ELEMENTS[z] if 0 <= z < len(ELEMENTS) else f"Z={z}"
    return f"{a}{symbol}"


def compare(reference, other, top=4, shape_tolerance=0.01):
    """The figures of the comparison of two DataFrames read by read_emass."""
    keys = ["Z", "N"]
    shapes = [c for c in SHAPE_COLUMNS if c in reference.columns and c in other.columns]
    joined = reference[keys + ["A", "Eth"] + shapes].merge(
        other[keys + ["Eth"] + shapes], on=keys, how="inner", suffixes=("_ref", "_other"))
    both = joined.dropna(subset=["Eth_ref", "Eth_other"])
    if both.empty:
        raise et.EmassTableError("the two runs have no nucleus with an energy in common")
    change_kev = (both["Eth_other"] - both["Eth_ref"]) * 1000.0
    moved = change_kev.abs()
    shape_changed = None
    for column in shapes:
        differs = (both[column + "_other"] - both[column + "_ref"]).abs() > shape_tolerance
        shape_changed = differs if shape_changed is None else (shape_changed | differs)
    order = moved.sort_values(ascending=False, kind="mergesort").index[:top]
    largest = [
        {"nucleus": nucleus_name(int(both.at[i, "A"]), int(both.at[i, "Z"])),
         "Z": int(both.at[i, "Z"]), "N": int(both.at[i, "N"]), "change_keV": round(float(change_kev[i]), 3)}
        for i in order]
    return {
        "compared": int(len(both)),
        "only_in_reference": int(len(reference) - len(joined)),
        "only_in_other": int(len(other) - len(joined)),
        "without_energy": int(len(joined) - len(both)),
        "Z_range": [int(both["Z"].min()), int(both["Z"].max())],
        "largest": largest,
        "rms_change_keV": round(math.sqrt(float((change_kev ** 2).mean())), 3),
        "mean_change_keV": round(float(change_kev.mean()), 3),
        "higher_by_more_than_keV": {str(t): int((change_kev > t).sum()) for t in THRESHOLDS_KEV},
        "lower_by_more_than_keV": {str(t): int((change_kev < -t).sum()) for t in THRESHOLDS_KEV},
        "shape_changed": int(shape_changed.sum()) if shape_changed is not None else 0,
        "shape_columns": shapes,
        "shape_tolerance": shape_tolerance,
    }


def markdown(figures):
    thresholds = " / ".join(f"{t:g}" for t in THRESHOLDS_KEV)
    higher = " / ".join(str(v) for v in figures["higher_by_more_than_keV"].values())
    lower = " / ".join(str(v) for v in figures["lower_by_more_than_keV"].values())
    largest = "; ".join(f"{x['nucleus']} {x['change_keV']:+.1f} keV" for x in figures["largest"])
    rows = [
        ("nuclei compared", f"{figures['compared']} (Z {figures['Z_range'][0]} to {figures['Z_range'][1]})"),
        ("left out (only in one run, or no energy)",
         f"{figures['only_in_reference']} / {figures['only_in_other']} / {figures['without_energy']}"),
        ("largest changes of Eth", largest),
        ("rms change of Eth", f"{figures['rms_change_keV']:g} keV"),
        (f"Eth higher by more than {thresholds} keV", higher),
        (f"Eth lower by more than {thresholds} keV", lower),
        (f"shape changed ({', '.join(figures['shape_columns'])} by more than {figures['shape_tolerance']:g})",
         str(figures["shape_changed"])),
    ]
    lines = ["| | |", "|---|---|"] + [f"| {k} | {v} |" for k, v in rows]
    return "\n".join(lines) + "\n"


def main(argv):
    parser = ArgumentParser(prog="compare_runs.py", description="Two runs' EMASS.DAT compared nucleus by nucleus.")
    parser.add_argument("reference", help="EMASS.DAT of the reference run")
    parser.add_argument("other", help="EMASS.DAT of the run compared with it")
    parser.add_argument("--json", action="store_true", help="print the figures as JSON")
    parser.add_argument("--top", type=whole(0), default=4, help="how many of the largest changes to list (4)")
    parser.add_argument("--shape-tolerance", type=number(0), default=0.01,
                        help="a shape coordinate that moved by more than this counts as a changed shape")
    args = parser.parse_args(argv)
    reference = et.read_emass(args.reference)
    other = et.read_emass(args.other)
    try:
        figures = compare(reference, other, args.top, args.shape_tolerance)
    except et.EmassTableError as error:
        raise et.EmassTableError(f"{args.reference} against {args.other}: {error}") from None
    sys.stdout.write(json.dumps(figures, indent=1) + "\n" if args.json else markdown(figures))
    return 0


if __name__ == "__main__":
    sys.exit(run("compare_runs.py", main, sys.argv[1:]))
