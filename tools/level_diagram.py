#!/usr/bin/python3
"""Single-particle level diagram of one nucleus and one kind of nucleon.

Runs `emass levels --labels` over a range of beta2 (by default -0.3 to 0.4,
with beta2 = 0 always among the points) and draws the levels against beta2 as
a PNG: the k-th level of each (Omega, parity) block is one line, solid for
positive parity and dashed for negative parity (solid for all when the shape
has no reflection symmetry and parity is mixed). Each line is labelled at
its deformed end (the end of the range farther from beta2 = 0) with the
asymptotic label Omega[N nz Lambda] of its level there, in a margin beyond
that end; each spherical orbital at beta2 = 0 is labelled with its n l j in
a margin beyond the other end, so that no label covers a curve, joined by a
faint line at its energy to beta2 = 0. Labels that would run over each other
are moved apart and joined to their level by a thin leader line. Colour is
Omega and line style parity (the legend below the axes). The dotted black
line is the Fermi level of the sharp occupation: the last filled level for
the nucleus's N (neutrons) or Z (protons), two nucleons per level.

    level_diagram.py --A 208 --Z 82 --kind neutron [--set KR] [--points 29]
                     [--beta2-min -0.3] [--beta2-max 0.4] [--beta4 X] [--beta6 X]
                     [--emin MeV] [--emax MeV] [--emass PATH] [--output FILE.png]
    level_diagram.py --input LEVELS.txt [LEVELS.txt ...] [--emin ...] [--output ...]

With --input the diagram is drawn from saved outputs of `emass levels`
(one shape each, all of one nucleus and kind; the beta2 of each is read from
its "# shape" line) instead of running the tool. Outputs without --labels
are drawn without labels. A file that is not such an output is refused with
a message naming the file and the line (status 2); a failing run of the tool
gives status 1.
"""
import os
import re
import shutil
import subprocess
import sys
from collections import namedtuple

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

Level = namedtuple("Level", "index energy two_omega parity label nlj")
Spectrum = namedtuple("Spectrum", "A Z N kind set beta2 levels shell labelled source")

PLAIN_COLUMNS = ["index", "energy", "2Omega", "parity"]
LABEL_COLUMNS = PLAIN_COLUMNS + ["N", "nz", "Lambda", "weight", "label", "nlj", "nljWeight"]
NUCLEUS = re.compile(r"^# nucleus A =\s*(\d+)\s+Z =\s*(\d+)\s+N =\s*(\d+)\s+kind (neutron|proton)\s+set (\S+)\s*$")
SHAPE = re.compile(r"^# shape beta2 =\s*(\S+)")
ASYMPTOTIC = re.compile(r"^(\d+)/2\[(\d)(\d)(\d)\]$|^(\d+)/2\[(\d+),(\d+),(\d+)\]$")
SPHERICAL = re.compile(r"^(\d+)([a-z]|\(\d+\))(\d+)/2$|^-$")


class LevelsError(Exception):
    """A run of `emass levels` failed."""


from emass_files import (ArgumentParser, FormatError, Outputs, UsageError, finite, number, print_then_commit,  # noqa: E402
                         read_text, run, whole)

MAX_POINTS = 1000  # values of beta2: one run of emass levels each
FORMATS = ("png", "svg", "pdf")


def find_emass(explicit):
    """The emass executable: --emass, $EMASS_EXECUTABLE, PATH, bin/emass of
    the installation this script is in (PREFIX/share/emass/tools), or
    build/emass of its source tree."""
    if explicit:
        return explicit
    env = os.environ.get("EMASS_EXECUTABLE")
    if env:
        return env
    on_path = shutil.which("emass")
    if on_path:
        return on_path
    here = os.path.dirname(os.path.abspath(__file__))
    installed = os.path.join(here, "..", "..", "..", "bin", "emass")
    if os.access(installed, os.X_OK):
        return installed
    return os.path.join(here, "..", "build", "emass")


