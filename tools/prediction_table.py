#!/usr/bin/python3
"""The prediction table: one row per nucleus of a run over the chart, from the
outputs of emass's own commands, with drip lines, the comparisons with
experiment and with a published table, and the pictures.

    tools/prediction_table.py --rows ROWS.csv [--rows ROWS.csv ...]
        --corrected CORRECTED.csv [--validation VALIDATION.csv]
        [--parametric PARAMETRIC.csv ...] [--experiment EXPERIMENT.csv]
        [--peer FRDM2012.csv] [--later LATER.dat] [--nubase NUBASE]
        [--qalpha RCT1] [--split NAME=JSON ...] [--correction-file FILE]
        [--program-scale-correction]
        [--levels LEVELS.csv ...] [--alpha ALPHA.csv --alpha-shift0 ALPHA0.csv
         --alpha-shift1 ALPHA1.csv ...] --out DIR [--provenance FILE]
        [--no-pictures]

ROWS.csv        `emass derive RUN/EMASS.DAT --rows --csv`: the shape, Esh, Eth
                and Mth of every nucleus of a run (one per run: the chart and
                its extensions)
CORRECTED.csv   `emass correct RUN/EMASS.DAT... --correction FILE --csv`: the
                correction, the corrected mass and its uncertainty, the
                separation energies and Q-values from the corrected masses
VALIDATION.csv  the same, from a correction trained on an older table only
                (for the accuracy on nuclei measured after it)
PARAMETRIC.csv  `emass derive --covariance COV --csv`: M_th_err
EXPERIMENT.csv  `emass derive --reference mass.mas20 --csv`: the measured masses,
                separation energies and Q-values with their uncertainties
FRDM2012.csv    the published table to compare with (Z,N,A,...,M_th,...)
LATER.dat       "Z N M": the nuclei measured after the older table
NUBASE          nubase_1.mas20: the nuclei known to be bound
RCT1            rct1.mas20: the measured Q-alpha
JSON            tools/time_split.py --json: the scores of a time split
LEVELS.csv      `emass derive RUN/EMASS.DAT --levels --csv`: the ground-state
                spin and parity and the odd nucleons' levels (one per run)
ALPHA.csv       `emass derive RUN/EMASS.DAT --alpha --reference R --csv` with R
                the recommended masses as "Z N M"; ALPHA0.csv and ALPHA1.csv
                the same with those masses raised by 0.5 MeV where
                (Z // 2) % 2 is 0 and 1 (one per run each): log10 T of Royer's
                formula is a + b A^(1/6) Z^(1/2) + c Z / Q^(1/2), so the two
                give c Z of each parent and log10 T at the table's Q-alpha
                and at Q +- sigma

Writes into DIR: table.csv, table.json, table.txt (fixed width), driplines.csv,
summary.json (every figure the README quotes), README.md and the pictures. A
file that lacks a column it needs, a row whose nucleus stands twice or a value
that is not a number is refused with the file, the line and status 2.
"""

import csv
import io
import json
import math
import os
import re
import sys

from emass_files import M_HELIUM4, M_HYDROGEN, M_NEUTRON, ArgumentParser, FormatError, Outputs, finite, read_text, run

QUANTITIES = ("S1n", "S2n", "S1p", "S2p", "Qalpha", "QbetaMinus", "QEC")


class InputError(FormatError):
    """An input file that cannot be used; the message names file and line."""


def number(path, line, name, text):
    """A value of column `name`, missing when empty; refused as the other tools
    refuse it when it is not a finite number."""
    if text is None or text.strip() == "":
        return None
    try:
        return finite(text, f"{path}:{line}: {name}")
    except FormatError as e:
        raise InputError(str(e))


def lines_of(path, what):
    """The lines of an input, read with the tools' bound on its size."""
    try:
        return read_text(path, what).splitlines()
    except (FormatError, OSError) as e:
        raise InputError(str(e) if isinstance(e, FormatError) else f"{path}: cannot be read: {e.strerror}")


def csv_records(path, required):
    """The header of a CSV with # notes and one header line, and its rows as
    (line, (Z, N), {column: text}), each nucleus once; the required columns
    (and Z, N) must be there."""
    lines = lines_of(path, "a CSV table")
    body = [(k + 1, l) for k, l in enumerate(lines) if l.strip() and not l.startswith("#")]
    if not body:
        raise InputError(f"{path}: no header line")
    header_line, header = body[0][0], next(csv.reader([body[0][1]]))
    missing = [c for c in list(required) + ["Z", "N"] if c not in header]
    if missing:
        raise InputError(f"{path}:{header_line}: no column {', '.join(missing)}")
    records, seen = [], set()
    for line, text in body[1:]:
        fields = next(csv.reader([text]))
        if len(fields) != len(header):
            raise InputError(f"{path}:{line}: {len(fields)} fields where the header has {len(header)}")
        record = dict(zip(header, fields))
        try:
            key = (int(record["Z"]), int(record["N"]))
        except ValueError:
            raise InputError(f"{path}:{line}: Z or N is not a whole number: {record['Z']!r}, {record['N']!r}")
        if key in seen:
            raise InputError(f"{path}:{line}: Z = {key[0]}, N = {key[1]} stands twice")
        seen.add(key)
        records.append((line, key, record))
    return header, records


def read_csv(path, required, optional=()):
    """{(Z, N): {column: value}} of a CSV with # notes and one header line."""
    header, records = csv_records(path, required)
    wanted = [c for c in list(required) + list(optional) if c in header]
    rows = {}
    for line, key, record in records:
        row = {}
        for c in wanted:
            if c in ("trained",):
                row[c] = record[c]
            else:
                row[c] = number(path, line, c, record[c])
        rows[key] = row
    return rows


def read_znm(path):
    """The nuclei of a "Z N M" table."""
    lines = lines_of(path, 'a table headed "Z N M"')
    if not lines or lines[0].split() != ["Z", "N", "M"]:
        raise InputError(f"{path}:1: not a table headed 'Z N M'")
    nuclei = set()
    for k, text in enumerate(lines[1:], start=2):
        parts = text.split()
        if not parts:
            continue
        if len(parts) != 3:
            raise InputError(f"{path}:{k}: not 'Z N M': {text!r}")
        try:
            nuclei.add((int(parts[0]), int(parts[1])))
        except ValueError:
            raise InputError(f"{path}:{k}: Z or N is not a whole number: {text!r}")
    return nuclei


def read_peer(path):
    """{(Z, N): M_th} of the published table (its own CSV layout: M_th is the
    15th field of every row)."""
    lines = lines_of(path, "a published mass table")
    header = next(csv.reader([lines[0]])) if lines else []
    if header[:3] != ["Z", "N", "A"] or "M_th" not in header:
        raise InputError(f"{path}:1: not a table headed Z,N,A,...,M_th")
    index = header.index("M_th")
    beta2 = header.index("beta2") if "beta2" in header else None
    peer = {}
    for k, text in enumerate(lines[1:], start=2):
        fields = next(csv.reader([text]))
        if len(fields) != len(header):
            raise InputError(f"{path}:{k}: {len(fields)} fields where the header has {len(header)}")
        try:
            key = (int(fields[0]), int(fields[1]))
        except ValueError:
            raise InputError(f"{path}:{k}: Z or N is not a whole number: {fields[0][:40]!r}, {fields[1][:40]!r}")
        if key in peer:
            raise InputError(f"{path}:{k}: Z = {key[0]}, N = {key[1]} stands twice")
        peer[key] = {"M_th": number(path, k, "M_th", fields[index]),
                     "beta2": number(path, k, "beta2", fields[beta2]) if beta2 is not None else None}
    return peer


# ---------------------------------------------------------------------------
# The table


def stage_text(outputs, path, text):
    """A text file of the table, by the file policy of every emass output."""
    def write(temporary):
        with open(temporary, "w", newline="") as f:
            f.write(text)
    outputs.stage(path, write)


ELEMENTS = (
    "n H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn Ga Ge As Se Br Kr "
    "Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe Cs Ba La Ce Pr Nd Pm Sm Eu Gd Tb Dy Ho Er Tm Yb "
    "Lu Hf Ta W Re Os Ir Pt Au Hg Tl Pb Bi Po At Rn Fr Ra Ac Th Pa U Np Pu Am Cm Bk Cf Es Fm Md No Lr Rf "
    "Db Sg Bh Hs Mt Ds Rg Cn Nh Fl Mc Lv Ts Og Uue Ubn").split()


def element(z):
    """The symbol of element z (119 and 120 by their systematic names)."""
    return ELEMENTS[z] if 0 <= z < len(ELEMENTS) else f"Z{z}"


# The nuclei each quantity is made of, as (dZ, dN) from the nucleus, with the
# sign of their mass and the constant: q = sum(sign * M) + constant.
def _parts(q):
    return {
        "S1n": (((0, -1), 1), ((0, 0), -1), M_NEUTRON),
        "S2n": (((0, -2), 1), ((0, 0), -1), 2 * M_NEUTRON),
        "S1p": (((-1, 0), 1), ((0, 0), -1), M_HYDROGEN),
        "S2p": (((-2, 0), 1), ((0, 0), -1), 2 * M_HYDROGEN),
        "Qalpha": (((0, 0), 1), ((-2, -2), -1), -M_HELIUM4),
        "QbetaMinus": (((0, 0), 1), ((1, -1), -1), 0.0),
        "QEC": (((0, 0), 1), ((-1, 1), -1), 0.0),
    }[q]


# The program's own mass-conversion constants (M_th = Eth - 0.7824552 Z +
# 8.0713984 A: the neutron's and the hydrogen atom's mass excesses as it
# has them) against the 2020 ones.
PROGRAM_NEUTRON = 8.0713984
PROGRAM_HYDROGEN = 8.0713984 - 0.7824552


def scale_offset(z, n):
    """M_th minus the same conversion with the 2020 constants, MeV."""
    return (PROGRAM_NEUTRON - M_NEUTRON) * n + (PROGRAM_HYDROGEN - M_HYDROGEN) * z


def to_2020_scale(key, c):
    """A row of a corrected table whose correction learned Mexp(2020) + offset -
    M_th (the 2020 masses moved onto M_th's scale), in place: its corrected
    mass, correction and corrected S and Q moved onto the 2020 scale (minus
    the offset of every mass they are made of)."""
    z, n = key
    for col in ("M_correction", "M_corrected"):
        if c.get(col) is not None:
            c[col] -= scale_offset(z, n)
    for q in QUANTITIES:
        if c.get(q + "_corrected") is None:
            continue
        c[q + "_corrected"] -= sum(sign * scale_offset(z + d[0], n + d[1]) for d, sign in _parts(q)[:2])


