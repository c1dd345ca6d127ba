#!/usr/bin/python3
"""The prediction table: one row per nucleus of a run over the chart, from the
outputs of emass's own commands, with drip lines, a comparison with a
published table and the pictures.

    tools/prediction_table.py --rows ROWS.csv --corrected CORRECTED.csv
        --validation VALIDATION.csv [--parametric PARAMETRIC.csv]
        [--experiment EXPERIMENT.csv] [--peer FRDM2012.csv]
        [--later LATER.dat] --out DIR [--provenance FILE] [--no-pictures]

ROWS.csv        `emass derive RUN/EMASS.DAT --rows --csv`: the shape, Esh, Eth
                and Mth of every nucleus of the run
CORRECTED.csv   `emass correct ... --apply --csv`: the correction, the
                corrected mass and its uncertainty, the separation energies
                and Q-values from the corrected masses with theirs
VALIDATION.csv  the same, from a correction trained on an older table only
                (for the accuracy on nuclei measured after it)
PARAMETRIC.csv  `emass derive --covariance COV --csv`: M_th_err
EXPERIMENT.csv  `emass derive --reference mass.mas20 --csv`: M_exp and its
                uncertainty M_exp_err where the evaluation gives them
FRDM2012.csv    the published table to compare with (Z,N,A,...,M_th,...)
LATER.dat       "Z N M": the nuclei measured after the older table

Writes into DIR: table.csv, table.json, table.txt (fixed width), driplines.csv,
summary.json (every figure the README quotes) and the pictures. A file that
lacks a column it needs, a row whose nucleus stands twice or a value that is
not a number is refused with the file, the line and status 2.
"""

import csv
import io
import json
import math
import os
import sys

from emass_files import M_HYDROGEN, M_NEUTRON, ArgumentParser, FormatError, Outputs, finite, read_text, run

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


def read_csv(path, required, optional=()):
    """{(Z, N): {column: value}} of a CSV with # notes and one header line."""
    lines = lines_of(path, "a CSV table")
    body = [(k + 1, l) for k, l in enumerate(lines) if l.strip() and not l.startswith("#")]
    if not body:
        raise InputError(f"{path}: no header line")
    header_line, header = body[0][0], next(csv.reader([body[0][1]]))
    missing = [c for c in list(required) + ["Z", "N"] if c not in header]
    if missing:
        raise InputError(f"{path}:{header_line}: no column {', '.join(missing)}")
    wanted = [c for c in list(required) + list(optional) if c in header]
    rows = {}
    for line, text in body[1:]:
        fields = next(csv.reader([text]))
        if len(fields) != len(header):
            raise InputError(f"{path}:{line}: {len(fields)} fields where the header has {len(header)}")
        record = dict(zip(header, fields))
        try:
            key = (int(record["Z"]), int(record["N"]))
        except ValueError:
            raise InputError(f"{path}:{line}: Z or N is not a whole number: {record['Z']!r}, {record['N']!r}")
        if key in rows:
            raise InputError(f"{path}:{line}: Z = {key[0]}, N = {key[1]} stands twice")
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


def recommended(row):
    if row.get("M_exp") is not None:
        return row["M_exp"], row.get("M_exp_err"), "measured"
    if row.get("M_corrected") is not None:
        return row["M_corrected"], row.get("M_corrected_err"), "corrected theory"
    return None, None, "none"