def parse_levels(text, source="emass levels"):
    """The Spectrum of one output of `emass levels` (with or without
    --labels); raises FormatError naming `source` and the line."""
    def fail(number, message):
        raise FormatError(f"{source}, line {number}: {message}")

    nucleus = beta2 = columns = shell = None
    levels = []
    for number, line in enumerate(text.splitlines(), 1):
        stripped = line.strip()
        if not stripped:
            continue
        if stripped.startswith("#"):
            if stripped.startswith("# nucleus"):
                match = NUCLEUS.match(stripped)
                if not match:
                    fail(number, f"unreadable nucleus line {stripped[:70]!r}")
                nucleus = match.groups()
            elif stripped.startswith("# shape"):
                match = SHAPE.match(stripped)
                if not match:
                    fail(number, f"unreadable shape line {stripped[:70]!r}")
                beta2 = finite(match.group(1), f"{source}, line {number}")
            elif stripped.startswith("# index"):
                columns = stripped[1:].split()
                if columns not in (PLAIN_COLUMNS, LABEL_COLUMNS):
                    fail(number, f"unknown columns {' '.join(columns)!r}")
            elif stripped.startswith("# shell correction"):
                parts = stripped.split()
                if len(parts) < 4:
                    fail(number, f"unreadable shell correction {stripped[:60]!r}")
                shell = finite(parts[3], f"{source}, line {number}")
            continue
        if nucleus is None or beta2 is None or columns is None:
            fail(number, "a level before the '# nucleus', '# shape' and '# index' header lines")
        if shell is not None:
            fail(number, "a level after the shell correction")
        fields = stripped.split()
        if len(fields) != len(columns):
            fail(number, f"expected {len(columns)} columns, found {len(fields)}: {stripped[:70]!r}")
        try:
            index, two_omega, parity = int(fields[0]), int(fields[2]), int(fields[3])
        except ValueError:
            fail(number, f"not a level line: {stripped[:70]!r}")
        energy = finite(fields[1], f"{source}, line {number}")
        if index != len(levels) + 1:
            fail(number, f"level index {index} where {len(levels) + 1} was expected")
        if two_omega < 1 or two_omega % 2 != 1 or parity not in (-1, 0, 1):
            fail(number, f"2 Omega {two_omega} or parity {parity} out of range")
        if levels and energy < levels[-1].energy:
            fail(number, f"energy {energy} below that of the level before")
        label = nlj = None
        if columns == LABEL_COLUMNS:
            label, nlj = fields[8], fields[9]
            match = ASYMPTOTIC.match(label)
            if not match or int(match.group(1) or match.group(5)) != two_omega:
                fail(number, f"label {label!r} is not Omega[N nz Lambda] of 2 Omega = {two_omega}")
            if not SPHERICAL.match(nlj):
                fail(number, f"spherical label {nlj!r} is not n l j")
        levels.append(Level(index, energy, two_omega, parity, label, nlj))
    if nucleus is None or beta2 is None or columns is None:
        raise FormatError(f"{source}: not an output of emass levels (no '# nucleus', '# shape' or '# index' line)")
    if not levels:
        raise FormatError(f"{source}: no levels")
    if shell is None:
        raise FormatError(f"{source}: no shell correction line (output cut short?)")
    A, Z, N = (int(v) for v in nucleus[:3])
    return Spectrum(A, Z, N, nucleus[3], nucleus[4], beta2, levels, shell, columns == LABEL_COLUMNS, source)


def run_levels(emass, args, beta2):
    command = [emass, "levels", "--A", str(args.A), "--Z", str(args.Z), "--kind", args.kind,
               "--set", args.set, "--beta2", repr(beta2), "--beta4", repr(args.beta4),
               "--beta6", repr(args.beta6), "--labels"]
    try:
        result = subprocess.run(command, capture_output=True, text=True)
    except OSError as error:
        raise LevelsError(f"{' '.join(command)} could not start: {error}")
    if result.returncode != 0:
        raise LevelsError(f"{' '.join(command)} failed ({result.returncode}): {result.stderr.strip()}")
    return parse_levels(result.stdout, f"emass levels --beta2 {beta2!r}")