def recommended_quantities(table):
    """S and Q of every nucleus from the recommended masses, in place:
    the measured value of the 2020 evaluation where both masses are measured
    (emass derive's, with its uncertainty); where one of them is measured,
    the measured mass and the corrected one of the other (uncertainties
    added in quadrature: the measured mass is data, the corrected one's error
    is its own); where neither is, the corrected value with the uncertainty
    of the joint covariance (emass correct's). `q_source` says which."""
    for (z, n), row in table.items():
        for q in QUANTITIES:
            (a, sa), (b, sb), constant = _parts(q)
            ra = table.get((z + a[0], n + a[1]))
            rb = table.get((z + b[0], n + b[1]))
            value = err = None
            source = None
            if row.get(q + "_exp") is not None:
                value, err, source = row[q + "_exp"], row.get(q + "_exp_err"), "measured"
            elif ra is not None and rb is not None and ra.get("M_recommended") is not None \
                    and rb.get("M_recommended") is not None:
                measured = [r["M_exp"] is not None for r in (ra, rb)]
                if not any(measured):
                    value, err, source = row[q + "_corrected"], row[q + "_corrected_err"], "corrected_theory"
                else:
                    value = sa * ra["M_recommended"] + sb * rb["M_recommended"] + constant
                    ea, eb = ra.get("M_recommended_err"), rb.get("M_recommended_err")
                    err = math.hypot(ea, eb) if ea is not None and eb is not None else None
                    source = "measured_and_corrected"
            row[q], row[q + "_err"], row[q + "_source"] = value, err, source


def _valley(z, ns):
    """The N of the chain nearest the line of beta stability, N - Z = 0.4 A^2 / (A + 200):
    where both walks start, the same for this table and the published one."""
    return min(ns, key=lambda n: (abs((n - z) - 0.4 * (z + n) ** 2 / (z + n + 200.0)), n)) if ns else None


def chain_lines(order, separations):
    """The drip lines of one side of one element, as published tables define
    them, from the separation energies along `order` (N away from the valley):

      one        the last nucleus before the first with S1 <= 0 (one-nucleon drip line)
      two        the last nucleus before the first with S2 <= 0 (two-nucleon drip line)
      first_unbound  the first nucleus with S1 <= 0 or S2 <= 0
      last_bound the farthest nucleus with S1 > 0 and S2 > 0 (bound by its own
                 separation energies), beyond a gap or not
      beyond_gap the bound nuclei beyond the first unbound one

    separations(n) gives (S1, S2) or None where a neighbour is missing; the
    first nuclei of a walk without values are passed over (their neighbours
    are outside the run), a missing value after them ends the walk. A line
    that the walk never found (it reached the end of the computed nuclei) is
    open: `open` names such lines, and `last_bound` is open too when the
    farthest nucleus computed is bound."""
    values = []
    for n in order:
        s = separations(n)
        if s is None:
            if values:
                break
            continue
        values.append((n, s))
    out = {"one": None, "two": None, "first_unbound": None, "last_bound": None, "beyond_gap": [], "open": []}
    if not values:
        return out
    for name, test in (("one", lambda s: s[0] <= 0.0), ("two", lambda s: s[1] <= 0.0),
                       ("first_unbound", lambda s: s[0] <= 0.0 or s[1] <= 0.0)):
        previous = None
        for n, s in values:
            if test(s):
                out[name] = n if name == "first_unbound" else previous
                break
            previous = n
        else:
            out[name] = None if name == "first_unbound" else previous
            out["open"].append(name)
    bound = [n for n, s in values if s[0] > 0.0 and s[1] > 0.0]
    out["last_bound"] = bound[-1] if bound else None
    if bound and bound[-1] == values[-1][0]:
        out["open"].append("last_bound")
    if out["first_unbound"] is not None:
        far = values.index(next(v for v in values if v[0] == out["first_unbound"]))
        out["beyond_gap"] = [n for n, s in values[far + 1:] if s[0] > 0.0 and s[1] > 0.0]
    return out


LINES = ("one", "two", "first_unbound", "last_bound")
SIDES = (("neutron", "S1n", "S2n"), ("proton", "S1p", "S2p"))


def drip_lines(table, value="", error="_err"):
    """Per Z and side: the lines of chain_lines from the recommended
    separation energies (value suffix "", error suffix "_err"), and the same
    walks with S - sigma (`*_near`: the nearest the line may be) and S + sigma
    (`*_far`: the farthest). The neutron side walks N up from the valley, the
    proton side N down. `closed`: the far walk found every line inside the
    computed nuclei (the band ends inside them)."""
    by_z = {}
    for (z, n) in table:
        by_z.setdefault(z, []).append(n)
    result = {}
    for z, ns in sorted(by_z.items()):
        ns.sort()
        valley = _valley(z, ns)
        sides = {}
        for name, s1, s2 in SIDES:
            order = [n for n in ns if n >= valley] if name == "neutron" else [n for n in ns[::-1] if n <= valley]

            def separations(shift):
                def values(n):
                    r = table[(z, n)]
                    a, b = r.get(s1 + value), r.get(s2 + value)
                    if a is None or b is None:
                        return None
                    return (a + shift * (r.get(s1 + error) or 0.0), b + shift * (r.get(s2 + error) or 0.0))
                return values

            central = chain_lines(order, separations(0.0))
            near = chain_lines(order, separations(-1.0))
            far = chain_lines(order, separations(+1.0))
            d = dict(central)
            for line in LINES:
                d[line + "_near"], d[line + "_far"] = near[line], far[line]
            d["closed"] = not far["open"]
            d["edge"] = order[-1] if order else None
            sides[name] = d
        result[z] = sides
    return result


def bound_status(table):
    """Per nucleus, in place: `bound` by its own recommended S1 and S2 of both
    sides (bound, unbound_n, unbound_p, unbound_np; a side without S2 by its
    S1; undetermined where a side lacks S1 and the other does not make it
    unbound), and `bound_1sigma`:
    bound when it stays bound with every S lowered by one sigma, unbound when
    it stays unbound with every S raised by one sigma, otherwise uncertain."""
    for row in table.values():
        def side(s1, s2, shift):
            # S1 alone where S2 has no value (the nucleus two steps away is
            # outside the computed nuclei: the lightest elements' protons).
            a, b = row.get(s1), row.get(s2)
            if a is None:
                return None
            bound = a + shift * (row.get(s1 + "_err") or 0.0) > 0.0
            return bound and (b is None or b + shift * (row.get(s2 + "_err") or 0.0) > 0.0)

        def status(shift):
            n, p = side("S1n", "S2n", shift), side("S1p", "S2p", shift)
            if n is False or p is False:
                return "unbound_" + ("n" if n is False else "") + ("p" if p is False else "")
            return "bound" if n and p else "undetermined"

        row["bound"] = status(0.0)
        low, high = status(-1.0), status(+1.0)
        if row["bound"] == "undetermined":
            row["bound_1sigma"] = "undetermined"
        elif low == "bound":
            row["bound_1sigma"] = "bound"
        elif high.startswith("unbound"):
            row["bound_1sigma"] = "unbound"
        else:
            row["bound_1sigma"] = "uncertain"


def peer_drip_lines(peer):
    """The same lines on the published masses (no error bars), over its own
    nuclei; `open` names the lines its walk did not find before the end of
    its file (its file stops at A = 339: there the line is the file's edge)."""
    by_z = {}
    for (z, n), r in peer.items():
        if r["M_th"] is not None:
            by_z.setdefault(z, {})[n] = r["M_th"]
    out = {}
    for z, masses in sorted(by_z.items()):
        ns = sorted(masses)
        valley = _valley(z, ns)
        below1, below2 = by_z.get(z - 1, {}), by_z.get(z - 2, {})

        def neutron(n):
            if n - 1 not in masses or n - 2 not in masses:
                return None
            return masses[n - 1] + M_NEUTRON - masses[n], masses[n - 2] + 2 * M_NEUTRON - masses[n]

        def proton(n):
            if n not in below1 or n not in below2:
                return None
            return below1[n] + M_HYDROGEN - masses[n], below2[n] + 2 * M_HYDROGEN - masses[n]

        out[z] = {"neutron": chain_lines([n for n in ns if n >= valley], neutron),
                  "proton": chain_lines([n for n in ns[::-1] if n <= valley], proton)}
    return out


def read_known_bound(path):
    """The ground states NUBASE2020 gives a measured half-life (a number
    without `#`, or stable) that are not marked particle-unstable: not
    `p-unst`, no half-life given as a width (eV, keV, MeV), and no decay
    mode that emits a neutron or a proton directly (n, 2n, p, 2p, ...; the
    beta-delayed ones, B-n, B+p, do not count). The records and their fields
    are those of the package's reader of NUBASE (emass nubase_records)."""
    from emass._errors import ReadError
    from emass._readers import nubase_records
    known = set()
    try:
        for _, a, z, state, fields in nubase_records(path):
            if state != 0:
                continue
            half_life, unit = fields["half_life"].strip(), fields["half_life_unit"].strip()
            modes = fields["decay"].strip()
            if not half_life or "#" in half_life or "unst" in half_life:
                continue
            if half_life != "stbl" and not any(c.isdigit() for c in half_life):
                continue
            if unit in ("eV", "keV", "MeV"):
                continue
            names = [re.split(r"[=~<> ?]", m.strip(), maxsplit=1)[0] for m in modes.split(";") if m.strip()]
            if any(name.lstrip("0123456789") in ("n", "p") for name in names):
                continue  # emits a nucleon (a branch of it): unbound for it, whatever its half-life
            known.add((z, a - z))
    except ReadError as e:
        raise InputError(str(e)) from None
    return known


# The heaviest isotopes known to be bound of the elements where the neutron
# drip line is measured (Z: N): 24O, 31F, 34Ne, 39Na, 40Mg.
HEAVIEST_KNOWN_BOUND = {8: 16, 9: 22, 10: 24, 11: 28, 12: 28}


def read_measured_qalpha(path):
    """{(Z, N): (Q-alpha, uncertainty)} of the 2020 evaluation's reaction
    file (format a1,i3,1x,a3,i3,1x,6(f12.4,f10.4), keV): measured values only
    (no `#`), in MeV."""
    out = {}
    for k, text in enumerate(lines_of(path, "the reaction-energy table"), start=1):
        if len(text) < 78:
            continue
        try:
            a, z = int(text[1:4]), int(text[8:11])
        except ValueError:
            continue  # header lines
        value, err = text[56:68].strip(), text[68:78].strip()
        if not value or "*" in value or "#" in value or "#" in err:
            continue
        out[(z, a - z)] = (number(path, k, "Q(a)", value) / 1000.0, number(path, k, "dQ(a)", err) / 1000.0)
    return out


def rms(values):
    values = list(values)
    return math.sqrt(sum(v * v for v in values) / len(values)) if values else None


def accuracy(rows, keys, value, err=None):
    """rms and mean of value - M_exp over keys, and the 1- and 2-sigma coverage."""
    d = [(rows[k][value] - rows[k]["M_exp"], rows[k].get(err) if err else None)
         for k in keys if rows[k].get(value) is not None and rows[k].get("M_exp") is not None]
    out = {"nuclei": len(d), "rms": rms(x for x, _ in d), "mean": sum(x for x, _ in d) / len(d) if d else None}
    if err and d and all(s is not None and s > 0 for _, s in d):
        out["coverage_1sigma"] = sum(abs(x) <= s for x, s in d) / len(d)
        out["coverage_2sigma"] = sum(abs(x) <= 2 * s for x, s in d) / len(d)
        out["mean_log_predictive_density"] = sum(
            -0.5 * math.log(2 * math.pi * s * s) - 0.5 * (x / s) ** 2 for x, s in d) / len(d)
    return out