def drip_lines(table):
    """Per Z: the last bound nucleus on each side, walking away from the
    valley, and the range its error bars allow.

    Both walks start in the valley, at the nucleus of the chain nearest the
    line of beta stability (_valley). The neutron side walks N up until S1n or S2n is no longer
    positive; the drip nucleus is the one before. The range takes the same
    walk with S - sigma (the earliest the line may be) and with S + sigma (the
    latest). The proton side walks N down with S1p and S2p. A walk that never
    fails ends at the edge of the window, flagged 'beyond window'; one whose
    first unbound nucleus is followed by two bound ones is flagged 'bound
    again' (an isolated unbound nucleus, often an odd one)."""
    by_z = {}
    for (z, n) in table:
        by_z.setdefault(z, []).append(n)
    result = {}
    for z, ns in sorted(by_z.items()):
        ns.sort()
        valley = _valley(z, ns)

        def separations(s1, s2, shift):
            def values(n):
                r = table[(z, n)]
                a, b = r.get(s1 + "_corrected"), r.get(s2 + "_corrected")
                if a is None or b is None:
                    return None
                return (a + shift * (r.get(s1 + "_corrected_err") or 0.0),
                        b + shift * (r.get(s2 + "_corrected_err") or 0.0))
            return values

        side = {}
        for name, order, s1, s2 in (("neutron", [n for n in ns if valley is None or n >= valley], "S1n", "S2n"),
                                    ("proton", [n for n in ns[::-1] if valley is None or n <= valley],
                                     "S1p", "S2p")):
            central, edge, again = _walk(order, separations(s1, s2, 0.0))
            early, _, _ = _walk(order, separations(s1, s2, -1.0))
            late, late_edge, _ = _walk(order, separations(s1, s2, +1.0))
            side[name] = {"N": central, "beyond_window": edge, "N_early": early, "N_late": late,
                          "late_beyond_window": late_edge, "bound_again": again}
        result[z] = side
    return result


def _valley(z, ns):
    """The N of the chain nearest the line of beta stability, N - Z = 0.4 A^2 / (A + 200):
    where both walks start, the same for this table and the published one."""
    return min(ns, key=lambda n: (abs((n - z) - 0.4 * (z + n) ** 2 / (z + n + 200.0)), n)) if ns else None


def _walk(order, separations):
    """(last bound N, whether the walk reached the window's edge, whether the
    two nuclei after the first unbound one are bound again); (None, False,
    False) where no nucleus of the walk has both separation energies (the
    lightest elements of the run, whose neighbours below are not in it).
    separations(n) gives (S1, S2) or None where a neighbour is missing."""
    last = None
    for i, n in enumerate(order):
        s = separations(n)
        if s is None:
            if last is None:
                continue  # the first nuclei of the walk have no neighbours in the window
            return last, False, False
        if s[0] <= 0.0 or s[1] <= 0.0:
            after = [separations(m) for m in order[i + 1:i + 3]]
            again = len(after) == 2 and all(x is not None and x[0] > 0.0 and x[1] > 0.0 for x in after)
            return last, False, again
        last = n
    return last, last is not None, False


def peer_drip_lines(peer):
    """The same walk on the published masses (no error bars), over its own nuclei."""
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

        n_line, _, n_again = _walk([n for n in ns if n >= valley], neutron)
        p_line, _, p_again = _walk([n for n in ns[::-1] if n <= valley], proton)
        out[z] = {"neutron": n_line, "proton": p_line,
                  "neutron_bound_again": n_again, "proton_bound_again": p_again}
    return out


def rms(values):
    values = list(values)
    return math.sqrt(sum(v * v for v in values) / len(values)) if values else None


def accuracy(rows, keys, value, err=None):
    """rms of value - M_exp over keys, and the 1- and 2-sigma coverage."""
    d = [(rows[k][value] - rows[k]["M_exp"], rows[k].get(err) if err else None)
         for k in keys if rows[k].get(value) is not None and rows[k].get("M_exp") is not None]
    out = {"nuclei": len(d), "rms": rms(x for x, _ in d)}
    if err and d and all(s is not None and s > 0 for _, s in d):
        out["coverage_1sigma"] = sum(abs(x) <= s for x, s in d) / len(d)
        out["coverage_2sigma"] = sum(abs(x) <= 2 * s for x, s in d) / len(d)
        out["mean_log_predictive_density"] = sum(
            -0.5 * math.log(2 * math.pi * s * s) - 0.5 * (x / s) ** 2 for x, s in d) / len(d)
    return out


def main(argv):
    p = ArgumentParser(prog="prediction_table.py", description=__doc__.split("\n\n")[0])
    p.add_argument("--rows", required=True)
    p.add_argument("--corrected", required=True)
    p.add_argument("--validation")
    p.add_argument("--parametric")
    p.add_argument("--experiment")
    p.add_argument("--peer")
    p.add_argument("--later")
    p.add_argument("--out", required=True)
    p.add_argument("--provenance", help="a JSON file of how the inputs were made, copied into summary.json")
    p.add_argument("--no-pictures", action="store_true")
    build(p.parse_args(argv))
    return 0


