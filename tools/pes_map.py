#!/usr/bin/python3
"""Contour maps of the potential-energy surfaces in a PES.DAT file.

Each nucleus block of PES.DAT holds the total energy on a 37 x 17 grid of the
first two shape coordinates (x1 outer, x2 fastest). For every block (or the
one chosen with --nucleus) this writes a PNG map of E - Emin over (x1, x2),
marks the grid minimum and, when EMASS.DAT is given, the equilibrium shape
found by the minimisation.

    tools/pes_map.py PES.DAT [--emass EMASS.DAT] [--ndim N] [--nucleus A,Z]
                     [--out-dir DIR] [--levels K] [--emax MeV]

The axis names follow the run's NDIM: beta2 and beta4 for NDIM 2 and 3,
beta2 and beta3 for NDIM 4 (for NDIM 1 only beta2 changes the energy).
NDIM is taken from --ndim, else from the column header of EMASS.DAT, else 2.
"""

import os
import sys

from emass_files import (ArgumentParser, FormatError, Outputs, number, print_then_commit,  # noqa: E402
                         run, whole)
import emass_tables as et  # noqa: E402
from emass import _layout, read_pes  # noqa: E402 - the package's reader of PES.DAT

# The grid of a block, as the program writes it (emass._layout).
GRID_X1, GRID_X2 = _layout.PES_GRID

MAX_LEVELS = 200  # contour steps: more cannot be told apart on a map


def parse_pes(path):
    """Returns a list of blocks: (A, Z, rows) with rows [(x1, x2, E, Esh)],
    read by the package's reader of PES.DAT; a block cut short is refused
    (a map needs the whole grid)."""
    df = read_pes(path)
    for a, z, count in df.attrs["incomplete"]:
        raise FormatError(f"{path}: block of A={a}, Z={z} is incomplete: {count} of {GRID_X1 * GRID_X2} grid rows")
    blocks = []
    values = df.iloc[:, 3:7].to_numpy()
    keys = list(zip(df["A"], df["Z"]))
    for start in range(0, len(keys), GRID_X1 * GRID_X2):
        a, z = keys[start]
        blocks.append((int(a), int(z), [tuple(float(v) for v in r) for r in values[start:start + GRID_X1 * GRID_X2]]))
    return blocks


def parse_emass(path):
    """Returns (shape column names, {(A, Z): (x1, x2)}) from an EMASS.DAT
    file, read by its reader (emass_tables)."""
    df = et.read_emass(path)
    shape_names = [c for c in df.columns if c in et.SHAPE_COLUMNS]
    shapes = {}
    for r in df.itertuples(index=False):
        row = r._asdict()
        shapes[(int(row["A"]), int(row["Z"]))] = (row[shape_names[0]],
                                                  row[shape_names[1]] if len(shape_names) >= 2 else None)
    return shape_names, shapes


ELEMENTS = (
    "n H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn Ga Ge "
    "As Se Br Kr Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe Cs Ba La Ce Pr Nd Pm Sm "
    "Eu Gd Tb Dy Ho Er Tm Yb Lu Hf Ta W Re Os Ir Pt Au Hg Tl Pb Bi Po At Rn Fr Ra Ac Th Pa U "
    "Np Pu Am Cm Bk Cf Es Fm Md No Lr Rf Db Sg Bh Hs Mt Ds Rg Cn Nh Fl Mc Lv Ts Og").split()


def nucleus_name(a, z):
    """208Pb style, or Z = ..., A = ... beyond the known elements."""
    if 0 < z < len(ELEMENTS):
        return f"$^{{{a}}}${ELEMENTS[z]} (Z = {z}, A = {a})"
    return f"Z = {z}, A = {a}"


def coordinate(x):
    """x to two decimals, without a minus sign on a value that rounds to zero."""
    return f"{round(x, 2) + 0.0:.2f}"


def nice_step(raw):
    """The smallest of 1, 2, 2.5, 5 times a power of ten that is >= raw."""
    import math
    power = 10.0 ** math.floor(math.log10(raw))
    for m in (1.0, 2.0, 2.5, 5.0, 10.0):
        if m * power >= raw * (1 - 1e-9):
            return m * power
    return 10.0 * power


def axis_names(ndim, shape_names=None):
    """The names of the two grid coordinates, written as the level diagram
    writes them (Greek letters). x1 and x2 are the first two coefficients the
    run varies: the first two shape columns of its EMASS.DAT when it is
    given, else those of NDIM."""
    if shape_names is None:
        shape_names = {1: ["Beta2"], 2: ["Beta2", "Beta4"], 3: ["Beta2", "Beta4", "Beta6"],
                       4: ["Beta2", "Beta3", "Beta4", "Beta6"]}[ndim]
    names = [r"$\beta_%s$" % n[len("Beta"):] for n in shape_names]
    if len(names) == 1:
        return names[0], "x2 (no effect for NDIM 1)"
    return names[0], names[1]