def main(argv):
    p = ArgumentParser(prog="prediction_table.py", description=__doc__.split("\n\n")[0])
    p.add_argument("--rows", required=True, action="append")
    p.add_argument("--corrected", required=True)
    p.add_argument("--validation")
    p.add_argument("--parametric", action="append")
    p.add_argument("--experiment")
    p.add_argument("--peer")
    p.add_argument("--later")
    p.add_argument("--nubase")
    p.add_argument("--qalpha")
    p.add_argument("--split", action="append", default=[], metavar="NAME=JSON")
    p.add_argument("--correction-file", help="the table's correction file, for its hyperparameters")
    p.add_argument("--program-scale-correction", action="store_true",
                   help="CORRECTED.csv's correction was trained on the 2020 masses moved onto M_th's scale "
                        "(plus M_th minus the same conversion with the 2020 constants): its corrected masses, S "
                        "and Q are moved back onto the 2020 scale")
    p.add_argument("--out", required=True)
    p.add_argument("--provenance", help="a JSON file of how the inputs were made, copied into summary.json")
    p.add_argument("--no-pictures", action="store_true")
    p.add_argument("--levels", action="append", default=[])
    p.add_argument("--nubase-results", help="the folder of tools/compare_nubase.sh (spins.json, alpha.json)")
    p.add_argument("--alpha", action="append", default=[])
    p.add_argument("--alpha-shift0", action="append", default=[])
    p.add_argument("--alpha-shift1", action="append", default=[])
    args = p.parse_args(argv)
    if not (len(args.alpha) == len(args.alpha_shift0) == len(args.alpha_shift1)):
        p.error("--alpha, --alpha-shift0 and --alpha-shift1 go together, one of each per run")
    for s in args.split:
        if "=" not in s:
            p.error(f"--split {s!r}: not NAME=JSON")
    build(args)
    return 0


SHAPE = ("Beta2", "Beta3", "Beta4", "Beta6")


def build(args):
    rows = {}
    for path in args.rows:
        part = read_csv(path, ["A", "Esh", "Eth", "Mth"], SHAPE)
        twice = sorted(set(rows) & set(part))
        if twice:
            raise InputError(f"{path}: Z = {twice[0][0]}, N = {twice[0][1]} is also in an earlier --rows file")
        rows.update(part)
    shape = [c for c in SHAPE if any(c in r for r in rows.values())]
    corrected_cols = ["M_correction", "M_corrected", "M_corrected_err", "M_exp"]
    for q in QUANTITIES:
        corrected_cols += [q + "_corrected", q + "_corrected_err"]
    corrected = read_csv(args.corrected, corrected_cols, ["trained", "distance"])
    if args.program_scale_correction:
        for key, c in corrected.items():
            to_2020_scale(key, c)
    parametric = {}
    for path in args.parametric or []:
        parametric.update(read_csv(path, ["M_th_err"]))
    exp_cols = [q + "_exp" for q in QUANTITIES] + [q + "_exp_err" for q in QUANTITIES]
    experiment = read_csv(args.experiment, ["M_exp"], ["M_exp_err"] + exp_cols) if args.experiment else {}
    missing = sorted(set(rows) - set(corrected))
    if missing:
        raise InputError(f"{args.corrected}: no row of Z = {missing[0][0]}, N = {missing[0][1]} "
                         f"(and {len(missing) - 1} more) of {', '.join(args.rows)}")

    table = {}
    for key in sorted(rows):
        r, c = rows[key], corrected[key]
        z, n = key
        row = {"Z": z, "N": n, "A": int(r["A"]), "element": element(z)}
        for s in shape:
            row[s.lower()] = r.get(s)
        row["Esh"], row["Eth"], row["M_th"] = r["Esh"], r["Eth"], r["Mth"]
        row["M_th_err"] = parametric.get(key, {}).get("M_th_err")
        row["M_correction"] = c["M_correction"]
        row["M_corrected"], row["M_corrected_err"] = c["M_corrected"], c["M_corrected_err"]
        row["distance"] = c.get("distance")
        e = experiment.get(key, {})
        row["M_exp"] = e.get("M_exp", c["M_exp"])
        row["M_exp_err"] = e.get("M_exp_err")
        for q in QUANTITIES:
            row[q + "_corrected"] = c[q + "_corrected"]
            row[q + "_corrected_err"] = c[q + "_corrected_err"]
            row[q + "_exp"] = e.get(q + "_exp")
            row[q + "_exp_err"] = e.get(q + "_exp_err")
        if row["M_exp"] is not None:
            row["M_recommended"], row["M_recommended_err"], row["source"] = row["M_exp"], row["M_exp_err"], "measured"
        elif row["M_corrected"] is not None:
            row["M_recommended"], row["M_recommended_err"] = row["M_corrected"], row["M_corrected_err"]
            row["source"] = "corrected_theory"
        else:
            row["M_recommended"] = row["M_recommended_err"] = None
            row["source"] = "none"
        table[key] = row
    recommended_quantities(table)
    add_levels(table, args.levels)
    add_alpha(table, args.alpha, args.alpha_shift0, args.alpha_shift1)
    bound_status(table)
    known = read_known_bound(args.nubase) if args.nubase else set()
    if args.nubase:
        for z, n in HEAVIEST_KNOWN_BOUND.items():
            known.add((z, n))
    for key, row in table.items():
        row["observed_bound"] = int(key in known) if args.nubase else None
    lines = drip_lines(table)

    inputs = [p for p in (*args.rows, *args.levels, *args.alpha, *args.alpha_shift0, *args.alpha_shift1,
                          args.corrected, args.validation, *(args.parametric or []), args.experiment,
                          args.peer, args.later, args.provenance, args.nubase, args.qalpha, args.correction_file) if p]
    inputs += [s.split("=", 1)[1] for s in args.split]
    outputs = Outputs(inputs)
    try:
        outputs.folder(args.out, "--out")
        write_all(args, outputs, table, lines, shape, known)
        outputs.commit()
    finally:
        outputs.discard()


def read_text_csv(path, required):
    """{(Z, N): {column: text}} of a CSV with # notes and one header line;
    the columns kept as written (an empty field as None)."""
    _, records = csv_records(path, required)
    rows = {}
    for line, key, record in records:
        rows[key] = {c: (record[c].strip() or None) for c in required}
        if any(v is not None and re.search(r"\s", v) for v in rows[key].values()):
            raise InputError(f"{path}:{line}: a value with a blank in it")
    return rows


LEVEL_COLUMNS = ("Jpi_th", "spin_rule", "label_n", "nlj_n", "label_p", "nlj_p")


def add_levels(table, paths):
    """Per odd-A nucleus, in place: `Jpi_th`, the predicted ground-state spin
    and parity (Omega and parity of the odd nucleon's level when deformed,
    its spherical j and parity when spherical: emass derive's spin_rule
    Omega or j), and `odd_level`, that nucleon's label (the Nilsson label
    Omega[N nz Lambda] when deformed, the spherical n l j when spherical).
    Per deformed odd-odd nucleus: `Jpi_th` the K and parity of the two odd
    nucleons coupled by the Gallagher-Moszkowski rule (spin_rule GM) and
    `odd_level` both labels, p<proton's>+n<neutron's>; spherical odd-odd
    nuclei (no coupling rule) and even-even ones get neither; without
    --levels every row stays empty."""
    levels = {}
    for path in paths:
        part = read_text_csv(path, LEVEL_COLUMNS)
        twice = sorted(set(levels) & set(part))
        if twice:
            raise InputError(f"{path}: Z = {twice[0][0]}, N = {twice[0][1]} is also in an earlier --levels file")
        levels.update(part)
    for (z, n), row in table.items():
        row["Jpi_th"] = row["spin_rule"] = row["odd_level"] = None
        if (z, n) not in levels or (z % 2 == 0 and n % 2 == 0):
            continue
        lv = levels[(z, n)]
        if z % 2 == 1 and n % 2 == 1:
            rule = lv["spin_rule"]
            if rule is None:
                continue  # spherical: no coupling rule
            if rule != "GM" or lv["label_p"] is None or lv["label_n"] is None:
                raise InputError(f"Z = {z}, N = {n}: odd-odd with the spin rule {rule!r} (GM expected)")
            row["Jpi_th"], row["spin_rule"] = lv["Jpi_th"], rule
            row["odd_level"] = f"p{lv['label_p']}+n{lv['label_n']}"
            continue
        kind = "n" if n % 2 else "p"
        rule = lv["spin_rule"]
        if rule not in ("Omega", "j"):
            raise InputError(f"Z = {z}, N = {n}: odd A with the spin rule {rule!r} (Omega or j expected)")
        row["Jpi_th"], row["spin_rule"] = lv["Jpi_th"], rule
        row["odd_level"] = lv[("label_" if rule == "Omega" else "nlj_") + kind]


def _alpha_part(paths, what):
    rows = {}
    for path in paths:
        part = read_csv(path, ["A", "Qalpha_exp", "log10T_alpha_exp"])
        twice = sorted(set(rows) & set(part))
        if twice:
            raise InputError(f"{path}: Z = {twice[0][0]}, N = {twice[0][1]} is also in an earlier {what} file")
        rows.update(part)
    return rows


ALPHA_SHIFT = 0.5  # MeV: the rise of the parent's mass in the --alpha-shift files