def read_inputs(paths):
    """The Spectra of saved outputs, in ascending beta2; all of one nucleus
    and kind."""
    spectra = []
    for path in paths:
        spectra.append(parse_levels(read_text(path, "an output of emass levels"), path))
    first = spectra[0]
    for s in spectra[1:]:
        if (s.A, s.Z, s.kind, s.set) != (first.A, first.Z, first.kind, first.set):
            raise FormatError(f"{s.source}: A = {s.A}, Z = {s.Z}, {s.kind}, set {s.set}, but {first.source} "
                              f"has A = {first.A}, Z = {first.Z}, {first.kind}, set {first.set}")
    spectra.sort(key=lambda s: s.beta2)
    for a, b in zip(spectra, spectra[1:]):
        if a.beta2 == b.beta2:
            raise FormatError(f"{b.source}: the same beta2 = {b.beta2} as {a.source}")
    return spectra


def beta2_points(lo, hi, count):
    """count values from lo to hi, and 0 among them when it lies inside."""
    if count < 2:
        points = [lo]
    else:
        points = [round(lo + (hi - lo) * i / (count - 1), 6) for i in range(count)]
    if lo <= 0.0 <= hi and 0.0 not in points:
        points = sorted(points + [0.0])
    return points


def spread(wanted, gap, lo, hi):
    """Positions near `wanted` (ascending) at least `gap` apart within
    [lo, hi]: overlapping labels form groups centred on their mean wish."""
    groups = []  # [first index, count, centre]
    for i, y in enumerate(wanted):
        groups.append([i, 1, y])
        while len(groups) > 1:
            a, b = groups[-2], groups[-1]
            top_of_a = a[2] + (a[1] - 1) * gap / 2
            bottom_of_b = b[2] - (b[1] - 1) * gap / 2
            if bottom_of_b - top_of_a >= gap:
                break
            count = a[1] + b[1]
            centre = sum(wanted[a[0]:a[0] + count]) / count
            groups[-2:] = [[a[0], count, centre]]
    out = []
    for first, count, centre in groups:
        out.extend(centre + (k - (count - 1) / 2) * gap for k in range(count))
    # Pushed past an edge: shift in from it, keeping the gaps.
    if out and out[-1] > hi:
        out[-1] = hi
        for k in range(len(out) - 2, -1, -1):
            out[k] = min(out[k], out[k + 1] - gap)
    if out and out[0] < lo:
        out[0] = lo
        for k in range(1, len(out)):
            out[k] = max(out[k], out[k - 1] + gap)
    return out


def place_labels(axes, items, x_level, x_text, gap, emin, emax, align, x_join=None, **text):
    """Writes the (energy, text, colour) items at x_text, moved apart, each
    joined by a leader line to its level at (x_level, energy). With x_join,
    the leader reaches the level's energy at x_join and runs on level with
    it to x_level, faint and behind the curves. Returns the texts."""
    items = sorted(i for i in items if emin <= i[0] <= emax)
    positions = spread([i[0] for i in items], gap, emin + gap / 2, emax - gap / 2)
    texts = []
    for (energy, label, colour), y in zip(items, positions):
        if x_join is None:
            axes.plot([x_level, x_text], [energy, y], "-", color=colour, linewidth=0.4, alpha=0.8)
        else:
            axes.plot([x_text, x_join], [y, energy], "-", color=colour, linewidth=0.4, alpha=0.8)
            axes.plot([x_join, x_level], [energy, energy], ":", color=colour, linewidth=0.5, alpha=0.6, zorder=0.5)
        texts.append(axes.annotate(label, (x_text, y), xytext=(2 if align == "left" else -2, 0),
                                   textcoords="offset points", ha=align, va="center", color=colour, **text))
    return texts