def draw(block, ndim, equilibrium, save, levels, emax, shape_names=None):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import numpy as np

    a, z, rows = block
    data = np.array(rows)
    x1 = data[:, 0].reshape(GRID_X1, GRID_X2)
    x2 = data[:, 1].reshape(GRID_X1, GRID_X2)
    energy = data[:, 2].reshape(GRID_X1, GRID_X2)
    emin = energy.min()
    rel = energy - emin
    kmin = np.unravel_index(np.argmin(energy), energy.shape)

    name1, name2 = axis_names(ndim, shape_names)
    fig, ax = plt.subplots(figsize=(7.5, 4.8), dpi=110)
    top = min(float(rel.max()), emax)
    if top <= 0.0:
        top = 1.0
    # Contours at a round step (1 MeV with the defaults), at most `levels` of
    # them up to the top; energies above the top share the last colour.
    step = nice_step(top / levels)
    top = step * np.ceil(top / step - 1e-9)
    steps = np.arange(0.0, top + 0.5 * step, step)
    filled = ax.contourf(x1, x2, np.minimum(rel, top), levels=steps, cmap="viridis")
    lines = ax.contour(x1, x2, rel, levels=steps[1:], colors="k", linewidths=0.4, alpha=0.6)
    ax.clabel(lines, lines.levels[1::2], fmt="%g", fontsize=6)
    bar = fig.colorbar(filled, ax=ax)
    clipped = float(rel.max()) > top
    bar.set_label("E - Emin (MeV)" + (f", {top:g} and above in one colour" if clipped else ""))
    ax.plot(x1[kmin], x2[kmin], marker="x", color="red", markersize=9, mew=2,
            linestyle="none",
            label=f"grid minimum ({coordinate(x1[kmin])}, {coordinate(x2[kmin])})")
    if equilibrium is not None:
        e1, e2 = equilibrium
        if e2 is None:
            ax.axvline(e1, color="white", linestyle="--", label=f"equilibrium {name1} = {e1:.3f}")
        else:
            ax.plot(e1, e2, marker="o", markerfacecolor="none", markeredgecolor="white",
                    markersize=10, mew=2, linestyle="none",
                    label=f"equilibrium ({e1:.3f}, {e2:.3f})")
    ax.set_xlabel(name1)
    ax.set_ylabel(name2)
    ax.set_title(f"Potential-energy surface of {nucleus_name(a, z)}, Emin = {emin:.3f} MeV")
    ax.legend(loc="upper left", fontsize=7, framealpha=0.7)
    fig.tight_layout()
    save(fig)
    plt.close(fig)


def main(argv):
    parser = ArgumentParser(prog="pes_map.py", description="Contour maps of PES.DAT blocks")
    parser.add_argument("pes", help="the PES.DAT file")
    parser.add_argument("--emass", help="EMASS.DAT of the same run: marks the equilibrium shapes")
    parser.add_argument("--ndim", type=whole(1, 4), metavar="{1,2,3,4}",
                        help="NDIM of the run (names the axes)")
    parser.add_argument("--nucleus", help="draw only this nucleus, given as A,Z")
    parser.add_argument("--out-dir", default=".", help="folder for the PNG files")
    parser.add_argument("--levels", type=whole(2, MAX_LEVELS), default=20,
                        help=f"number of contour steps up to --emax, 2 to {MAX_LEVELS} (default 20)")
    parser.add_argument("--emax", type=number(above=0.0), default=20.0,
                        help="highest contour above the minimum, MeV, above 0 (default 20)")
    args = parser.parse_args(argv)

    want = None
    if args.nucleus is not None:
        try:
            want = tuple(whole(1, 1000)(v) for v in args.nucleus.split(","))
            if len(want) != 2:
                raise ValueError
        except Exception:  # noqa: BLE001 - argparse's ArgumentTypeError or ValueError
            parser.error(f"--nucleus takes A,Z (for example 208,82), not {args.nucleus!r}")
    blocks = parse_pes(args.pes)
    shape_names, shapes = (None, {})
    if args.emass:
        shape_names, shapes = parse_emass(args.emass)
    ndim = 2 if shape_names is None else len(shape_names)
    if args.ndim:
        ndim = args.ndim
        shape_names = None

    if want is not None:
        blocks = [b for b in blocks if (b[0], b[1]) == want]
        if not blocks:
            raise FormatError(f"{args.pes}: no block for A={want[0]}, Z={want[1]}")

    # By the policy of every emass output: never onto an input, never in
    # place of a special file, every map written before any takes its name.
    outputs = Outputs([p for p in (args.pes, args.emass) if p])
    names = []
    try:
        outputs.folder(args.out_dir, "--out-dir")
        for block in blocks:
            a, z, _ = block
            out = os.path.join(args.out_dir, f"pes_Z{z}_A{a}.png")
            draw(block, ndim, shapes.get((a, z)), lambda fig, out=out: outputs.stage(out, fig.savefig),
                 args.levels, args.emax, shape_names)
            names.append(out)
        print_then_commit(outputs, names)
    finally:
        outputs.discard()
    return 0


if __name__ == "__main__":
    sys.exit(run("pes_map", main, sys.argv[1:]))
