#!/usr/bin/python3
"""Scores a correction trained on an older mass evaluation on the nuclei first
measured later: the honest test of the table's error bars away from the data.

    tools/time_split.py --corrected SPLIT.csv --experiment EXPERIMENT.csv
        [--name NAME] [--json OUT.json]

SPLIT.csv       `emass correct RUN/EMASS.DAT --reference OLDER --csv`: the run
                corrected by a process trained on the measured masses of the
                older edition (its `trained` and `distance` columns)
EXPERIMENT.csv  `emass derive RUN/EMASS.DAT --reference mass.mas20 --csv`: the
                2020 masses, separation energies and Q-values with their
                uncertainties

Scored are the nuclei (Z, N >= 8) with a measured 2020 mass that the older
edition did not measure; for S2n and Q-alpha the values measured in 2020
whose nuclei are not both in the training set. Each is binned by its distance
from the training set in steps (sqrt(dZ^2 + dN^2) of the nearest training
nucleus, for a difference the farther of its two nuclei; bins 1, 2, 3-4, 5-7,
8 and more, a distance rounded to the nearest step) and by side (neutron-rich
when N - Z is above the line of beta stability 0.4 A^2 / (A + 200), otherwise
proton-rich), and for the masses also by A < 60 and A >= 60. For each group:
the number of values, the rms and the mean of predicted - measured (the mean
is the bias), the share within one and two standard deviations (the
prediction's and the measurement's combined) and the mean log predictive
density (nats; higher is better); for the masses also rms and mean of KR*
alone (M_th). Writes the tables as Markdown on standard output and, with
--json, every figure to OUT.json.
"""

import csv
import json
import math
import sys

from emass_files import ArgumentParser, FormatError, Outputs, finite, print_then_commit, read_text, run

BINS = (("1", 1, 1), ("2", 2, 2), ("3-4", 3, 4), ("5-7", 5, 7), ("8+", 8, 10 ** 9))


def read_columns(path, required):
    """{(Z, N): {column: value or None}} of an emass CSV (# lines are notes)."""
    lines = read_text(path, "a CSV table").splitlines()
    body = [(k + 1, l) for k, l in enumerate(lines) if l.strip() and not l.startswith("#")]
    if not body:
        raise FormatError(f"{path}: no header line")
    header = next(csv.reader([body[0][1]]))
    missing = [c for c in list(required) + ["Z", "N"] if c not in header]
    if missing:
        raise FormatError(f"{path}:{body[0][0]}: no column {', '.join(missing)}")
    rows = {}
    for line, text in body[1:]:
        fields = next(csv.reader([text]))
        if len(fields) != len(header):
            raise FormatError(f"{path}:{line}: {len(fields)} fields where the header has {len(header)}")
        record = dict(zip(header, fields))
        try:
            key = (int(record["Z"]), int(record["N"]))
        except ValueError:
            raise FormatError(f"{path}:{line}: Z or N is not a whole number: {record['Z']!r}, {record['N']!r}")
        if key in rows:
            raise FormatError(f"{path}:{line}: Z = {key[0]}, N = {key[1]} stands twice")
        rows[key] = {c: (finite(record[c], f"{path}:{line}: {c}") if record[c].strip() else None)
                     for c in required}
    return rows


def distance_bin(d):
    step = int(math.floor(d + 0.5))
    for name, lo, hi in BINS:
        if lo <= step <= hi:
            return name
    return None


def side(z, n):
    a = z + n
    return "neutron-rich" if (n - z) > 0.4 * a * a / (a + 200.0) else "proton-rich"


def scores(items):
    """Figures of a list of (predicted - measured, sigma, theory - measured or None)."""
    out = {"nuclei": len(items)}
    if not items:
        return out
    d = [x for x, _, _ in items]
    out["rms"] = math.sqrt(sum(x * x for x in d) / len(d))
    out["mean"] = sum(d) / len(d)
    out["coverage_1sigma"] = sum(abs(x) <= s for x, s, _ in items) / len(items)
    out["coverage_2sigma"] = sum(abs(x) <= 2 * s for x, s, _ in items) / len(items)
    out["mean_log_predictive_density"] = sum(
        -0.5 * math.log(2 * math.pi * s * s) - 0.5 * (x / s) ** 2 for x, s, _ in items) / len(items)
    th = [t for _, _, t in items if t is not None]
    if len(th) == len(items):
        out["rms_th"] = math.sqrt(sum(t * t for t in th) / len(th))
        out["mean_th"] = sum(th) / len(th)
    return out


QUANTITIES = (  # name, the nuclei it is made of (offsets of Z, N)
    ("M", ((0, 0),)),
    ("S2n", ((0, 0), (0, -2))),
    ("Qalpha", ((0, 0), (-2, -2))),
)