SHAPE = ("Beta2", "Beta3", "Beta4", "Beta6")


def build(args):
    rows = read_csv(args.rows, ["A", "Esh", "Eth", "Mth"], SHAPE)
    shape = [c for c in SHAPE if any(c in r for r in rows.values())]
    corrected_cols = ["M_correction", "M_corrected", "M_corrected_err", "M_exp"]
    for q in QUANTITIES:
        corrected_cols += [q + "_corrected", q + "_corrected_err"]
    corrected = read_csv(args.corrected, corrected_cols, ["trained", "distance"])
    parametric = read_csv(args.parametric, ["M_th_err"]) if args.parametric else {}
    experiment = read_csv(args.experiment, ["M_exp"], ["M_exp_err"]) if args.experiment else {}
    missing = sorted(set(rows) - set(corrected))
    if missing:
        raise InputError(f"{args.corrected}: no row of Z = {missing[0][0]}, N = {missing[0][1]} "
                         f"(and {len(missing) - 1} more) of {args.rows}")

    table = {}
    for key in sorted(rows):
        r, c = rows[key], corrected[key]
        z, n = key
        row = {"Z": z, "N": n, "A": int(r["A"])}
        for s in shape:
            row[s.lower()] = r.get(s)
        row["Esh"], row["Eth"], row["M_th"] = r["Esh"], r["Eth"], r["Mth"]
        row["M_th_err"] = parametric.get(key, {}).get("M_th_err")
        row["M_correction"] = c["M_correction"]
        row["M_corrected"], row["M_corrected_err"] = c["M_corrected"], c["M_corrected_err"]
        for q in QUANTITIES:
            row[q] = c[q + "_corrected"]
            row[q + "_err"] = c[q + "_corrected_err"]
        e = experiment.get(key, {})
        row["M_exp"] = e.get("M_exp", c["M_exp"])
        row["M_exp_err"] = e.get("M_exp_err")
        for q in QUANTITIES:
            row[q + "_corrected"] = row[q]
            row[q + "_corrected_err"] = row[q + "_err"]
        table[key] = row

    lines = drip_lines(table)
    for (z, n), row in table.items():
        d = lines[z]
        nd, pd = d["neutron"]["N"], d["proton"]["N"]
        if nd is not None and n > nd:
            row["bound"] = "unbound (neutron)"
        elif pd is not None and n < pd:
            row["bound"] = "unbound (proton)"
        else:
            row["bound"] = "bound"
        row["M_recommended"], row["M_recommended_err"], row["source"] = recommended(row)

    inputs = [p for p in (args.rows, args.corrected, args.validation, args.parametric, args.experiment,
                          args.peer, args.later, args.provenance) if p]
    outputs = Outputs(inputs)
    try:
        outputs.folder(args.out, "--out")
        write_all(args, outputs, table, lines, shape)
        outputs.commit()
    finally:
        outputs.discard()


def write_all(args, outputs, table, lines, shape):
    """Every file of the table, staged on `outputs`."""
    columns = (["Z", "N", "A"] + [s.lower() for s in shape] +
               ["Esh", "Eth", "M_th", "M_th_err", "M_correction", "M_corrected", "M_corrected_err"] +
               [x for q in QUANTITIES for x in (q, q + "_err")] +
               ["M_exp", "M_exp_err", "M_recommended", "M_recommended_err", "source", "bound"])
    write_outputs(outputs, args.out, table, columns, shape)

    summary = {"nuclei": len(table)}
    measured = [k for k, r in table.items() if r["M_exp"] is not None]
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
            summary["measured_after_training"]["peer_nuclei_also"] = accuracy(rows_v, both, "M_corrected",
                                                                              "M_corrected_err")
    if peer:
        both = [k for k in measured if peer.get(k, {}).get("M_th") is not None]
        rows_p = {k: {"M_exp": table[k]["M_exp"], "peer": peer[k]["M_th"],
                      "M_corrected": table[k]["M_corrected"], "M_th": table[k]["M_th"]} for k in both}
        summary["measured_2020"]["peer"] = accuracy(rows_p, both, "peer")
        summary["measured_2020"]["same_nuclei"] = {"M_th": accuracy(rows_p, both, "M_th"),
                                                   "M_corrected": accuracy(rows_p, both, "M_corrected")}
        unmeasured = [k for k in table if table[k]["M_exp"] is None and table[k]["M_corrected"] is not None
                      and peer.get(k, {}).get("M_th") is not None]
        diffs = [table[k]["M_corrected"] - peer[k]["M_th"] for k in unmeasured]
        summary["unmeasured_difference_to_peer"] = {
            "nuclei": len(diffs), "rms": rms(diffs),
            "mean": sum(diffs) / len(diffs) if diffs else None,
            "largest": max(diffs, key=abs) if diffs else None,
            "within_2sigma": (sum(abs(table[k]["M_corrected"] - peer[k]["M_th"]) <= 2 * table[k]["M_corrected_err"]
                                  for k in unmeasured) / len(unmeasured)) if unmeasured else None,
        }
    peer_lines = peer_drip_lines(peer) if peer else {}
    write_drip_lines(outputs, args.out, lines, peer_lines)
    summary["drip_lines"] = drip_summary(lines, peer_lines)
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
            table, lines, peer, peer_lines, shape)
    else:
        drawn = []
    write_readme(outputs, args.out, summary, columns, drawn)