def diagram(spectra, args):
    """The figure of the levels of `spectra` (ascending beta2). Returns the
    figure, its axes, and the texts of the deformed and of the spherical
    labels."""
    first = spectra[0]
    particles = first.Z if first.kind == "proton" else first.N
    filled = (particles + 1) // 2  # levels holding the particles, two per level
    betas = [s.beta2 for s in spectra]
    for s in spectra:
        if len(s.levels) < filled:
            raise FormatError(f"{s.source}: {len(s.levels)} levels, fewer than the {filled} that {particles} "
                              f"{first.kind}s fill")

    # series[(two_omega, parity, k)] = [(beta2, Level)]: the k-th level of a
    # block at each beta2.
    series = {}
    for s in spectra:
        rank = {}
        for level in s.levels:
            block = (level.two_omega, level.parity)
            k = rank.get(block, 0)
            rank[block] = k + 1
            series.setdefault((level.two_omega, level.parity, k), []).append((s.beta2, level))
    fermi = [s.levels[filled - 1].energy for s in spectra]

    centre = fermi[min(range(len(betas)), key=lambda i: abs(betas[i]))]
    emin = args.emin if args.emin is not None else centre - 12.0
    emax = args.emax if args.emax is not None else centre + 8.0
    if not emin < emax:
        raise UsageError(f"the energy window {emin:g} .. {emax:g} MeV (--emin, --emax) is empty")

    spherical_items = {}
    for s in spectra:
        if s.beta2 == 0.0:
            for level in s.levels:
                if level.nlj and level.nlj != "-":
                    spherical_items.setdefault(level.nlj, []).append(level.energy)

    lo, hi = betas[0], betas[-1]
    width = max(hi - lo, 0.1)
    deformed_right = abs(hi) >= abs(lo)
    # The deformed labels stand in a margin beyond the more deformed end, the
    # spherical ones in a margin beyond the other end, outside the curves:
    # a leader line joins each to its level's energy at that end and a faint
    # line runs on at that energy to beta2 = 0.
    margin = 0.22 * width
    spherical_margin = 0.17 * width if spherical_items else 0.0
    figure, axes = plt.subplots(figsize=(8.0, 10.0))
    if deformed_right:
        axes.set_xlim(lo - spherical_margin, hi + margin)
    else:
        axes.set_xlim(lo - margin, hi + spherical_margin)
    axes.set_ylim(emin, emax)
    axes.set_xticks([t for t in axes.get_xticks() if lo - 1e-9 <= t <= hi + 1e-9])
    # The height of a label line in MeV, from the size of the axes.
    height_points = axes.get_window_extent().height * 72.0 / figure.dpi
    fontsize = 6.0
    gap = 1.25 * fontsize * (emax - emin) / height_points

    colours = plt.get_cmap("tab10")
    deformed_items = []
    for (two_omega, parity, _), points in sorted(series.items()):
        xs = [p[0] for p in points]
        ys = [p[1].energy for p in points]
        if max(ys) < emin or min(ys) > emax:
            continue
        colour = colours(((two_omega - 1) // 2) % 10)
        axes.plot(xs, ys, "--" if parity < 0 else "-", color=colour, linewidth=0.9)
        end = points[-1] if deformed_right else points[0]
        if end[0] == (hi if deformed_right else lo):
            sign = {1: "+", -1: "-"}.get(parity, "")
            deformed_items.append((end[1].energy, end[1].label or f"{two_omega}/2{sign}", colour))

    axes.plot(betas, fermi, ":", color="black", linewidth=1.4,
              label=f"Fermi level (last filled level, {'Z' if first.kind == 'proton' else 'N'} = {particles})")
    end_x = hi if deformed_right else lo
    deformed = place_labels(axes, deformed_items, end_x, end_x + (0.05 if deformed_right else -0.05) * width,
                            gap, emin, emax, "left" if deformed_right else "right", fontsize=fontsize)
    spherical = []
    if spherical_items:
        items = [(sum(e) / len(e), nlj, "black") for nlj, e in spherical_items.items()]
        other_end = lo if deformed_right else hi
        step = (-1.0 if deformed_right else 1.0) * spherical_margin
        spherical = place_labels(axes, items, 0.0, other_end + 0.35 * step, gap, emin, emax,
                                 "right" if deformed_right else "left", x_join=other_end + 0.1 * step,
                                 fontsize=fontsize + 0.5)
    axes.set_xlabel(r"$\beta_2$")
    axes.set_ylabel("single-particle energy (MeV)")
    name = "neutrons" if first.kind == "neutron" else "protons"
    axes.set_title(f"A = {first.A}, Z = {first.Z}: {name}, set {first.set}")
    axes.axvline(0.0, color="grey", linewidth=0.5)
    # What colour and line style mean: Omega by colour, parity by style;
    # below the axes, where it covers no curve.
    from matplotlib.lines import Line2D
    omegas = sorted({two_omega for (two_omega, _, _), points in series.items()
                     if any(emin <= p[1].energy <= emax for p in points)})
    parities = {parity for (_, parity, _) in series}
    handles = [Line2D([], [], color=colours(((w - 1) // 2) % 10), linewidth=1.2, label=f"Ω = {w}/2") for w in omegas]
    if parities & {1, -1}:
        handles += [Line2D([], [], color="grey", linestyle="-", label="parity +"),
                    Line2D([], [], color="grey", linestyle="--", label="parity −")]
    handles += axes.get_legend_handles_labels()[0]
    axes.legend(handles=handles, loc="upper center", bbox_to_anchor=(0.5, -0.06), fontsize=7, ncol=4,
                framealpha=0.9)
    figure.tight_layout()
    return figure, axes, deformed, spherical


def draw(spectra, args, output):
    figure, axes, deformed, spherical = diagram(spectra, args)
    # By the policy of every emass output: never onto an input, never in
    # place of a special file, written beside and renamed.
    outputs = Outputs(args.input or [])
    try:
        outputs.folder(os.path.dirname(output) or ".", "--output")
        outputs.stage(output, lambda path: figure.savefig(path, dpi=120, bbox_inches="tight"))
        betas = [s.beta2 for s in spectra]
        end_x = betas[-1] if abs(betas[-1]) >= abs(betas[0]) else betas[0]
        shells = [s.shell for s in spectra]
        print_then_commit(outputs, [
            f"level_diagram: wrote {output} ({len(betas)} shapes, shell corrections "
            f"{min(shells):.3f} .. {max(shells):.3f} MeV; {len(deformed)} lines labelled at beta2 = {end_x:g}, "
            f"{len(spherical)} spherical orbitals)"])
    finally:
        outputs.discard()
        plt.close(figure)


def main(argv=None):
    parser = ArgumentParser(prog="level_diagram.py",
                            description="Draw a single-particle level diagram with emass levels.")
    parser.add_argument("--A", type=whole(1))
    parser.add_argument("--Z", type=whole(0))
    parser.add_argument("--kind", choices=("neutron", "proton"))
    parser.add_argument("--set", choices=("KR", "KR*"), default="KR")
    parser.add_argument("--beta2-min", type=number(), default=-0.3)
    parser.add_argument("--beta2-max", type=number(), default=0.4)
    parser.add_argument("--points", type=whole(1, MAX_POINTS), default=29,
                        help=f"number of beta2 values, 1 to {MAX_POINTS} (default 29; 0 is added)")
    parser.add_argument("--beta4", type=number(), default=0.0)
    parser.add_argument("--beta6", type=number(), default=0.0)
    parser.add_argument("--emin", type=number(), help="lower energy bound (default: Fermi level - 12 MeV)")
    parser.add_argument("--emax", type=number(), help="upper energy bound (default: Fermi level + 8 MeV)")
    parser.add_argument("--emass", help="the emass executable")
    parser.add_argument("--input", nargs="+", metavar="LEVELS",
                        help="saved outputs of emass levels (one shape each) instead of running it")
    parser.add_argument("--output", help="the picture: a .png, .svg or .pdf file (default levels_A_Z_kind.png)")
    args = parser.parse_args(argv)
    if args.output is not None and os.path.splitext(args.output)[1][1:].lower() not in FORMATS:
        parser.error(f"--output takes a .png, .svg or .pdf file, not {args.output!r}")
    if args.input is None and (args.A is None or args.Z is None or args.kind is None):
        parser.error("--A, --Z and --kind are required without --input")
    if args.beta2_max < args.beta2_min:
        parser.error("--beta2-max must not be below --beta2-min")
    if args.emin is not None and args.emax is not None and not args.emin < args.emax:
        parser.error("--emin must be below --emax")

    try:
        if args.input is not None:
            spectra = read_inputs(args.input)
        else:
            emass = find_emass(args.emass)
            spectra = [run_levels(emass, args, b) for b in beta2_points(args.beta2_min, args.beta2_max, args.points)]
        first = spectra[0]
        output = args.output or f"levels_{first.A}_{first.Z}_{first.kind}.png"
        draw(spectra, args, output)
    except LevelsError as error:
        print(f"level_diagram: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(run("level_diagram", main, sys.argv[1:]))