def split_scores(corrected, experiment):
    """Every group's figures: {quantity: {"all": ..., "by_distance": {bin: ...},
    "by_side": {side: {bin: ...}}, "by_region": {...}}}."""
    result = {}
    for q, parts in QUANTITIES:
        pred, err = ("M_corrected", "M_corrected_err") if q == "M" else (q + "_corrected", q + "_corrected_err")
        meas, meas_err = ("M_exp", "M_exp_err") if q == "M" else (q + "_exp", q + "_exp_err")
        groups = {}
        for (z, n), c in corrected.items():
            e = experiment.get((z, n))
            if z < 8 or n < 8 or e is None or e.get(meas) is None:
                continue
            if c.get(pred) is None or c.get(err) is None:
                continue
            members = [corrected.get((z + dz, n + dn)) for dz, dn in parts]
            if any(m is None for m in members):
                continue
            if all(m["trained"] == 1 for m in members):
                continue  # nothing of it is new
            dist = max(m["distance"] for m in members)
            b = distance_bin(dist)
            sigma = math.hypot(c[err], e.get(meas_err) or 0.0)
            if b is None or sigma <= 0:
                continue
            th = None
            if q == "M":
                th = c["M_th"] - e[meas]
            item = (c[pred] - e[meas], sigma, th)
            groups.setdefault(("all", "all"), []).append(item)
            groups.setdefault(("distance", b), []).append(item)
            groups.setdefault((side(z, n), b), []).append(item)
            groups.setdefault((side(z, n), "all"), []).append(item)
            groups.setdefault(("A<60" if z + n < 60 else "A>=60", "all"), []).append(item)
        result[q] = {f"{g}|{b}": scores(v) for (g, b), v in sorted(groups.items())}
    return result


def _f(x, digits=3):
    return "-" if x is None else f"{x:.{digits}f}"


def _pc(x):
    return "-" if x is None else f"{100 * x:.0f} %"


def markdown(name, result):
    """The tables of one split as Markdown lines."""
    lines = []
    order = ["all|all"] + [f"distance|{b}" for b, _, _ in BINS] + [
        f"{s}|{b}" for s in ("neutron-rich", "proton-rich") for b in ["all"] + [x for x, _, _ in BINS]] + [
        "A<60|all", "A>=60|all"]
    for q in ("M", "S2n", "Qalpha"):
        groups = result.get(q, {})
        th = q == "M"
        head = "| nuclei | distance | n | rms | mean | 1 sigma | 2 sigma | mlpd |"
        rule = "|---|---|---|---|---|---|---|---|"
        if th:
            head += " rms KR* | mean KR* |"
            rule += "---|---|"
        lines += [f"{name}: {'the masses' if th else q}", "", head, rule]
        for key in order:
            s = groups.get(key)
            if not s or not s["nuclei"]:
                continue
            g, b = key.split("|")
            row = (f"| {'all' if g in ('all', 'distance') else g} | {'all' if b == 'all' else b} | "
                   f"{s['nuclei']} | {_f(s['rms'])} | {_f(s['mean'])} | {_pc(s['coverage_1sigma'])} | "
                   f"{_pc(s['coverage_2sigma'])} | {_f(s['mean_log_predictive_density'], 2)} |")
            if th:
                row += f" {_f(s.get('rms_th'))} | {_f(s.get('mean_th'))} |"
            lines.append(row)
        lines.append("")
    return lines


def load(corrected_path, experiment_path):
    need = ["trained", "distance", "M_th", "M_corrected", "M_corrected_err"]
    for q in ("S2n", "Qalpha"):
        need += [q + "_corrected", q + "_corrected_err"]
    corrected = read_columns(corrected_path, need)
    need = ["M_exp", "M_exp_err"]
    for q in ("S2n", "Qalpha"):
        need += [q + "_exp", q + "_exp_err"]
    experiment = read_columns(experiment_path, need)
    return split_scores(corrected, experiment)


def main(argv):
    p = ArgumentParser(prog="time_split.py", description=__doc__.split("\n\n")[0])
    p.add_argument("--corrected", required=True, metavar="SPLIT.csv",
                   help="emass correct RUN/EMASS.DAT --reference OLDER --csv")
    p.add_argument("--experiment", required=True, metavar="EXPERIMENT.csv",
                   help="emass derive RUN/EMASS.DAT --reference mass.mas20 --csv")
    p.add_argument("--name", default="split", help="the split's name in the tables (split)")
    p.add_argument("--json", metavar="OUT.json", help="write every figure to this file too")
    args = p.parse_args(argv)
    result = load(args.corrected, args.experiment)
    outputs = Outputs([args.corrected, args.experiment])
    try:
        if args.json:
            def write(temporary):
                with open(temporary, "w") as f:
                    json.dump({"name": args.name, "scores": result}, f, indent=1, sort_keys=True)
                    f.write("\n")
            outputs.stage(args.json, write)
        # The tables out before the JSON takes its name: a standard output that
        # cannot be written changes no file.
        print_then_commit(outputs, markdown(args.name, result))
    finally:
        outputs.discard()
    return 0


if __name__ == "__main__":
    sys.exit(run("time_split.py", main, sys.argv[1:]))