def drip_summary(lines, peer_lines):
    out = {}
    for side in ("neutron", "proton"):
        same = differ = 0
        deltas = []
        for z, d in lines.items():
            ours = d[side]["N"]
            theirs = peer_lines.get(z, {}).get(side)
            if ours is None or theirs is None or d[side]["beyond_window"]:
                continue
            deltas.append(ours - theirs)
        out[side] = {
            "elements": sum(1 for d in lines.values() if d[side]["N"] is not None),
            "beyond_window": sum(1 for d in lines.values() if d[side]["beyond_window"]),
            "compared_with_peer": len(deltas),
            "same_as_peer": sum(1 for x in deltas if x == 0),
            "mean_N_minus_peer": sum(deltas) / len(deltas) if deltas else None,
            "largest_N_minus_peer": max(deltas, key=abs) if deltas else None,
            "bound_again": sorted(z for z, d in lines.items() if d[side]["bound_again"]),
            "peer_bound_again": sorted(z for z, d in peer_lines.items()
                                       if z in lines and d.get(side + "_bound_again")),
        }
    return out


def fmt(v, decimals=4):
    if v is None:
        return ""
    if isinstance(v, str):
        return v
    if isinstance(v, int):
        return str(v)
    return f"{v:.{decimals}f}"


def write_outputs(outputs, out, table, columns, shape):
    units = {c: "MeV" for c in columns if c not in ("Z", "N", "A", "source", "bound")
             and c not in [s.lower() for s in shape]}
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
    widths = {c: 4 if c in ("Z", "N", "A") else max(10, len(c) + 1) for c in columns}
    with io.StringIO() as f:
        f.write("# emass prediction table, fixed width; see README.md. Units MeV; - is no value.\n")
        head = []
        for c in columns:
            w = {"bound": 18, "source": 17}.get(c, widths[c])
            head.append(c.rjust(w) if c not in ("source", "bound") else " " + c.ljust(w - 1))
        f.write("#" + "".join(head)[1:] + "\n")
        for key in sorted(table):
            parts = []
            for c in columns:
                w = {"bound": 18, "source": 17}.get(c, widths[c])
                v = table[key][c]
                text = fmt(v) if v is not None else "-"
                parts.append(text.rjust(w) if c not in ("source", "bound") else " " + text.ljust(w - 1))
            f.write("".join(parts) + "\n")
        stage_text(outputs, os.path.join(out, "table.txt"), f.getvalue())


