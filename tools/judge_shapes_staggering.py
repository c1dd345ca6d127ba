#!/usr/bin/python3
"""The odd-even staggering and the shapes of result tables, against
experiment and a peer's deformations.

    tools/judge_shapes_staggering.py [--peer FRDM2012.csv] NAME=EMASS.DAT[,EMASS.DAT...] ...

For each named table (several EMASS.DAT of one set joined, each nucleus in
one of them):

- the three-point odd-even staggering of the masses,
  D3n(Z, N) = (-1)^N [M(Z, N-1) - 2 M(Z, N) + M(Z, N+1)] / 2 and the same
  in Z at fixed N, for the theory (Mth) and for experiment (Mexp of the
  rows, the run's table); the rms of theory - experiment over the nuclei
  whose two neighbours have both (MeV);
- beta2 of 112-120Sn, 42Si and 44S;
- with --peer (a CSV with Z, N, beta2 columns, as FRDM2012 in the shared
  peers folder): the mean and rms of beta2 - beta2(peer) over the rare
  earths (60 <= Z <= 72, 150 <= A <= 190) and the actinides (88 <= Z <= 100,
  222 <= A <= 256) that the table and the peer both have, and the number
  of them whose sign of beta2 differs where the peer's |beta2| >= 0.1.
"""
import argparse
import csv
import math


def read_emass(paths):
    rows = {}
    for path in paths:
        with open(path) as f:
            lines = f.read().splitlines()
        ndim = None
        for line in lines:
            w = line.split()
            # A row: A and Z as integers, then NDIM shape columns and five energies.
            if ndim is None and len(w) in (8, 9, 10, 11) and w[0].isdigit() and w[1].isdigit():
                ndim = len(w) - 7
            if ndim is not None and len(w) == 7 + ndim and w[0].isdigit():
                A, Z = int(w[0]), int(w[1])
                beta2 = float(w[2])
                Eexp, Mexp, Mth = float(w[3 + ndim]), float(w[5 + ndim]), float(w[6 + ndim])
                # Eexp and Mexp both 0: the nucleus has no experimental mass.
                has_exp = not (Eexp == 0.0 and Mexp == 0.0)
                rows[(Z, A - Z)] = (beta2, Mth, Mexp if has_exp else None)
    return rows


def rms(values):
    return math.sqrt(sum(v * v for v in values) / len(values)) if values else float("nan")


def staggering(rows):
    diffs = {"neutrons": [], "protons": []}
    for (Z, N), (_, Mth, Mexp) in rows.items():
        for kind, before, after, sign in (("neutrons", (Z, N - 1), (Z, N + 1), (-1) ** N),
                                          ("protons", (Z - 1, N), (Z + 1, N), (-1) ** Z)):
            if before in rows and after in rows and Mexp is not None:
                b, a = rows[before], rows[after]
                if b[2] is None or a[2] is None:
                    continue
                th = sign * (b[1] - 2 * Mth + a[1]) / 2
                ex = sign * (b[2] - 2 * Mexp + a[2]) / 2
                diffs[kind].append(th - ex)
    return diffs


def read_peer(path):
    peer = {}
    with open(path) as f:
        for r in csv.DictReader(f):
            peer[(int(r["Z"]), int(r["N"]))] = float(r["beta2"])
    return peer


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--peer")
    ap.add_argument("tables", nargs="+", metavar="NAME=EMASS.DAT[,...]")
    a = ap.parse_args()
    peer = read_peer(a.peer) if a.peer else None
    for named in a.tables:
        name, files = named.split("=", 1)
        rows = read_emass(files.split(","))
        d = staggering(rows)
        print(f"== {name}: {len(rows)} nuclei")
        for kind in ("neutrons", "protons"):
            print(f"odd-even staggering D3, {kind}: rms th - exp {rms(d[kind]):.4f} MeV ({len(d[kind])} nuclei)")
        both = d["neutrons"] + d["protons"]
        print(f"odd-even staggering D3, both: rms th - exp {rms(both):.4f} MeV ({len(both)})")
        named = [(50, 62), (50, 64), (50, 66), (50, 67), (50, 68), (50, 70), (14, 28), (16, 28)]
        print("beta2: " + "  ".join(f"{Z + N}({Z}) {rows[(Z, N)][0]:+.3f}" for Z, N in named if (Z, N) in rows))
        if peer:
            for region, zlo, zhi, alo, ahi in (("rare earths", 60, 72, 150, 190), ("actinides", 88, 100, 222, 256)):
                dev, flips = [], 0
                for (Z, N), r in rows.items():
                    if zlo <= Z <= zhi and alo <= Z + N <= ahi and (Z, N) in peer:
                        dev.append(r[0] - peer[(Z, N)])
                        if abs(peer[(Z, N)]) >= 0.1 and r[0] * peer[(Z, N)] < 0:
                            flips += 1
                mean = sum(dev) / len(dev) if dev else float("nan")
                print(f"beta2 - peer, {region}: mean {mean:+.4f} rms {rms(dev):.4f} ({len(dev)} nuclei; "
                      f"{flips} of the other sign where |peer| >= 0.1)")


if __name__ == "__main__":
    main()
