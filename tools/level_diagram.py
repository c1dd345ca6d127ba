#!/usr/bin/python3
"""Single-particle level diagram of one nucleus and one kind of nucleon.

Runs `emass levels` over a range of beta2 (by default -0.3 to 0.4) and draws
the levels against beta2 as a PNG: the k-th level of each (Omega, parity)
block is one line, solid for positive parity and dashed for negative parity,
labelled with 2 Omega at the right edge; the dotted black line is the last
filled level (the Fermi level of the sharp occupation).

    level_diagram.py --A 208 --Z 82 --kind neutron [--set KR] [--points 29]
                     [--beta2-min -0.3] [--beta2-max 0.4] [--beta4 X] [--beta6 X]
                     [--emin MeV] [--emax MeV] [--emass PATH] [--output FILE.png]
"""
import argparse
import os
import shutil
import subprocess
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


class LevelsError(Exception):
    pass


def find_emass(explicit):
    """The emass executable: --emass, $EMASS_EXECUTABLE, PATH, or build/emass."""
    if explicit:
        return explicit
    env = os.environ.get("EMASS_EXECUTABLE")
    if env:
        return env
    on_path = shutil.which("emass")
    if on_path:
        return on_path
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build", "emass")


def parse_levels(text):
    """(levels, shell correction) from `emass levels` output; levels are
    (index, energy, two_omega, parity) tuples in ascending order."""
    levels = []
    shell = None
    for number, line in enumerate(text.splitlines(), 1):
        stripped = line.strip()
        if not stripped:
            continue
        if stripped.startswith("#"):
            if stripped.startswith("# shell correction"):
                shell = float(stripped.split()[3])
            continue
        fields = stripped.split()
        if len(fields) != 4:
            raise LevelsError(f"line {number}: expected four columns, found {stripped[:60]!r}")
        try:
            levels.append((int(fields[0]), float(fields[1]), int(fields[2]), int(fields[3])))
        except ValueError:
            raise LevelsError(f"line {number}: not a level line: {stripped[:60]!r}")
    if not levels or shell is None:
        raise LevelsError("no levels or no shell correction in the output of emass levels")
    return levels, shell


def run_levels(emass, args, beta2):
    command = [emass, "levels", "--A", str(args.A), "--Z", str(args.Z), "--kind", args.kind,
               "--set", args.set, "--beta2", repr(beta2), "--beta4", repr(args.beta4),
               "--beta6", repr(args.beta6)]
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        raise LevelsError(f"{' '.join(command)} failed ({result.returncode}): {result.stderr.strip()}")
    return parse_levels(result.stdout)


def beta2_points(lo, hi, count):
    if count < 2:
        return [lo]
    return [round(lo + (hi - lo) * i / (count - 1), 6) for i in range(count)]


def main(argv=None):
    parser = argparse.ArgumentParser(description="Draw a single-particle level diagram with emass levels.")
    parser.add_argument("--A", type=int, required=True)
    parser.add_argument("--Z", type=int, required=True)
    parser.add_argument("--kind", choices=("neutron", "proton"), required=True)
    parser.add_argument("--set", choices=("KR", "KR*"), default="KR")
    parser.add_argument("--beta2-min", type=float, default=-0.3)
    parser.add_argument("--beta2-max", type=float, default=0.4)
    parser.add_argument("--points", type=int, default=29, help="number of beta2 values (default 29)")
    parser.add_argument("--beta4", type=float, default=0.0)
    parser.add_argument("--beta6", type=float, default=0.0)
    parser.add_argument("--emin", type=float, help="lower energy bound (default: Fermi level - 12 MeV)")
    parser.add_argument("--emax", type=float, help="upper energy bound (default: Fermi level + 8 MeV)")
    parser.add_argument("--emass", help="the emass executable")
    parser.add_argument("--output", help="PNG file (default levels_A_Z_kind.png)")
    args = parser.parse_args(argv)
    if args.points < 1:
        parser.error("--points must be at least 1")
    if args.beta2_max < args.beta2_min:
        parser.error("--beta2-max must not be below --beta2-min")

    emass = find_emass(args.emass)
    output = args.output or f"levels_{args.A}_{args.Z}_{args.kind}.png"
    particles = args.Z if args.kind == "proton" else args.A - args.Z
    filled = (particles + 1) // 2  # levels holding the particles, two per level

    betas = beta2_points(args.beta2_min, args.beta2_max, args.points)
    # series[(two_omega, parity, k)] = list of (beta2, energy)
    series = {}
    fermi = []
    shells = []
    try:
        for beta2 in betas:
            levels, shell = run_levels(emass, args, beta2)
            shells.append(shell)
            rank = {}
            for _, energy, two_omega, parity in levels:
                block = (two_omega, parity)
                k = rank.get(block, 0)
                rank[block] = k + 1
                series.setdefault((two_omega, parity, k), []).append((beta2, energy))
            fermi.append(levels[filled - 1][1])
    except (LevelsError, OSError) as error:
        print(f"level_diagram: {error}", file=sys.stderr)
        return 1

    centre = fermi[min(range(len(betas)), key=lambda i: abs(betas[i]))]
    emin = args.emin if args.emin is not None else centre - 12.0
    emax = args.emax if args.emax is not None else centre + 8.0

    figure, axes = plt.subplots(figsize=(7.0, 9.0))
    colours = plt.get_cmap("tab10")
    for (two_omega, parity, _), points in sorted(series.items()):
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        if max(ys) < emin or min(ys) > emax:
            continue
        style = "--" if parity < 0 else "-"
        colour = colours(((two_omega - 1) // 2) % 10)
        axes.plot(xs, ys, style, color=colour, linewidth=0.9)
        if emin <= ys[-1] <= emax:
            sign = {1: "+", -1: "-"}.get(parity, "")
            axes.annotate(f"{two_omega}/2{sign}", (xs[-1], ys[-1]), xytext=(2, 0),
                          textcoords="offset points", fontsize=6, va="center", color=colour)
    axes.plot(betas, fermi, ":", color="black", linewidth=1.4, label="last filled level")
    axes.set_xlim(betas[0], betas[-1] + 0.06 * max(betas[-1] - betas[0], 0.1))
    axes.set_ylim(emin, emax)
    axes.set_xlabel(r"$\beta_2$")
    axes.set_ylabel("single-particle energy (MeV)")
    name = "neutrons" if args.kind == "neutron" else "protons"
    axes.set_title(f"A = {args.A}, Z = {args.Z}: {name}, set {args.set}")
    axes.axvline(0.0, color="grey", linewidth=0.5)
    axes.legend(loc="lower left", fontsize=8)
    figure.tight_layout()
    figure.savefig(output, dpi=120)
    plt.close(figure)
    print(f"level_diagram: wrote {output} ({len(betas)} shapes, shell corrections "
          f"{min(shells):.3f} .. {max(shells):.3f} MeV)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