def write_drip_lines(outputs, out, lines, peer_lines):
    with io.StringIO() as f:
        f.write("# last bound nucleus per Z on each side (S1n, S2n > 0; S1p, S2p > 0) from the corrected "
                "masses; early/late: the same walk with S - sigma and S + sigma; beyond_window: the walk "
                "reached the edge of the run's window; bound_again: the two nuclei after the first unbound one "
                "are bound again; peer: the published table's\n")
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["Z", "N_neutron_drip", "N_neutron_early", "N_neutron_late", "neutron_beyond_window",
                    "N_neutron_drip_peer", "N_proton_drip", "N_proton_early", "N_proton_late",
                    "proton_beyond_window", "N_proton_drip_peer", "neutron_bound_again",
                    "neutron_bound_again_peer", "proton_bound_again", "proton_bound_again_peer"])
        for z, d in sorted(lines.items()):
            pl = peer_lines.get(z, {})
            w.writerow([z, fmt(d["neutron"]["N"]), fmt(d["neutron"]["N_early"]), fmt(d["neutron"]["N_late"]),
                        int(d["neutron"]["beyond_window"]), fmt(pl.get("neutron")),
                        fmt(d["proton"]["N"]), fmt(d["proton"]["N_early"]), fmt(d["proton"]["N_late"]),
                        int(d["proton"]["beyond_window"]), fmt(pl.get("proton")),
                        int(d["neutron"]["bound_again"]), fmt(int(pl["neutron_bound_again"]) if pl else None),
                        int(d["proton"]["bound_again"]), fmt(int(pl["proton_bound_again"]) if pl else None)])
        stage_text(outputs, os.path.join(out, "driplines.csv"), f.getvalue())


COLUMN_TEXT = {
    "Z": "proton number", "N": "neutron number", "A": "mass number",
    "beta2": "equilibrium shape coefficient beta2 (as the set varies it)",
    "beta3": "equilibrium beta3", "beta4": "equilibrium beta4", "beta6": "equilibrium beta6",
    "Esh": "shell correction at the equilibrium shape, MeV",
    "Eth": "computed energy (negative binding energy), MeV",
    "M_th": "computed mass excess, MeV (Eth - 0.7824552 Z + 8.0713984 A)",
    "M_th_err": "parametric uncertainty of M_th (one sigma, from the covariance of the set's macroscopic "
                "parameters given the 2020 masses), MeV",
    "M_correction": "the learned correction Mexp - Mth at this nucleus (emass correct), MeV",
    "M_corrected": "M_th + M_correction, MeV",
    "M_corrected_err": "total uncertainty of the corrected mass (one sigma of the true mass about "
                       "M_corrected: the process's field, noise and distance terms), MeV",
    "M_exp": "measured mass excess of the 2020 evaluation (estimated values left out), MeV",
    "M_exp_err": "its uncertainty, MeV",
    "M_recommended": "M_exp where measured, otherwise M_corrected, MeV",
    "M_recommended_err": "the uncertainty of M_recommended, MeV",
    "source": "where M_recommended comes from: measured or corrected theory",
    "bound": "bound, or unbound (neutron) / unbound (proton): beyond the drip line of its Z",
}
for _q, _t in (("S1n", "one-neutron separation energy"), ("S2n", "two-neutron separation energy"),
               ("S1p", "one-proton separation energy"), ("S2p", "two-proton separation energy"),
               ("Qalpha", "Q-value of alpha decay"), ("QbetaMinus", "Q-value of beta-minus decay"),
               ("QEC", "Q-value of electron capture")):
    COLUMN_TEXT[_q] = f"{_t} from the corrected masses, MeV"
    COLUMN_TEXT[_q + "_err"] = (f"its uncertainty (one sigma, from the joint covariance of the corrected "
                                f"masses of the nuclei involved), MeV")


def _zs(values):
    return ", ".join(str(v) for v in values) if values else "none"


def _f(x, digits=3):
    return "-" if x is None else f"{x:.{digits}f}"


def _pc(x):
    return "-" if x is None else f"{100 * x:.1f} %"


