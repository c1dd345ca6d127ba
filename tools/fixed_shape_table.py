#!/usr/bin/python3
"""The result table another set of macroscopic parameters gives at the shapes
and shell (and pairing) corrections of a run, without running it again.

    tools/fixed_shape_table.py --set FILE.kr --run DIR [--run DIR ...] --out FILE

Each DIR holds a run's EMASS.DAT and its details file (details.txt, written
by emass run --details). For every nucleus the energy is formed again from
the parts of the details row with the nine macroscopic parameters of FILE
(a parameter file of the set USER, as emass fit writes it), by the same
arithmetic as emass (docs/model.md): the macroscopic energy, the stiffness
factors of the row's shape, c1 S + |I| M. The Woods-Saxon parameters, ZCOUL
and IMIRR of FILE must be those of the runs. Writes FILE in the form of
EMASS.DAT (the header of the first run's EMASS.DAT with the new nine values,
then one row per nucleus with its shape, Esh, Eexp, the new Eth, Mexp and the
new Mth), readable by emass stats, derive and correct.

This is the first step of a self-consistent fit, not its end: a run with the
set would find its own minima (lower energies, other shapes where the new
stiffness moves them). Check first that FILE = the runs' own set gives the
runs' Eth back (--check).
"""
import argparse
import math
import sys

# Single-precision constants of the energy, widened to double as emass does.
ONE_THIRD = 0.33333298563957214  # 0.333333f
TWO_THIRDS = 0.6666669845581055  # 0.666667f
MASS_N = 0.008665000088512897    # 0.008665f (u)
MASS_NH = 0.0008399999933317304  # 0.00084f (u)
AMU = 931.4943237304688          # 931.4943f (MeV)
MACRO = ["av", "as", "ac", "csym", "kappa", "apair", "g1", "g2", "c1"]
SECOND = ["V0", "R0", "A0", "Xlam0", "ZCOUL", "IMIRR"]


def read_set(path):
    with open(path) as f:
        lines = [l.split() for l in f if l.strip()]
    p = dict(zip(MACRO, map(float, lines[0][:9])))
    p.update(zip(SECOND, map(float, lines[1][:6])))
    return p


def read_details(path):
    head, rows, names = {}, [], None
    with open(path) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == "#":
                if len(w) == 3:
                    head[w[1]] = w[2]
                continue
            if names is None:
                names = w
                continue
            rows.append(dict(zip(names, map(float, w))))
    return head, rows


def energy(p, d):
    A, Z = d["A"], d["Z"]
    N = A - Z
    I = (N - Z) / A
    absI = abs(I)
    A13, A23, Z23 = A ** ONE_THIRD, A ** TWO_THIRDS, Z ** TWO_THIRDS
    Cs = p["csym"] * (1.0 + (2.0 - absI) / (2.0 + absI * A) - p["kappa"] / A13)
    oddZ, oddN = int(Z) % 2 != 0, int(A - Z) % 2 != 0
    if not oddZ and not oddN:
        delta = 2.0 - absI
    elif oddZ and oddN:
        delta = absI
    elif oddZ:
        delta = 1.0 - absI if N > Z else 1.0
    else:
        delta = 1.0 - absI if Z > N else 1.0
    ELD = (p["av"] * A + p["as"] * A23 + p["apair"] * delta / A13 + Cs * (I * I) * A +
           p["ac"] * Z * (Z - p["ZCOUL"]) / A13 * (1.0 - 1.0 / Z23))
    Esh = p["c1"] * d["S"] + absI * d["M"]
    g1, g2 = p["g1"], p["g2"]
    f2 = 1.0 + (g1 * A13 + g2 / A13) * (d["beta2"] * d["beta2"])
    f3 = 1.0 + (1.5 * g1 * A13 + 2.25 * g2 / A13) * (d["beta3"] * d["beta3"])
    f4 = 1.0 + (2.0 * g1 * A13 + 4.0 * g2 / A13) * (d["beta4"] * d["beta4"])
    f6 = 1.0 + (3.0 * g1 * A13 + 9.0 * g2 / A13) * (d["beta6"] * d["beta6"])
    return Esh, Esh + ELD * f2 * f3 * f4 * f6


def mass_excess(E, A, Z):
    return (E - (MASS_NH * Z) * AMU) + (MASS_N * A) * AMU


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--set", required=True)
    ap.add_argument("--run", action="append", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--check", action="store_true", help="the largest |Eth formed - Eth of the run| and stop")
    a = ap.parse_args()
    p = read_set(a.set)
    out_rows, header, worst = [], None, 0.0
    for run in a.run:
        head, rows = read_details(f"{run}/details.txt")
        for k in SECOND:
            if abs(float(head[k]) - p[k]) > 1e-9 * max(1.0, abs(p[k])):
                sys.exit(f"fixed_shape_table: {k} of {a.set} is {p[k]}, the run {run} has {head[k]}")
        ndim = int(head["NDIM"])
        with open(f"{run}/EMASS.DAT") as f:
            lines = f.read().splitlines()
        first = next(i for i, l in enumerate(lines) if len(l.split()) == 7 + ndim and l.split()[0].isdigit())
        if header is None:
            header = lines[:first]
            header[3] = "".join(f"{p[k]:{w}.{d}f}" for k, w, d in
                                zip(MACRO, [10, 9, 9, 9, 9, 9, 9, 9, 9], [4, 4, 4, 4, 4, 4, 5, 5, 5]))
        table = {}
        for line in lines[first:]:
            w = line.split()
            if len(w) == 7 + ndim and w[0].isdigit():
                table[(int(w[0]), int(w[1]))] = w
        for d in rows:
            key = (int(d["A"]), int(d["Z"]))
            w = table.get(key)
            if w is None:
                continue
            Esh, E = energy(p, d)
            worst = max(worst, abs(E - d["Eth"]))
            shape = [float(x) for x in w[2:2 + ndim]]
            Eexp, Mexp = float(w[3 + ndim]), float(w[5 + ndim])
            Mth = mass_excess(E, key[0], key[1])
            out_rows.append((key, f"{key[0]:7d}{key[1]:6d}" +
                             "".join(f"{v:12.4f}" for v in shape + [Esh, Eexp, E, Mexp, Mth])))
    if a.check:
        print(f"largest |Eth formed - Eth of the runs|: {worst:.3g} MeV")
        return
    out_rows.sort(key=lambda r: (r[0][1], r[0][0]))
    with open(a.out, "w") as f:
        f.write("\n".join(header) + "\n")
        for _, r in out_rows:
            f.write(r + "\n")


if __name__ == "__main__":
    main()