def add_alpha(table, central, shift0, shift1):
    """Per nucleus with the table's Q-alpha > 0, in place: `log10T_alpha`,
    log10 of the partial alpha half-life (s) by Royer's formula at the
    table's Q-alpha, and `log10T_alpha_low`, `log10T_alpha_high` at Q + sigma
    and Q - sigma (high missing where Q - sigma <= 0: no upper bound).
    The formula's Q enters as c Z / sqrt(Q); c Z of each parent is read from
    emass derive's half-lives at the reference Q and at Q + ALPHA_SHIFT, so
    the constants stay emass's."""
    for row in table.values():
        row["log10T_alpha"] = row["log10T_alpha_low"] = row["log10T_alpha_high"] = None
    if not central:
        return
    base = _alpha_part(central, "--alpha")
    shifted = (_alpha_part(shift0, "--alpha-shift0"), _alpha_part(shift1, "--alpha-shift1"))
    for (z, n), row in table.items():
        q, sigma = row.get("Qalpha"), row.get("Qalpha_err")
        b = base.get((z, n))
        s = shifted[(z // 2) % 2].get((z, n))
        if q is None or q <= 0 or b is None or s is None:
            continue
        q0, t0, q1, t1 = b["Qalpha_exp"], b["log10T_alpha_exp"], s["Qalpha_exp"], s["log10T_alpha_exp"]
        if None in (q0, t0, q1, t1) or q0 <= 0:
            continue
        if abs(q1 - q0 - ALPHA_SHIFT) > 1e-4:
            raise InputError(f"Z = {z}, N = {n}: the shifted Q-alpha {q1} is not the reference {q0} "
                             f"+ {ALPHA_SHIFT} MeV: the --alpha-shift files do not belong to the --alpha file")
        cz = (t1 - t0) / (1 / math.sqrt(q1) - 1 / math.sqrt(q0))

        def at(qq):
            return t0 + cz * (1 / math.sqrt(qq) - 1 / math.sqrt(q0))
        row["log10T_alpha"] = at(q)
        if sigma is not None:
            row["log10T_alpha_low"] = at(q + sigma)
            row["log10T_alpha_high"] = at(q - sigma) if q - sigma > 0 else None


def columns_of(shape):
    return (["Z", "N", "A", "element"] + [s.lower() for s in shape] +
            ["Esh", "Eth", "M_th", "M_th_err", "M_correction", "M_corrected", "M_corrected_err",
             "M_exp", "M_exp_err", "M_recommended", "M_recommended_err", "source"] +
            [x for q in QUANTITIES for x in (q, q + "_err", q + "_source")] +
            ["bound", "bound_1sigma", "observed_bound"] +
            [x for q in QUANTITIES for x in (q + "_corrected", q + "_corrected_err")] +
            ["Jpi_th", "spin_rule", "odd_level", "log10T_alpha", "log10T_alpha_low", "log10T_alpha_high"])


def region(z):
    return "Z 8-20" if z <= 20 else "Z 21-50" if z <= 50 else "Z 51-82" if z <= 82 else "Z 83-120"


def against_experiment(table, known):
    """The known-bound nuclei the table calls unbound, by region and side, and
    those whose measured S1 and S2 are all positive yet flagged (none, by
    construction: a check)."""
    out = {"known_bound": 0, "in_table": 0, "called_unbound": [], "called_unbound_1sigma": [],
           "by_region": {}}
    for key in sorted(known):
        row = table.get(key)
        out["known_bound"] += 1
        if row is None:
            continue
        out["in_table"] += 1
        z, n = key
        side = "neutron-rich" if row["bound"] == "unbound_n" else "proton-rich"
        if row["bound"].startswith("unbound"):
            out["called_unbound"].append(f"{row['A']}{row['element']}")
            r = out["by_region"].setdefault(f"{region(z)}, {side}", {"unbound": 0, "unbound_1sigma": 0})
            r["unbound"] += 1
            if row["bound_1sigma"] == "unbound":
                r["unbound_1sigma"] += 1
                out["called_unbound_1sigma"].append(f"{row['A']}{row['element']}")
    contradicted = []
    for key, row in table.items():
        s = [row.get(q + "_exp") for q in ("S1n", "S2n", "S1p", "S2p")]
        if all(v is not None and v > 0 for v in s) and row["bound"].startswith("unbound"):
            contradicted.append(f"{row['A']}{row['element']}")
    out["measured_positive_but_unbound"] = contradicted
    # The five elements whose neutron drip line is measured.
    out["heaviest_known_bound"] = {
        f"{z + n}{element(z)}": table[(z, n)]["bound"] if (z, n) in table else "not in the table"
        for z, n in HEAVIEST_KNOWN_BOUND.items()}
    return out


def drip_summary(table, lines, peer_lines):
    out = {}
    for side in ("neutron", "proton"):
        closed = [z for z, d in lines.items() if d[side]["closed"]]
        compared = {}
        for line in LINES:
            deltas = {}
            for z, d in lines.items():
                theirs = peer_lines.get(z, {}).get(side)
                if theirs is None or d[side][line] is None or theirs[line] is None:
                    continue
                if line in theirs["open"] or line in d[side]["open"]:
                    continue  # one of the two walks ended at the edge of its nuclei
                deltas[z] = d[side][line] - theirs[line]
            compared[line] = {
                "elements": len(deltas), "same": sum(1 for x in deltas.values() if x == 0),
                "mean_N_minus_peer": sum(deltas.values()) / len(deltas) if deltas else None,
                "largest_N_minus_peer": max(deltas.values(), key=abs) if deltas else None,
                "mean_N_minus_peer_Z_to_104": (
                    sum(v for z, v in deltas.items() if z <= 104) / max(1, sum(1 for z in deltas if z <= 104))),
            }
        out[side] = {
            "elements": sum(1 for d in lines.values() if d[side]["last_bound"] is not None),
            "closed": len(closed),
            "open": sorted(z for z, d in lines.items() if not d[side]["closed"]),
            "central_open": sorted(z for z, d in lines.items() if "last_bound" in d[side]["open"]),
            "beyond_gap": {z: d[side]["beyond_gap"] for z, d in lines.items() if d[side]["beyond_gap"]},
            "peer_open": sorted(z for z, d in peer_lines.items() if z in lines and
                                ("first_unbound" in d[side]["open"] or "last_bound" in d[side]["open"])),
            "peer_beyond_gap": sorted(z for z, d in peer_lines.items() if z in lines and d[side]["beyond_gap"]),
            "compared_with_peer": compared,
        }
    return out


def peer_offsets(table, peer):
    """corrected emass - FRDM2012 over the unmeasured nuclei, by distance from
    the training set and by side."""
    import time_split
    groups = {}
    for k, r in table.items():
        if r["M_exp"] is not None or r["M_corrected"] is None or peer.get(k, {}).get("M_th") is None:
            continue
        if r.get("distance") is None:
            continue
        d = r["M_corrected"] - peer[k]["M_th"]
        b = time_split.distance_bin(r["distance"])
        groups.setdefault((time_split.side(*k), b), []).append(d)
        groups.setdefault(("all", b), []).append(d)
        if r["distance"] > 7.5:
            fine = "8-11" if r["distance"] < 11.5 else "12-19" if r["distance"] < 19.5 else "20-39" \
                if r["distance"] < 39.5 else "40+"
            groups.setdefault((time_split.side(*k), fine), []).append(d)
    return {f"{s}|{b}": {"nuclei": len(v), "mean": sum(v) / len(v), "rms": rms(v)}
            for (s, b), v in sorted(groups.items())}


def superheavy_qalpha(table, measured):
    """The table's Q-alpha against the measured ones of Z >= 100 whose nucleus
    has no measured mass."""
    d = []
    for (z, n), (q, e) in sorted(measured.items()):
        row = table.get((z, n))
        if z < 100 or row is None or row["M_exp"] is not None or row.get("Qalpha") is None \
                or row.get("Qalpha_err") is None:
            continue
        sigma = math.hypot(row["Qalpha_err"], e)
        d.append((row["Qalpha"] - q, sigma, row["Qalpha_err"]))
    if not d:
        return {"nuclei": 0}
    errs = sorted(x[2] for x in d)
    return {"nuclei": len(d), "rms": rms(x for x, _, _ in d), "mean": sum(x for x, _, _ in d) / len(d),
            "coverage_1sigma": sum(abs(x) <= s for x, s, _ in d) / len(d),
            "coverage_2sigma": sum(abs(x) <= 2 * s for x, s, _ in d) / len(d),
            "median_err": errs[len(errs) // 2]}


def write_all(args, outputs, table, lines, shape, known):
    """Every file of the table, staged on `outputs`."""
    columns = columns_of(shape)
    layout = write_outputs(outputs, args.out, table, columns, shape)

    summary = {"nuclei": len(table)}
    if args.correction_file:
        summary["hyperparameters"] = read_hyperparameters(args.correction_file)
    measured = [k for k, r in table.items() if r["M_exp"] is not None and k[0] >= 8 and k[1] >= 8]
    summary["measured_2020"] = {
        "M_th": accuracy(table, measured, "M_th"),
        "M_corrected": accuracy(table, measured, "M_corrected", "M_corrected_err"),
    }
    peer = read_peer(args.peer) if args.peer else {}
    later = read_znm(args.later) if args.later else set()
    if args.validation:
        validation = read_csv(args.validation, ["M_corrected", "M_corrected_err"])
        keys = sorted(k for k in later if k in table and k in validation and table[k]["M_exp"] is not None)
        rows_v = {k: {"M_exp": table[k]["M_exp"], "M_th": table[k]["M_th"],
                      "M_corrected": validation[k]["M_corrected"],
                      "M_corrected_err": validation[k]["M_corrected_err"],
                      "peer": peer.get(k, {}).get("M_th")} for k in keys}
        summary["measured_after_training"] = {
            "M_th": accuracy(rows_v, keys, "M_th"),
            "M_corrected": accuracy(rows_v, keys, "M_corrected", "M_corrected_err"),
        }
        if peer:
            both = [k for k in keys if rows_v[k]["peer"] is not None]
            summary["measured_after_training"]["peer"] = accuracy(rows_v, both, "peer")
    if peer:
        both = [k for k in measured if peer.get(k, {}).get("M_th") is not None]
        rows_p = {k: {"M_exp": table[k]["M_exp"], "peer": peer[k]["M_th"],
                      "M_corrected": table[k]["M_corrected"], "M_th": table[k]["M_th"]} for k in both}
        summary["measured_2020"]["peer"] = accuracy(rows_p, both, "peer")
        unmeasured = [k for k in table if table[k]["M_exp"] is None and table[k]["M_corrected"] is not None
                      and peer.get(k, {}).get("M_th") is not None]
        diffs = [table[k]["M_corrected"] - peer[k]["M_th"] for k in unmeasured]
        summary["unmeasured_difference_to_peer"] = {
            "nuclei": len(diffs), "rms": rms(diffs),
            "mean": sum(diffs) / len(diffs) if diffs else None,
            "largest": max(diffs, key=abs) if diffs else None,
            "within_2sigma": (sum(abs(table[k]["M_corrected"] - peer[k]["M_th"]) <= 2 * table[k]["M_corrected_err"]
                                  for k in unmeasured) / len(unmeasured)) if unmeasured else None,
            "by_distance_and_side": peer_offsets(table, peer),
        }
        summary["peer_largest_A"] = max(z + n for z, n in peer)
    peer_lines = peer_drip_lines(peer) if peer else {}
    write_drip_lines(outputs, args.out, lines, peer_lines)
    summary["drip_lines"] = drip_summary(table, lines, peer_lines)
    summary["bound"] = {v: sum(1 for r in table.values() if r["bound"] == v)
                        for v in ("bound", "unbound_n", "unbound_p", "unbound_np", "undetermined")}
    if args.nubase:
        summary["against_experiment"] = against_experiment(table, known)
    qalpha = read_measured_qalpha(args.qalpha) if args.qalpha else {}
    if qalpha:
        summary["superheavy_qalpha"] = superheavy_qalpha(table, qalpha)
    splits = {}
    for s in args.split:
        name, path = s.split("=", 1)
        try:
            splits[name] = json.loads(read_text(path, "a JSON file"))["scores"]
        except (FormatError, OSError, ValueError, KeyError, TypeError) as e:
            raise InputError(f"{path}: not the JSON of tools/time_split.py ({e})")
    if splits:
        summary["time_splits"] = splits
    summary["levels_and_alpha"] = {
        "odd_A_with_Jpi": sum(1 for k, r in table.items() if r.get("Jpi_th") is not None and sum(k) % 2 == 1),
        "odd_A_deformed": sum(1 for r in table.values() if r.get("spin_rule") == "Omega"),
        "odd_A_spherical": sum(1 for r in table.values() if r.get("spin_rule") == "j"),
        "odd_odd_with_K": sum(1 for r in table.values() if r.get("spin_rule") == "GM"),
        "alpha_unstable": sum(1 for r in table.values() if r.get("log10T_alpha") is not None),
    }
    if args.nubase_results:
        summary["levels_and_alpha"]["nubase2020"] = read_nubase_results(args.nubase_results)
    alpha_measured = read_measured_alpha(args.nubase) if args.nubase else {}
    if alpha_measured:
        summary["levels_and_alpha"]["alpha_with_table_Qalpha"] = alpha_rms_by_class(table, alpha_measured)
    if args.provenance:
        try:
            summary["provenance"] = json.loads(read_text(args.provenance, "a JSON file"))
        except (FormatError, OSError, ValueError) as e:
            raise InputError(f"{args.provenance}: not the JSON of the provenance ({e})")
    stage_text(outputs, os.path.join(args.out, "summary.json"), json.dumps(summary, indent=1, sort_keys=True) + "\n")
    if not args.no_pictures:
        import table_pictures
        drawn = table_pictures.draw(
            lambda name, fig: outputs.stage(os.path.join(args.out, name + ".png"), lambda p: fig.savefig(p, dpi=130)),
            table, lines, peer, peer_lines, shape,
            {"qalpha": qalpha, "known_bound": known,
             "alpha_measured": alpha_measured})
    else:
        drawn = []
    write_readme(outputs, args.out, summary, columns, drawn, layout)


def fmt(v, decimals=4):
    if v is None:
        return ""
    if isinstance(v, str):
        return v
    if isinstance(v, int):
        return str(v)
    return f"{v:.{decimals}f}"


def text_columns(table, columns):
    """The fixed-width layout of table.txt: per column its width (the widest
    value or name) and its first and last character, from 1; one blank
    between columns, values right-aligned, `-` for a missing value."""
    layout = []
    start = 1
    for c in columns:
        width = max([len(c)] + [len(fmt(r[c]) or "-") for r in table.values()])
        layout.append((c, width, start, start + width - 1))
        start += width + 1
    return layout


def write_outputs(outputs, out, table, columns, shape):
    units = {c: "MeV" for c in columns if c not in ("Z", "N", "A", "element", "source", "bound", "bound_1sigma",
                                                    "observed_bound", "Jpi_th", "spin_rule", "odd_level")
             and not c.endswith("_source") and not c.startswith("log10T_") and c not in [s.lower() for s in shape]}
    units.update({c: "log10(s)" for c in columns if c.startswith("log10T_")})
    with io.StringIO() as f:
        f.write("# emass prediction table: see README.md beside this file for each column, its units "
                "(MeV for energies and mass excesses) and how it was made\n")
        w = csv.writer(f, lineterminator="\n")
        w.writerow(columns)
        for key in sorted(table):
            w.writerow([fmt(table[key][c]) for c in columns])
        stage_text(outputs, os.path.join(out, "table.csv"), f.getvalue())
    records = [{c: table[k][c] for c in columns} for k in sorted(table)]
    stage_text(outputs, os.path.join(out, "table.json"),
               json.dumps({"units": units, "columns": columns, "rows": records}, separators=(",", ":")) + "\n")
    layout = text_columns(table, columns)
    with io.StringIO() as f:
        f.write("# emass prediction table, fixed width, one blank between fields and none inside one; see "
                "README.md. Units MeV; - is no value. The line below names the columns.\n")
        f.write(" ".join(c.rjust(width) for c, width, _, _ in layout) + "\n")
        for key in sorted(table):
            f.write(" ".join((fmt(table[key][c]) or "-").rjust(width) for c, width, _, _ in layout) + "\n")
        stage_text(outputs, os.path.join(out, "table.txt"), f.getvalue())
    return layout


def write_drip_lines(outputs, out, lines, peer_lines):
    names = ["Z", "element"]
    for side in ("neutron", "proton"):
        for line in LINES:
            names += [f"{side}_{line}", f"{side}_{line}_near", f"{side}_{line}_far"]
        names += [f"{side}_beyond_gap", f"{side}_open", f"{side}_closed", f"{side}_edge"]
        names += [f"{side}_{line}_peer" for line in LINES] + [f"{side}_open_peer"]
    with io.StringIO() as f:
        f.write("# drip lines per Z and side from the recommended separation energies: one (last nucleus before "
                "the first with S1 <= 0), two (the same with S2), first_unbound (first with S1 or S2 <= 0), "
                "last_bound (farthest with S1 and S2 > 0); near/far: the same with S - sigma and S + sigma; "
                "beyond_gap: bound nuclei (N) beyond the first unbound one; open: the lines a walk ran to the edge "
                "of the computed nuclei without finding; closed: the S + sigma walk found them all; edge: the last "
                "N computed; peer: FRDM2012's, the same walks on its masses. Values are N; separated by ';'\n")
        w = csv.writer(f, lineterminator="\n")
        w.writerow(names)
        for z, d in sorted(lines.items()):
            row = [z, element(z)]
            for side in ("neutron", "proton"):
                s = d[side]
                for line in LINES:
                    row += [fmt(s[line]), fmt(s[line + "_near"]), fmt(s[line + "_far"])]
                row += [";".join(str(n) for n in s["beyond_gap"]), ";".join(s["open"]), int(s["closed"]),
                        fmt(s["edge"])]
                p = peer_lines.get(z, {}).get(side)
                row += [fmt(p[line]) if p else "" for line in LINES] + [";".join(p["open"]) if p else ""]
            w.writerow(row)
        stage_text(outputs, os.path.join(out, "driplines.csv"), f.getvalue())


COLUMN_TEXT = {
    "Z": "proton number", "N": "neutron number", "A": "mass number", "element": "element symbol (119 Uue, 120 Ubn)",
    "beta2": "equilibrium shape coefficient beta2 (as the set varies it)",
    "beta3": "equilibrium beta3", "beta4": "equilibrium beta4", "beta6": "equilibrium beta6",
    "Esh": "shell correction at the equilibrium shape, MeV",
    "Eth": "computed energy (negative binding energy), MeV",
    "M_th": "computed mass excess, MeV: Eth - 0.7824552 Z + 8.0713984 A, the program's own mass-conversion "
            "constants (on average 8.5 keV below the same sum with the 2020 constants; see the note below)",
    "M_th_err": "parametric uncertainty of M_th (one sigma, from the covariance of the set's macroscopic "
                "parameters given the 2020 masses), MeV",
    "M_correction": "M_corrected - M_th: the learned correction Mexp - Mth at this nucleus (emass correct) "
                    "minus the offset of M_th's mass scale from the 2020 one (see the note below), MeV",
    "M_corrected": "M_th + M_correction, on the 2020 mass scale, MeV",
    "M_corrected_err": "total uncertainty of the corrected mass (one sigma of the true mass about "
                       "M_corrected: the process's field, noise and distance terms), MeV",
    "M_exp": "measured mass excess of the 2020 evaluation (estimated values left out), MeV",
    "M_exp_err": "its uncertainty, MeV",
    "M_recommended": "M_exp where measured, otherwise M_corrected, MeV",
    "M_recommended_err": "the uncertainty of M_recommended, MeV",
    "source": "where M_recommended comes from: measured or corrected_theory",
    "bound": "by the nucleus's own recommended S1n, S2n, S1p, S2p: bound (all positive), unbound_n, unbound_p, "
             "unbound_np (a neutron or proton separation energy not positive; a side without S2 by its S1), "
             "undetermined (a side without S1, at the edge of the computed nuclei)",
    "bound_1sigma": "bound: still bound with every S one sigma lower; unbound: still unbound with every S one "
                    "sigma higher; otherwise uncertain",
    "observed_bound": "1 when the nucleus is seen bound: a ground state with a measured half-life in NUBASE2020 "
                      "not marked particle-unstable, or one of the heaviest known bound isotopes of O to Mg",
}
COLUMN_TEXT.update({
    "Jpi_th": "odd A: the predicted ground-state spin and parity, Omega and parity of the odd nucleon's level "
              "(deformed) or its j and parity (spherical, |beta2| < 0.15), e.g. 7/2-; deformed odd-odd: K and "
              "parity of the two odd nucleons by the Gallagher-Moszkowski rule, e.g. 2-; spherical odd-odd: missing",
    "spin_rule": "odd A: Omega (deformed: the level's Omega) or j (spherical: the level's j); deformed odd-odd: GM "
                 "(intrinsic spins parallel: K = Omega_p + Omega_n or |Omega_p - Omega_n|)",
    "odd_level": "odd A: the odd nucleon's level, the Nilsson label Omega[N nz Lambda] (deformed) or n l j "
                 "(spherical), e.g. 7/2[523] or 1h9/2; deformed odd-odd: both Nilsson labels, "
                 "p(proton's)+n(neutron's), e.g. p3/2[101]+n1/2[220]",
    "log10T_alpha": "Q-alpha > 0: log10 of the partial alpha half-life (s) by Royer's formula at the table's Q-alpha",
    "log10T_alpha_low": "the same at Q-alpha + sigma (the shorter end of the range)",
    "log10T_alpha_high": "the same at Q-alpha - sigma (the longer end; missing where Q-alpha - sigma <= 0)",
})
for _q, _t in (("S1n", "one-neutron separation energy"), ("S2n", "two-neutron separation energy"),
               ("S1p", "one-proton separation energy"), ("S2p", "two-proton separation energy"),
               ("Qalpha", "Q-value of alpha decay"), ("QbetaMinus", "Q-value of beta-minus decay"),
               ("QEC", "Q-value of electron capture")):
    COLUMN_TEXT[_q] = f"{_t} from the recommended masses, MeV"
    COLUMN_TEXT[_q + "_err"] = "its uncertainty (one sigma), MeV"
    COLUMN_TEXT[_q + "_source"] = ("measured (both masses measured: the 2020 value), measured_and_corrected "
                                   "(one of them), corrected_theory (neither)")
    COLUMN_TEXT[_q + "_corrected"] = f"{_t} from the corrected theory alone (both masses corrected), MeV"
    COLUMN_TEXT[_q + "_corrected_err"] = ("its uncertainty (one sigma, from the joint covariance of the corrected "
                                          "masses of the nuclei involved), MeV")


def _zs(values):
    return ", ".join(str(v) for v in values) if values else "none"


def _f(x, digits=3):
    return "-" if x is None else f"{x:.{digits}f}"


def _pc(x):
    return "-" if x is None else f"{100 * x:.1f} %"


def read_hyperparameters(path):
    """The kernel's hyperparameters of a correction file (its `process` and
    `distance-scale` lines); {} when it has none."""
    out = {}
    for text in lines_of(path, "a correction file"):
        parts = text.split()
        if len(parts) == 2 and parts[0] == "distance-scale":
            out["distance_scale"] = float(parts[1])
        elif len(parts) == 2 and parts[0] == "distance-growth":
            # Version 4: the extrapolation variance grows as sd^2 g^growth (before it, as g).
            out["distance_growth"] = float(parts[1])
        elif len(parts) == 3 and parts[0] == "light-mean":
            # Version 3: below this A, off the training set, the mean times the factor.
            out["light_mass_cut"] = float(parts[1])
            out["light_mean_factor"] = float(parts[2])
        elif len(parts) >= 6 and parts[0] == "process":
            # Version 2 of the file: the exponents of the amplitude's and the
            # noise's scales with A after the log marginal likelihood.
            out.setdefault("processes", []).append(
                {"class": parts[1], "amplitude": float(parts[2]), "length_Z": float(parts[3]),
                 "length_N": float(parts[4]), "noise": float(parts[5]),
                 "amplitude_exponent": float(parts[7]) if len(parts) >= 9 else 0.0,
                 "noise_exponent": float(parts[8]) if len(parts) >= 9 else 0.0,
                 # Version 4: the share of the noise within a parity class.
                 "parity_share": float(parts[9]) if len(parts) >= 10 else 0.0})
        elif parts and parts[0] == "nuclei":
            break
    return out


def write_readme(outputs, out, summary, columns, drawn, layout=None):
    """README.md of the table: every figure in it is read from summary.json."""
    import time_split
    m = summary["measured_2020"]
    p = summary.get("provenance", {})
    lines = [
        "# The emass prediction table: the set KR* over the chart, Z = 8 to 120",
        "",
        "Made by `tools/prediction_table.sh` from a clean clone with emass's own commands; nothing in it",
        "is edited by hand, and every figure below is read from `summary.json` beside it.",
        "This file is written by the script too.",
        "",
        f"{summary['nuclei']} nuclei: every nucleus of the program's own mass-number window of each Z",
        "(the range mode of `emass run`) that the run in `run/` holds, and the nuclei beyond the window",
        "computed in `extend/` for the drip-line bands (see \"How it was made\"; a run stopped early is",
        "resumed by the same script).",
        "",
        "## How to cite",
        "",
        f"The emass prediction table KR*-2020, {p.get('emass_version', 'emass')}, commit "
        f"{p.get('commit', '-')}, `tables/krstar-mas20` (made {p.get('started', '-')}). Cite with it the",
        "sources below whose values it contains (the 2020 evaluation for every measured mass and NUBASE2020",
        "for `observed_bound`).",
        "",
        "## Sources and licences",
        "",
        "- measured masses, S and Q: the 2020 Atomic Mass Evaluation, `data/mass.mas20` (W. J. Huang et al.,",
        "  Chinese Physics C 45 (2021) 030002; M. Wang et al., Chinese Physics C 45 (2021) 030003), the file",
        "  the Atomic Mass Data Center publishes, shipped unchanged with its citation and checksum",
        "  (`data/README.md`); its measured superheavy Q-alpha from its reaction file `rct1.mas20` (same",
        "  citation). The files state no licence of their own: cite the evaluation with any value taken;",
        "- `observed_bound`: NUBASE2020 (F. G. Kondev et al., Chinese Physics C 45 (2021) 030001), read from the",
        "  data folder beside the project, not shipped here;",
        "- the time splits: the 1983 (A. H. Wapstra, G. Audi, Nucl. Phys. A 432 (1985) 1), 2003 (`data/AME2003.dat`,",
        "  G. Audi et al., Nucl. Phys. A 729 (2003) 337) and 2012 (M. Wang et al., Chinese Physics C 36 (2012) 1603)",
        "  evaluations, as the AMDC published them;",
        "- FRDM2012 (P. Moller, A. J. Sierk, T. Ichikawa, H. Sagawa, At. Data Nucl. Data Tables 109-110 (2016) 1),",
        "  compared with only, read from the peers folder beside the project; not shipped here;",
        "- everything else is computed by emass; the project states no licence yet (no LICENSE file), so ask",
        "  its authors before redistributing the table.",
        "",
        "## Files",
        "",
        "| file | what it holds |",
        "|---|---|",
        "| `table.csv` | one row per nucleus, one header line of names (`numpy.genfromtxt(f, delimiter=',', "
        "names=True, comments='#', dtype=None, encoding=None)`, `pandas.read_csv(f, comment='#')`); a missing "
        "value is an empty field |",
        "| `table.json` | `units`, `columns` and `rows` (`pandas.DataFrame(json.load(f)['rows'])`); missing: null |",
        "| `table.txt` | the same in fixed-width columns, one blank between fields and none inside one "
        "(`pandas.read_csv(f, sep=r'\\s+', comment='#', na_values='-')`); missing: `-`; the columns' "
        "positions below |",
        "| `driplines.csv` | per Z and side the drip lines, their ranges, whether the band closes, FRDM2012's |",
        "| `summary.json` | the accuracy, the drip lines, the time splits and the comparison figures, and how the "
        "table was made |",
        "| `krstar-mas20.corr` | the trained correction (`emass correct --correction`) |",
        "| `run/`, `extend/` | the runs themselves: `EMASS.DAT`, `details.txt`, `EMASS.SETTINGS` (resumable) |",
        "| `*.png` | the pictures below |",
        "",
        "## Columns",
        "",
        "| column | meaning | characters in table.txt |",
        "|---|---|---|",
    ]
    positions = {c: (a, b) for c, _, a, b in (layout or [])}
    lines += [f"| `{c}` | {COLUMN_TEXT.get(c, c)} | {positions[c][0]}-{positions[c][1]} |" if c in positions
              else f"| `{c}` | {COLUMN_TEXT.get(c, c)} | |" for c in columns]
    lines += [
        "",
        "A separation energy or Q-value is the measured one wherever the 2020 evaluation measures both masses,",
        "so that no nucleus is called unbound against its own measured separation energies; the values of the",
        "corrected theory alone stand beside them (`*_corrected`).",
        "",
        "**Mass scale.** `M_th` converts Eth with the program's own constants (-0.7824552 Z + 8.0713984 A): it is",
        "above the same conversion with the 2020 mass excesses of the neutron and the hydrogen atom by",
        "8.03e-5 N - 2.79e-5 Z MeV (+9.3 keV at N = 150, Z = 100). `M_corrected`, `M_recommended` and every S",
        "and Q are on the 2020 scale everywhere: the correction is trained on the 2020 masses moved onto",
        "M_th's scale (plus that offset), so that it learns the residual on the 2020 scale, and the corrected",
        "masses are moved back by the same offset (far from the data, where the correction falls to zero,",
        "M_corrected is M_th minus the offset). `M_correction` is `M_corrected - M_th`: the learned correction",
        "minus the offset.",
        "",
    ]
    h = summary.get("hyperparameters", {})
    lines += ["## The correction and its error model", "",
              "`emass correct` (docs/correction.md): a Gaussian process over (Z, N) of the residuals Mexp - M_th,",
              "kernel w(a) w(b) s^2 rho(a, b) + f v(a) v(b) sn^2 rho(a, b) [same parities of Z and N] +",
              "(1 - f) (v(a) sn)^2 [same nucleus], rho(a, b) = exp(-dZ^2 / (2 lZ^2) - dN^2 / (2 lN^2)), with",
              "the amplitude and the noise scaled by the mass number, w = (A / 100)^-p and v = (A / 100)^-q (the",
              "residuals scatter more in light nuclei than in heavy ones; p and q maximise the marginal",
              "likelihood with the rest). A share f of the noise is the odd-even staggering the model misses,",
              "shared by nearby nuclei of the same parity class and so cancelling in S2n, S2p and Q-alpha, not",
              "in S1n and S1p; sn, q and f maximise the marginal likelihood at the field fitted first, which",
              "keeps the field as the white noise made it. Plus an extrapolation term w(a) w(b) sd^2",
              "(g(a) g(b))^(a/2) exp(-d(a, b)^2 / (2 L^2)), L = 20 steps (g the distance to the nearest training",
              "nucleus, d the distance between the two nuclei; sd from the rim of the training set, the growth",
              "exponent a from the time splits) that widens the bars where the model extrapolates and largely",
              "cancels in a difference of nearby masses. Hyperparameters of the table's correction (trained on",
              "the measured 2020 masses):", ""]
    for pr in h.get("processes", []):
        lines.append(f"- amplitude s = {pr['amplitude']:.3f} MeV, lengths lZ = {pr['length_Z']:.2f} and "
                     f"lN = {pr['length_N']:.2f} steps, noise sn = {pr['noise']:.3f} MeV (at A = 100), "
                     f"exponents p = {pr.get('amplitude_exponent', 0.0):.3f} and q = "
                     f"{pr.get('noise_exponent', 0.0):.3f}, share of the noise within a parity class "
                     f"f = {pr.get('parity_share', 0.0):.3f}")
    if "distance_scale" in h:
        growth = h.get("distance_growth", 1.0)
        lines.append(f"- distance term sd = {h['distance_scale']:.3f} MeV, variance sd^2 g^{growth:g} (a = {growth:g}: "
                     "among 1, 1.25, 1.5, 1.75 and 2 the exponent that maximises the summed log predictive "
                     "density of the later masses over the three time splits below)")
    if "light_mean_factor" in h:
        lines.append(f"- light nuclei apart: below A = {h['light_mass_cut']:.0f}, off the training set, the "
                     f"correction's mean times {h['light_mean_factor']:.2f} (the error bar unchanged): on the "
                     "time splits the full mean extrapolated to newly measured light nuclei adds a bias "
                     "(docs/correction.md)")
    lines.append("")
    lines += [
        "## Accuracy on the measured masses",
        "",
        "rms and mean (theory - experiment) of the mass excess against the measured 2020 masses (MeV), nuclei with",
        "N, Z >= 8; coverage: the share within one and two standard deviations.",
        "",
        "| nuclei | quantity | nuclei | rms | mean | 1 sigma | 2 sigma |",
        "|---|---|---|---|---|---|---|",
        f"| measured in 2020 (trained on them) | M_th | {m['M_th']['nuclei']} | {_f(m['M_th']['rms'])} | "
        f"{_f(m['M_th']['mean'])} | | |",
        f"| measured in 2020 (trained on them) | M_corrected | {m['M_corrected']['nuclei']} | "
        f"{_f(m['M_corrected']['rms'])} | {_f(m['M_corrected']['mean'])} | "
        f"{_pc(m['M_corrected'].get('coverage_1sigma'))} | {_pc(m['M_corrected'].get('coverage_2sigma'))} |",
    ]
    if "peer" in m:
        lines.append(f"| measured in 2020 | FRDM2012 | {m['peer']['nuclei']} | {_f(m['peer']['rms'])} | "
                     f"{_f(m['peer']['mean'])} | | |")
    later = summary.get("measured_after_training")
    if later:
        lines += [
            f"| measured after 2003, trained on AME2003 only | M_th | {later['M_th']['nuclei']} | "
            f"{_f(later['M_th']['rms'])} | {_f(later['M_th']['mean'])} | | |",
            f"| measured after 2003, trained on AME2003 only | M_corrected | {later['M_corrected']['nuclei']} | "
            f"{_f(later['M_corrected']['rms'])} | {_f(later['M_corrected']['mean'])} | "
            f"{_pc(later['M_corrected'].get('coverage_1sigma'))} | "
            f"{_pc(later['M_corrected'].get('coverage_2sigma'))} |",
        ]
        if "peer" in later:
            lines.append(f"| measured after 2003 | FRDM2012 | {later['peer']['nuclei']} | "
                         f"{_f(later['peer']['rms'])} | {_f(later['peer']['mean'])} | | |")
    lines += [""]
    splits = summary.get("time_splits")
    if splits:
        lines += ["## Error bars away from the data: time splits", "",
                  "A correction trained on the measured masses of an older evaluation only, applied to the run, and",
                  "scored on the nuclei the 2020 evaluation measures and the older one did not (N, Z >= 8), by",
                  "distance from the older training set and by side (tools/time_split.py). mean is predicted -",
                  "measured (the bias); mlpd the mean log predictive density. Made by:", "",
                  "    emass correct tables/krstar-mas20/run/EMASS.DAT --reference OLDER --save krstar-OLDER.corr --csv > split.csv",
                  "    emass derive tables/krstar-mas20/run/EMASS.DAT --reference data/mass.mas20 --csv > experiment.csv",
                  "    tools/time_split.py --corrected split.csv --experiment experiment.csv --name 'OLDER -> 2020'",
                  "",
                  "(OLDER: `../shared/data/evaluations/mass.mas83`, `data/AME2003.dat`, "
                  "`../shared/data/evaluations/mass.mas12`; `tools/prediction_table.sh` runs these.)", ""]
        for name, result in splits.items():
            lines += ["### " + name, ""] + time_split.markdown(name, result)
        lines += _bias_text(splits, summary.get("unmeasured_difference_to_peer"))
    lines += _calibration_text(summary)
    lines += _levels_text(summary.get("levels_and_alpha"), "alpha_superheavy" in drawn)
    q = summary.get("superheavy_qalpha")
    if q and q.get("nuclei"):
        lines += ["## Measured superheavy Q-alpha", "",
                  f"On the {q['nuclei']} nuclei with Z >= 100 whose alpha-decay energy the 2020 evaluation measures",
                  "(`rct1.mas20`, values without `#`) and whose mass it does not, the table's Q-alpha misses by",
                  f"{_f(q['rms'])} MeV rms (mean {_f(q['mean'])}); {_pc(q['coverage_1sigma'])} lie within one",
                  f"standard deviation and {_pc(q['coverage_2sigma'])} within two; the median error bar is",
                  f"{_f(q['median_err'])} MeV.", ""]
    d = summary["drip_lines"]
    lines += ["## Drip lines", "",
              "Per nucleus, `bound` says whether its own recommended S1 and S2 of both sides are positive. Per Z",
              "and side (`driplines.csv`), walking away from the valley (from the nucleus nearest the line of beta",
              "stability N - Z = 0.4 A^2 / (A + 200)): the one-nucleon drip line (the last nucleus before the first",
              "with S1 <= 0), the two-nucleon drip line (the same with S2), the first unbound isotope (S1 or S2",
              "<= 0), the last bound isotope (the farthest with S1 and S2 > 0, beyond a gap or not) and the bound",
              "isotopes beyond a gap; each with its range: the same walks with every S one sigma lower (`_near`)",
              "and higher (`_far`). A band is closed when the far walk finds every line inside the computed",
              "nuclei.", ""]
    for side in ("neutron", "proton"):
        x = d[side]
        lines.append(f"- {side} side: {x['elements']} elements, {x['closed']} bands closed; open (the far "
                     f"walk reaches the last nucleus computed) at Z = {_zs(x['open'])}; the central walk itself "
                     f"open at Z = {_zs(x['central_open'])}.")
        gaps = x["beyond_gap"]
        if gaps:
            lines.append(f"  Bound isotopes beyond a gap at Z = {_zs(sorted(int(z) for z in gaps))}.")
    lines.append("")
    e = summary.get("against_experiment")
    if e:
        lines += ["### Against experiment", "",
                  f"{e['known_bound']} nuclei are known to be bound: the ground states of NUBASE2020 with a measured",
                  "half-life not marked particle-unstable (no `p-unst`, no width, not decaying by nucleon emission),",
                  "and the heaviest bound isotopes 24O, 31F, 34Ne, 39Na, 40Mg. Of the "
                  f"{e['in_table']} of them in the table, {len(e['called_unbound'])} are called unbound "
                  f"({len(e['called_unbound_1sigma'])} even at one sigma):", "",
                  "| region | called unbound | unbound at one sigma |", "|---|---|---|"]
        for r, v in sorted(e["by_region"].items()):
            lines.append(f"| {r} | {v['unbound']} | {v['unbound_1sigma']} |")
        lines += ["", "The heaviest known bound isotopes: " +
                  ", ".join(f"{k} {v}" for k, v in e["heaviest_known_bound"].items()) + ".", "",
                  "Most of the known-bound nuclei called unbound are proton-rich and heavy, with no measured",
                  "mass: beyond the proton drip line a heavy nucleus lives behind its Coulomb barrier and decays",
                  "by alpha or beta emission first, so a measured half-life alone does not prove it proton-bound;",
                  "the light ones are the model's weakest region (below).", "",
                  "Called unbound: " + (", ".join(e["called_unbound"]) or "none") + ".",
                  "Nuclei whose measured S1n, S2n, S1p and S2p are all positive and that are called unbound: "
                  f"{len(e['measured_positive_but_unbound'])}.", ""]
    if any(x["compared_with_peer"] for x in d.values()):
        lines += ["### Against FRDM2012", "",
                  f"FRDM2012's file stops at A = {summary.get('peer_largest_A', '-')}: where its walk reaches the",
                  "end of its nuclei, its line is the file's edge, not a drip line, and that element is not compared",
                  "(neutron side open at Z = " + _zs(d["neutron"]["peer_open"]) + "; proton side at Z = " +
                  _zs(d["proton"]["peer_open"]) + "). Where a chain is bound again beyond its first unbound",
                  "isotope (an isolated unbound nucleus, often an odd one), the first unbound isotope and the",
                  "one-nucleon line stop there while the last bound isotope does not: FRDM2012 has such gaps on the",
                  "neutron side at Z = " + _zs(d["neutron"]["peer_beyond_gap"]) + " and this table at Z = " +
                  _zs(sorted(int(z) for z in d["neutron"]["beyond_gap"])) + "; the last bound isotope is the",
                  "line to compare. Elements compared only where both walks found the line:", "",
                  "| side | line | elements | same N | mean N - FRDM2012 | mean for Z <= 104 | largest |",
                  "|---|---|---|---|---|---|---|"]
        for side in ("neutron", "proton"):
            for line, c in d[side]["compared_with_peer"].items():
                lines.append(f"| {side} | {line} | {c['elements']} | {c['same']} | "
                             f"{_f(c['mean_N_minus_peer'], 2)} | {_f(c['mean_N_minus_peer_Z_to_104'], 2)} | "
                             f"{c['largest_N_minus_peer']} |")
        lines.append("")
    u = summary.get("unmeasured_difference_to_peer")
    if u and u["nuclei"]:
        lines += ["## Against FRDM2012 where nothing is measured", "",
                  f"Over the {u['nuclei']} unmeasured nuclei of both tables, the corrected mass minus FRDM2012's",
                  f"has an rms of {_f(u['rms'])} MeV and a mean of {_f(u['mean'])} MeV (largest {_f(u['largest'])} MeV);",
                  f"{_pc(u['within_2sigma'])} of them lie within two of this table's standard deviations. By",
                  "distance from the measured nuclei (steps) and side:", "",
                  "| side | distance | nuclei | mean | rms |", "|---|---|---|---|---|"]
        order = ["1", "2", "3-4", "5-7", "8+", "8-11", "12-19", "20-39", "40+"]
        for s in ("neutron-rich", "proton-rich"):
            for b in order:
                g = u["by_distance_and_side"].get(f"{s}|{b}")
                if g:
                    lines.append(f"| {s} | {b} | {g['nuclei']} | {_f(g['mean'])} | {_f(g['rms'])} |")
        lines += ["", "`chart_peer_difference.png` and `peer_difference_histogram.png` show them.", ""]
    lines += ["## The model's measured limits", "",
              "- light proton-rich nuclei are the worst: 15Ne 3.05 MeV, 14F 2.35, 12O 2.14 MeV off (M_th - Mexp);",
              "- N = Z nuclei are underbound by 0.38 MeV on average: the model has no Wigner term;",
              "- at N = 28, 42Si and 44S come out spherical, where experiment says they are deformed;",
              "- the F to Mg neutron drip lines: see \"Against experiment\" above;",
              "- away from the data the correction falls to zero and the error bars are the distance term's",
              "  extrapolation; the time splits above say how far they hold.", ""]
    lines += ["## Pictures", ""]
    for name, what in (("chart_uncertainty", "the total uncertainty of the recommended masses (log colour scale), "
                                             "with the measured region and the drip lines marked"),
                       ("chart_beta2", "beta2 over the chart, with the measured region and the drip lines"),
                       ("driplines", "the drip lines (last bound isotope) with their bands, FRDM2012's where its "
                                     "file reaches beyond them, the measured masses and the nuclei known bound"),
                       ("s2n_chains", "S2n along chains to the drip line"),
                       ("qalpha_superheavy", "Q-alpha of the superheavy chains with the measured values"),
                       ("alpha_superheavy", "log10 of the partial alpha half-life against A for Z >= 100, a line "
                                            "per Z (bands: Q-alpha -+ sigma), the measured ones marked"),
                       ("chart_peer_difference", "corrected emass - FRDM2012 over the unmeasured nuclei"),
                       ("peer_difference_histogram", "the same as a distribution, with its mean and rms")):
        if name in drawn:
            lines.append(f"- `{name}.png`: {what}")
    lines += [""]
    lines += ["## How it was made", "",
              "    tools/prediction_table.sh            # resumes the runs, then every step below",
              "",
              "1. `emass run --set 'KR*' --Z 8:120 --reference data/mass.mas20 --output-dir tables/krstar-mas20/run "
              "--details tables/krstar-mas20/run/details.txt --quiet` (resumed with `--resume`); beyond the window, "
              "`emass run --set 'KR*' --Z z:z --A a:b ... --output-dir tables/krstar-mas20/extend/Zzzz` for the "
              "elements whose band is open (resumed the same way);",
              "2. `emass correct results/krstar-mas20/EMASS.DAT results/krstar-mas20/extra/EMASS.DAT --reference "
              "work/mas20-on-mth-scale.zNM --save tables/krstar-mas20/krstar-mas20.corr` (the measured 2020 "
              "masses of the training nuclei moved onto M_th's scale, see \"Mass scale\"), then `--correction` "
              "on the runs, the corrected masses, S and Q moved back onto the 2020 scale; the "
              "same trained on `data/AME2003.dat` for the nuclei measured since; the time splits as above;",
              "3. `emass derive` for the rows, the measured masses with their uncertainties and the parametric "
              "uncertainties; `emass derive --levels` on every run for the spins and levels; `emass derive "
              "--alpha --reference` with the recommended masses as a \"Z N M\" table (and with them raised by "
              "0.5 MeV on alternate pairs of elements, for the slope in Q-alpha) for the half-lives; "
              "`tools/prediction_table.py` for the table, the drip lines, the comparisons and the pictures.",
              "",
              f"Commit {p.get('commit', '-')}, started {p.get('started', '-')}, on {p.get('machine', {}).get('cpu', '-')} "
              f"({p.get('machine', {}).get('cores', '-')} cores, {p.get('jobs', '-')} threads); SHA-256 of the tables: "
              f"mass.mas20 {p.get('digests', {}).get('mass.mas20', '-')}, AME2003.dat "
              f"{p.get('digests', {}).get('AME2003.dat', '-')}. Wall time of this invocation: run "
              f"{p.get('wall_seconds', {}).get('run_this_part', '-')} s, correction "
              f"{p.get('wall_seconds', {}).get('correct', '-')} s (the run's earlier parts: the commits of "
              f"`tables/krstar-mas20/run`).",
              ""]
    stage_text(outputs, os.path.join(out, "README.md"), "\n".join(lines))


def read_measured_alpha(path):
    """{(Z, N): log10 of the measured partial alpha half-life (s)} of the
    ground states of NUBASE2020 with a measured half-life and alpha branch."""
    import nubase
    try:
        nb = nubase.read_nubase(path)
    except nubase.NubaseError as e:
        raise InputError(str(e))
    out = {}
    for r in nb[nb.state == 0].itertuples():
        t = nubase.partial_alpha_half_life(r.half_life, r.alpha_branch)
        if r.half_life_limit == "" and not r.half_life_estimated and math.isfinite(t) and t > 0:
            out[(int(r.Z), int(r.N))] = math.log10(t)
    return out


def alpha_class(z, n):
    if z % 2 == 0 and n % 2 == 0:
        return "even-even"
    return "odd-odd" if z % 2 == 1 and n % 2 == 1 else "odd A"


def alpha_rms_by_class(table, measured):
    """rms of the table's log10T_alpha (from its own Qalpha column: the
    recommended masses) against the measured partial alpha half-lives, by
    class of parent, for Z >= 84 and for all Z; and the same split by where
    Qalpha comes from (both masses measured or not)."""
    out = []
    for cls in ("even-even", "odd A", "odd-odd"):
        for zmin in (84, 0):
            entry = {"class": cls, "Zmin": zmin}
            for part, keep in (("all", lambda r: True),
                               ("measured_Q", lambda r: r.get("Qalpha_source") == "measured"),
                               ("not_measured_Q", lambda r: r.get("Qalpha_source") != "measured")):
                d = [r["log10T_alpha"] - measured[k] for k, r in sorted(table.items())
                     if k in measured and k[0] >= zmin and alpha_class(*k) == cls
                     and r.get("log10T_alpha") is not None and keep(r)]
                entry[part] = {"n": len(d), "rms": rms(d) if d else None}
            out.append(entry)
    return out


def read_nubase_results(folder):
    """The agreement of the levels and half-lives with NUBASE2020 that
    tools/compare_nubase.sh wrote (spins.json, alpha.json)."""
    # The folder as the project names it (results/NAME), not where it lies.
    result = {"folder": "/".join(os.path.normpath(os.path.abspath(folder)).split(os.sep)[-2:])}
    for name, key in (("spins.json", "regions"), ("alpha.json", "classes")):
        path = os.path.join(folder, name)
        try:
            result[key] = json.loads(read_text(path, "a JSON file"))[key]
        except (FormatError, OSError, ValueError, KeyError, TypeError) as e:
            raise InputError(f"{path}: not the JSON of tools/nubase_compare.py ({e})")
    return result


def _levels_text(s, picture):
    if not s or not s.get("odd_A_with_Jpi") and not s.get("alpha_unstable"):
        return []
    lines = ["## Spins, parities and alpha half-lives", "",
             "`Jpi_th` and `odd_level` (odd A, and deformed odd-odd below; `emass derive --levels` on the runs): the odd nucleon sits in "
             "the level above",
             "the pairs at the row's shape; deformed (|beta2| >= 0.15, `spin_rule` Omega) its Omega and parity "
             "and the Nilsson",
             "label Omega[N nz Lambda] of its largest oscillator component, spherical (`spin_rule` j) its j and "
             "parity and its",
             f"n l j. {s['odd_A_with_Jpi']} odd-A nuclei ({s['odd_A_deformed']} "
             f"deformed, {s['odd_A_spherical']} spherical).",
             f"Deformed odd-odd nuclei ({s.get('odd_odd_with_K', 0)}, `spin_rule` GM): the K and parity of the two "
             "odd nucleons coupled by the rule of",
             "Gallagher and Moszkowski (intrinsic spins parallel: K = Omega_p + Omega_n when Sigma_p = Sigma_n, "
             "|Omega_p - Omega_n| when not;",
             "docs/model.md), `odd_level` both Nilsson labels (p...+n...); spherical odd-odd nuclei are left "
             "blank (no coupling rule is applied there).", "",
             "`log10T_alpha` (every nucleus with Q-alpha > 0: "
             f"{s['alpha_unstable']}): log10 of the partial alpha half-life in seconds",
             "from the table's own `Qalpha`, by the formula of G. Royer, J. Phys. G: Nucl. Part. Phys. 26 (2000) "
             "1149,",
             "log10 T = a + b A^(1/6) Z^(1/2) + c Z / Qalpha^(1/2) with the constants of its four classes of "
             "parent",
             "(docs/model.md); `log10T_alpha_low` and `log10T_alpha_high` the same at Qalpha + sigma and "
             "Qalpha - sigma",
             "(`Qalpha_err`; high missing where Qalpha - sigma <= 0). The constants of the odd classes hold the "
             "average",
             "hindrance: an unfavoured decay of an odd nucleus can be slower by orders of magnitude.", ""]
    nb = s.get("nubase2020")
    if nb:
        lines += [f"Against NUBASE2020 (`{nb['folder']}`, `tools/compare_nubase.sh`; docs/results.md): the "
                  "predicted Omega-parity or",
                  "J-parity of the odd-A ground states against the measured ones (firm: no parentheses; values "
                  "from systematics left out),",
                  "beside the spherical order of the same potential:", "",
                  "| odd A | firm | agree | spherical baseline | tentative | agree |", "|---|---|---|---|---|---|"]
        for r in nb["regions"]:
            if r["kind"] != "odd A":
                continue
            def pc(a, b):
                return f"{a} ({100 * a / b:.0f} %)" if b else "-"
            lines.append(f"| {r['region']} | {r['firm']} | {pc(r['firm_agree'], r['firm'])} | "
                         f"{pc(r['firm_spherical_agree'], r['firm'])} | {r['tentative']} | "
                         f"{pc(r['tentative_agree'], r['tentative'])} |")
        lines.append("")
    tq = s.get("alpha_with_table_Qalpha")
    if tq:
        measured_q = {(c["class"], c["Zmin"]): c.get("with_measured_Q") or {}
                      for c in (nb or {}).get("classes", [])}
        lines += ["rms of log10 T (s) against the measured partial alpha half-lives of NUBASE2020 (ground states,",
                  "half-life over the alpha branch, both measured), with the table's own `Qalpha` column (`log10T_alpha`:",
                  "the recommended masses, so the measured Q-alpha wherever both masses are measured), split by",
                  "where that Q-alpha comes from; beside it, the formula at the measured Q-alpha of every parent",
                  "(what the formula can do; " + (f"`{nb['folder']}`" if nb else "not available") + "):", "",
                  "| parents | n | the table's Qalpha | n | of them measured | n | of them not measured | n | "
                  "measured Q-alpha |", "|---|---|---|---|---|---|---|---|---|"]
        for c in tq:
            where = f", Z >= {c['Zmin']}" if c.get("Zmin") else ", all Z"
            m = measured_q.get((c["class"], c["Zmin"]), {})
            cells = " | ".join(f"{c[k]['n']} | {_f(c[k]['rms'], 2)}" for k in ("all", "measured_Q", "not_measured_Q"))
            lines.append(f"| {c['class']}{where} | {cells} | {m.get('n', '-')} | {_f(m.get('rms'), 2)} |")
        lines.append("")
    if picture:
        lines += ["![superheavy alpha chains](alpha_superheavy.png)", ""]
    return lines


def _calibration_text(summary):
    """The calibration the table is held to, each figure beside its target,
    met or missed: the measured superheavy Q-alpha, the distance bins of the
    1983 -> 2020 split with 30 or more nuclei, the light nuclei of the 2003 ->
    2020 split."""
    def verdict(ok):
        return "met" if ok else "**missed**"
    rows = []
    q = summary.get("superheavy_qalpha") or {}
    if q.get("nuclei"):
        c = q["coverage_1sigma"]
        rows.append(f"| measured superheavy Q-alpha (Z >= 100, mass not measured), within 1 sigma | {q['nuclei']} | "
                    f"{_pc(c)} | 55-85 % | {verdict(0.55 <= c <= 0.85)} |")
    splits = summary.get("time_splits") or {}
    m83 = (splits.get("1983 -> 2020") or {}).get("M", {})
    import time_split
    for b, _, _ in time_split.BINS:
        g = m83.get(f"distance|{b}")
        if g and g.get("nuclei", 0) >= 30:
            c = g["coverage_1sigma"]
            rows.append(f"| 1983 -> 2020, masses at {b} steps, within 1 sigma | {g['nuclei']} | {_pc(c)} | 60-76 % | "
                        f"{verdict(0.60 <= c <= 0.76)} |")
    light = (splits.get("2003 -> 2020") or {}).get("M", {}).get("A<60|all")
    if light and light.get("nuclei"):
        c = light["coverage_1sigma"]
        rows.append(f"| 2003 -> 2020, A < 60, within 1 sigma | {light['nuclei']} | {_pc(c)} | at least 55 % | "
                    f"{verdict(c >= 0.55)} |")
        rows.append(f"| 2003 -> 2020, A < 60, rms corrected (KR* alone), MeV | {light['nuclei']} | "
                    f"{_f(light['rms'])} ({_f(light.get('rms_th'))}) | not above KR* alone | "
                    f"{verdict(light['rms'] <= light.get('rms_th', float('inf')))} |")
    if not rows:
        return []
    return ["### Calibration: where it stands", "",
            "The targets the table's error bars are held to, from the figures above and the measured superheavy",
            "Q-alpha below:", "",
            "| check | n | figure | target | |", "|---|---|---|---|---|"] + rows + [""]


def _bias_text(splits, peer):
    """What the splits say of the bias at distance, in words made from their
    figures, beside the offset from FRDM2012 at the same distances."""
    out = ["### Bias at distance", ""]
    for name, result in splits.items():
        parts = []
        for s in ("neutron-rich", "proton-rich"):
            far = [(b, result["M"].get(f"{s}|{b}")) for b in ("3-4", "5-7", "8+")]
            far = [(b, g) for b, g in far if g and g.get("nuclei", 0) >= 10]
            if far:
                parts.append(f"{s}: " + ", ".join(f"{g['mean']:+.2f} MeV at {b} steps ({g['nuclei']})"
                                                  for b, g in far))
        if parts:
            out.append(f"- {name}: mean predicted - measured, " + "; ".join(parts) + ".")
    out += ["", "A positive mean is a mass predicted too high (too little binding)."]
    groups = (peer or {}).get("by_distance_and_side", {})
    if groups:
        def offsets(side, bins):
            return ", ".join(f"{groups[f'{side}|{b}']['mean']:+.2f} at {b}" for b in bins
                             if f"{side}|{b}" in groups)
        out += [f"This table minus FRDM2012 on the unmeasured nuclei (MeV, by steps from the data): neutron-rich "
                f"{offsets('neutron-rich', ('1', '2', '3-4', '5-7', '8-11', '12-19', '20-39', '40+'))}; "
                f"proton-rich {offsets('proton-rich', ('1', '2', '3-4', '5-7', '8-11', '12-19', '20-39'))}.",
                "The splits reach a few steps only: where they reach, they show no drift of KR* of the size of",
                "that offset; beyond them, where the offset grows to several MeV, no measured mass can say which",
                "table drifts."]
    out.append("")
    return out


if __name__ == "__main__":
    # Every failure a message and its status (2 an input, 4 an output, 70
    # internal), never a traceback.
    sys.exit(run("prediction_table.py", main, sys.argv[1:]))