def write_readme(outputs, out, summary, columns, drawn):
    """README.md of the table: every figure in it is read from summary.json."""
    m = summary["measured_2020"]
    lines = [
        "# The emass prediction table: the set KR* over the chart, Z = 8 to 120",
        "",
        "Made by `tools/prediction_table.sh` from a clean clone with emass's own commands; nothing in it",
        "is edited by hand, and every figure below is read from `summary.json` beside it.",
        "This file is written by the script too.",
        "",
        f"{summary['nuclei']} nuclei: every nucleus of the program's own mass-number window of each Z",
        "(the range mode of `emass run`) that the run in `run/` holds (see \"How it was made\"; a run",
        "stopped early is resumed by the same script).",
        "",
        "## Files",
        "",
        "| file | what it holds |",
        "|---|---|",
        "| `table.csv` | one row per nucleus, one header line of names (`numpy.genfromtxt(f, delimiter=',', "
        "names=True, comments='#')`, `pandas.read_csv(f, comment='#')`); a missing value is an empty field |",
        "| `table.json` | `units`, `columns` and `rows` (`pandas.DataFrame(json.load(f)['rows'])`); missing: null |",
        "| `table.txt` | the same in fixed-width columns; missing: `-` |",
        "| `driplines.csv` | per Z the last bound nucleus on each side, its range and FRDM2012's |",
        "| `summary.json` | the accuracy, the drip lines and the comparison figures, and how the table was made |",
        "| `krstar-mas20.corr` | the trained correction (`emass correct --correction`) |",
        "| `run/` | the run itself: `EMASS.DAT`, `details.txt`, `EMASS.SETTINGS` (resumable) |",
        "| `*.png` | the pictures below |",
        "",
        "## Columns",
        "",
        "| column | meaning |",
        "|---|---|",
    ]
    lines += [f"| `{c}` | {COLUMN_TEXT.get(c, c)} |" for c in columns]
    lines += [
        "",
        "## Accuracy",
        "",
        "rms of the mass excess against the measured 2020 masses (MeV); coverage: the share of the nuclei",
        "whose measured mass lies within one and two standard deviations of the corrected one.",
        "",
        "| nuclei | quantity | nuclei | rms | 1 sigma | 2 sigma |",
        "|---|---|---|---|---|---|",
        f"| measured in 2020 (trained on them) | M_th | {m['M_th']['nuclei']} | {_f(m['M_th']['rms'])} | | |",
        f"| measured in 2020 (trained on them) | M_corrected | {m['M_corrected']['nuclei']} | "
        f"{_f(m['M_corrected']['rms'])} | {_pc(m['M_corrected'].get('coverage_1sigma'))} | "
        f"{_pc(m['M_corrected'].get('coverage_2sigma'))} |",
    ]
    if "peer" in m:
        lines.append(f"| measured in 2020 | FRDM2012 | {m['peer']['nuclei']} | {_f(m['peer']['rms'])} | | |")
    later = summary.get("measured_after_training")
    if later:
        lines += [
            f"| measured after 2003, trained on AME2003 only | M_th | {later['M_th']['nuclei']} | "
            f"{_f(later['M_th']['rms'])} | | |",
            f"| measured after 2003, trained on AME2003 only | M_corrected | {later['M_corrected']['nuclei']} | "
            f"{_f(later['M_corrected']['rms'])} | {_pc(later['M_corrected'].get('coverage_1sigma'))} | "
            f"{_pc(later['M_corrected'].get('coverage_2sigma'))} |",
        ]
        if "peer" in later:
            lines.append(f"| measured after 2003 | FRDM2012 | {later['peer']['nuclei']} | "
                         f"{_f(later['peer']['rms'])} | | |")
    lines += ["", "The rows of the nuclei measured in 2020 score the table on the nuclei its correction was trained",
              "on. The rows of the nuclei measured after 2003 score a correction trained on AME2003 only, which",
              "never saw them, as the table's predictions of unmeasured nuclei are made; they count those of the",
              "nuclei listed in results/fit-mas20/post2003.dat that the run holds.", ""]
    u = summary.get("unmeasured_difference_to_peer")
    if u and u["nuclei"]:
        lines += ["## Against FRDM2012 where nothing is measured", "",
                  f"Over the {u['nuclei']} unmeasured nuclei of both tables, the corrected mass minus FRDM2012's",
                  f"has an rms of {_f(u['rms'])} MeV and a mean of {_f(u['mean'])} MeV (largest {_f(u['largest'])} MeV);",
                  f"{_pc(u['within_2sigma'])} of them lie within two of this table's standard deviations.",
                  "`chart_peer_difference.png` and `peer_difference_histogram.png` show them.", ""]
    d = summary["drip_lines"]
    lines += ["## Drip lines", "",
              "For each Z, walking away from the valley (from the nucleus of the chain nearest the line of beta",
              "stability N - Z = 0.4 A^2 / (A + 200)), the last nucleus with S1n > 0 and S2n > 0 (neutron side)",
              "and with S1p > 0 and S2p > 0 (proton side), from the corrected masses; the range takes the same",
              "walk with S - sigma and S + sigma. Nuclei beyond stay in the table, marked unbound. A walk that",
              "reaches the edge of the program's window is flagged (`*_beyond_window` in `driplines.csv`);",
              "FRDM2012's line is the same walk on its masses.", "",
              "| side | elements | edge of window reached | compared with FRDM2012 | same N | mean N - FRDM2012 | largest |",
              "|---|---|---|---|---|---|---|"]
    for side in ("neutron", "proton"):
        x = d[side]
        lines.append(f"| {side} | {x['elements']} | {x['beyond_window']} | {x['compared_with_peer']} | "
                     f"{x['same_as_peer']} | {_f(x['mean_N_minus_peer'], 2)} | {x['largest_N_minus_peer']} |")
    lines += ["", "Where the first unbound nucleus of a walk is followed by two bound ones (an isolated unbound",
              "nucleus; `*_bound_again` in `driplines.csv`), the line stops there although the chain is bound",
              "again beyond it. Such stops are at:", ""]
    for side in ("neutron", "proton"):
        x = d[side]
        lines.append(f"- {side} side: emass at Z = {_zs(x['bound_again'])}; "
                     f"FRDM2012 at Z = {_zs(x['peer_bound_again'])}")
    lines += ["", "## Pictures", ""]
    for name, what in (("chart_uncertainty", "the total uncertainty of the corrected masses"),
                       ("chart_beta2", "beta2 over the chart"),
                       ("driplines", "the drip lines with their bands, FRDM2012's and the measured nuclei"),
                       ("s2n_chains", "S2n along chains to the drip line"),
                       ("qalpha_superheavy", "Q-alpha of the superheavy chains"),
                       ("chart_peer_difference", "corrected emass - FRDM2012 over the unmeasured nuclei"),
                       ("peer_difference_histogram", "the same as a distribution")):
        if name in drawn:
            lines.append(f"- `{name}.png`: {what}")
    p = summary.get("provenance", {})
    lines += ["", "## How it was made", "",
              "    tools/prediction_table.sh            # resumes the run, then every step below",
              "",
              "1. `emass run --set 'KR*' --Z 8:120 --reference data/mass.mas20 --output-dir tables/krstar-mas20/run "
              "--details tables/krstar-mas20/run/details.txt --quiet` (resumed with `--resume`);",
              "2. `emass correct results/krstar-mas20/EMASS.DAT results/krstar-mas20/extra/EMASS.DAT --reference "
              "data/mass.mas20 --save tables/krstar-mas20/krstar-mas20.corr`, then `--correction` on the run; the "
              "same trained on `data/AME2003.dat` for the nuclei measured since;",
              "3. `emass derive` for the rows, the measured masses with their uncertainties and the parametric "
              "uncertainties; `tools/prediction_table.py` for the table, the drip lines, the comparison and the pictures.",
              "",
              f"Commit {p.get('commit', '-')}, started {p.get('started', '-')}, on {p.get('machine', {}).get('cpu', '-')} "
              f"({p.get('machine', {}).get('cores', '-')} cores, {p.get('jobs', '-')} threads); SHA-256 of the tables: "
              f"mass.mas20 {p.get('digests', {}).get('mass.mas20', '-')}, AME2003.dat "
              f"{p.get('digests', {}).get('AME2003.dat', '-')}. Wall time of this invocation: run "
              f"{p.get('wall_seconds', {}).get('run_this_part', '-')} s, correction "
              f"{p.get('wall_seconds', {}).get('correct', '-')} s (the run's earlier parts: the commits of "
              f"`tables/krstar-mas20/run`).",
              "",
              "FRDM2012: P. Moller, A. J. Sierk, T. Ichikawa, H. Sagawa, At. Data Nucl. Data Tables 109-110 (2016) 1,",
              "read from the peers folder beside the project; not shipped here.",
              ""]
    stage_text(outputs, os.path.join(out, "README.md"), "\n".join(lines))


if __name__ == "__main__":
    # Every failure a message and its status (2 an input, 4 an output, 70
    # internal), never a traceback.
    sys.exit(run("prediction_table.py", main, sys.argv[1:]))
