#!/usr/bin/python3
"""The predictions of `emass derive` against NUBASE2020.

    tools/nubase_compare.py spins LEVELS SPHERICAL [--quasiparticle QP] [--nubase FILE] [--out-dir DIR]
    tools/nubase_compare.py alpha DERIVED [--table DERIVED] [--corrected DERIVED] [--nubase FILE] [--out-dir DIR]

spins: LEVELS is `emass derive RUN --levels`, SPHERICAL `emass derive RUN
--spherical-levels` of the same run (any form). For every ground state of
NUBASE with an odd A (and, apart, odd-odd) whose spin and parity are given,
the predicted Jpi_th is compared with the measured one: firm assignments and
tentative ones (in parentheses, or several values: agreement with any) apart,
values from systematics (#) left out. By region of the run's shape:
    deformed rare earths   |Beta2| >= 0.15, 150 <= A <= 190
    deformed actinides     |Beta2| >= 0.15, A >= 220
    other deformed         |Beta2| >= 0.15 elsewhere
    near closed shells     |Beta2| < 0.15, the odd nucleon's number within 2
                           of 2, 8, 20, 28, 50, 82 or 126
    transitional           the rest
with the same counts for the baseline at the sphere and, with --quasiparticle
QP (`emass derive RUN --levels --spin-rule quasiparticle` of the same run),
for the lowest-quasiparticle rule beside the plain one. Writes spins.txt
(the tables), spins.json, spins.csv (every nucleus compared) and
spins_chart.png (agreement over the chart) into DIR (default: the current
folder). --nubase: default data/nubase_1.mas20 beside the script's folder.

alpha: DERIVED is `emass derive RUN --alpha --reference data/mass.mas20`:
log10T_alpha_exp (the measured Q) and log10T_alpha_th (the run's Q) against
the measured partial alpha half-lives of the ground states (half-life over the
alpha branch, where both are measured values), rms by class of parent;
--table, a derive with --alpha whose --reference is another mass table (the
recommended masses of a prediction table, whose Q-alpha is the table's
Qalpha column), adds its log10T_alpha_exp as a column; --corrected the same
for a second mass table (the table's corrected theory, M_corrected, alone).
Writes alpha.txt, alpha.json, alpha.csv and alpha_chains.png.

Exit status: 0 done; 2 a file could not be read; 64 a bad command line.
"""
import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import emass_tables as et  # noqa: E402
import nubase  # noqa: E402

MAGIC = (2, 8, 20, 28, 50, 82, 126)
DEFORMED = 0.15
REGIONS = ("deformed rare earths", "deformed actinides", "other deformed", "near closed shells", "transitional")


class Usage(Exception):
    pass


def default_nubase():
    """data/nubase_1.mas20 of the source tree or of the installation the script is in."""
    return os.path.normpath(os.path.join(HERE, "..", "data", "nubase_1.mas20"))


def parse(argv):
    if len(argv) < 2 or argv[1] in ("-h", "--help"):
        raise Usage("help" if len(argv) >= 2 else "give spins or alpha")
    mode = argv[1]
    if mode not in ("spins", "alpha"):
        raise Usage(f"unknown comparison {mode!r}: spins or alpha")
    options = {"--nubase": default_nubase(), "--out-dir": "."}
    if mode == "alpha":
        options["--table"] = None
        options["--corrected"] = None
    else:
        options["--quasiparticle"] = None
    positional = []
    seen = set()
    i = 2
    while i < len(argv):
        a = argv[i]
        if a.startswith("--"):
            name, _, value = a.partition("=")
            if name not in options:
                raise Usage(f"unknown option {name!r}")
            if name in seen:
                raise Usage(f"{name} is given twice")
            seen.add(name)
            if not value:
                i += 1
                if i >= len(argv):
                    raise Usage(f"{name} needs a value")
                value = argv[i]
            options[name] = value
        else:
            positional.append(a)
        i += 1
    wanted = 2 if mode == "spins" else 1
    if len(positional) != wanted:
        raise Usage(f"{mode} takes {wanted} derived table{'s' if wanted > 1 else ''}, not {len(positional)}")
    return mode, positional, options


def region_of(A, Z, N, beta2):
    if abs(beta2) >= DEFORMED:
        if 150 <= A <= 190:
            return REGIONS[0]
        if A >= 220:
            return REGIONS[1]
        return REGIONS[2]
    odd = N if N % 2 else Z
    if min(abs(odd - m) for m in MAGIC) <= 2:
        return REGIONS[3]
    return REGIONS[4]


def agrees(twoJ, parity, values):
    if twoJ is None or math.isnan(twoJ):
        return False
    return any(v[0] == int(twoJ) and v[1] == int(parity) for v in values)


def ground_states(nubase_file):
    nb = nubase.read_nubase(nubase_file)
    gs = nb[nb.state == 0]
    return {(int(r.Z), int(r.N)): r for r in gs.itertuples()}


def need(df, columns, path, what):
    missing = [c for c in columns if c not in df]
    if missing:
        raise et.EmassTableError(f"{path}: no column {missing[0]} (a derive without {what}?)")


def shown(path):
    """A path as the outputs name it: relative to the current folder."""
    return os.path.relpath(path)


def percent(k, n):
    return f"{100.0 * k / n:.0f} %" if n else "-"


def spins(paths, options):
    levels, sphere = (et.read_derived(p) for p in paths)
    checked = [(levels, paths[0], "--levels"), (sphere, paths[1], "--spherical-levels")]
    qp_path = options["--quasiparticle"]
    qp = {}
    if qp_path:
        qp_table = et.read_derived(qp_path)
        checked.append((qp_table, qp_path, "--levels --spin-rule quasiparticle"))
    for df, p, what in checked:
        need(df, ("A", "Z", "N", "Beta2", "twoJ_th", "parity_th", "Jpi_th"), p, what)
    if qp_path:
        qp = {(int(r.Z), int(r.N)): r for r in qp_table.itertuples()}
    states = ground_states(options["--nubase"])
    base = {(int(r.Z), int(r.N)): r for r in sphere.itertuples()}
    rows = []
    for r in levels.itertuples():
        key = (int(r.Z), int(r.N))
        s = states.get(key)
        if s is None or s.jpi_class not in ("firm", "tentative") or math.isnan(r.Beta2):
            continue
        values = tuple(v for v in s.jpi_values if v[1] != 0)
        if not values or (r.A % 2 == 0 and r.Z % 2 == 0):
            continue
        if not isinstance(r.Jpi_th, str):
            continue  # no prediction: a spherical odd-odd nucleus
        b = base.get(key)
        q = qp.get(key)
        rows.append({
            "A": int(r.A), "Z": int(r.Z), "N": int(r.N), "Beta2": r.Beta2,
            "kind": "odd-odd" if r.A % 2 == 0 else "odd A",
            "region": region_of(int(r.A), int(r.Z), int(r.N), r.Beta2), "measured": s.jpi, "class": s.jpi_class,
            "predicted": r.Jpi_th, "rule": getattr(r, "spin_rule", None),
            "label": (r.label_n if r.N % 2 else r.label_p) if r.A % 2 else None,
            "agrees": agrees(r.twoJ_th, r.parity_th, values),
            "spherical": b.Jpi_th if b is not None else None,
            "spherical_agrees": b is not None and agrees(b.twoJ_th, b.parity_th, values),
            "quasiparticle": q.Jpi_th if q is not None and isinstance(q.Jpi_th, str) else None,
            "quasiparticle_agrees": q is not None and agrees(q.twoJ_th, q.parity_th, values),
        })
    table = {}
    for kind in ("odd A", "odd-odd"):
        for region in REGIONS + ("all",):
            for cls in ("firm", "tentative"):
                sel = [x for x in rows if x["kind"] == kind and x["class"] == cls and region in ("all", x["region"])]
                table[(kind, region, cls)] = (len(sel), sum(x["agrees"] for x in sel),
                                              sum(x["spherical_agrees"] for x in sel),
                                              sum(x["quasiparticle_agrees"] for x in sel))
    lines = ["# Ground-state spins and parities against NUBASE2020: agreement of Jpi_th with the measured Jpi",
             f"# {shown(paths[0])} (deformed levels) and {shown(paths[1])} (spherical baseline); "
             f"{shown(options['--nubase'])}" + (f"; {shown(qp_path)} (the lowest-quasiparticle rule)" if qp_path else ""),
             "# firm: no parentheses; tentative: in parentheses or several values (agreeing with any);",
             "# values from systematics (#) left out; odd-odd: the Gallagher-Moszkowski K, deformed only (the",
             "# spherical ones have no prediction and are left out; the baseline has none)", ""]
    summary = {"files": {"levels": shown(paths[0]), "spherical": shown(paths[1]), "nubase": shown(options["--nubase"])},
               "regions": []}
    if qp_path:
        summary["files"]["quasiparticle"] = shown(qp_path)
    for kind in ("odd A", "odd-odd"):
        if qp_path:
            lines += [f"## {kind}", "",
                      "| region | firm | agree | quasiparticle rule | spherical baseline | tentative | agree | "
                      "quasiparticle rule | spherical baseline |",
                      "|---|---|---|---|---|---|---|---|---|"]
        else:
            lines += [f"## {kind}", "",
                      "| region | firm | agree | spherical baseline | tentative | agree | spherical baseline |",
                      "|---|---|---|---|---|---|---|"]
        for region in REGIONS + ("all",):
            nf, af, sf, qf = table[(kind, region, "firm")]
            nt, at, st, qt = table[(kind, region, "tentative")]
            if nf + nt == 0:
                continue
            base_f = f"{sf} ({percent(sf, nf)})" if kind == "odd A" else "-"
            base_t = f"{st} ({percent(st, nt)})" if kind == "odd A" else "-"
            qp_f = f" {qf} ({percent(qf, nf)}) |" if qp_path else ""
            qp_t = f" {qt} ({percent(qt, nt)}) |" if qp_path else ""
            lines.append(f"| {region} | {nf} | {af} ({percent(af, nf)}) |{qp_f} {base_f} | {nt} | "
                         f"{at} ({percent(at, nt)}) |{qp_t} {base_t} |")
            entry = {"kind": kind, "region": region, "firm": nf, "firm_agree": af,
                     "firm_spherical_agree": sf, "tentative": nt, "tentative_agree": at,
                     "tentative_spherical_agree": st}
            if qp_path:
                entry.update({"firm_quasiparticle_agree": qf, "tentative_quasiparticle_agree": qt})
            summary["regions"].append(entry)
        lines.append("")
    # The worst patches of the chart: odd-A nuclei with firm assignments in
    # squares of 10 x 10 in (Z, N), at least 5 of them.
    patches = {}
    for x in rows:
        if x["kind"] == "odd A" and x["class"] == "firm":
            p = patches.setdefault((x["Z"] // 10 * 10, x["N"] // 10 * 10), [0, 0, []])
            p[0] += 1
            p[1] += x["agrees"]
            if not x["agrees"]:
                p[2].append(f"{x['A']}{x['Z']}")
    worst = sorted(((a / n, n, z, nn) for (z, nn), (n, a, _) in patches.items() if n >= 5))[:10]
    lines += ["## The worst patches (odd A, firm; Z and N in tens, at least 5 nuclei)", "",
              "| Z | N | nuclei | agree |", "|---|---|---|---|"]
    for share, n, z, nn in worst:
        lines.append(f"| {z}-{z + 9} | {nn}-{nn + 9} | {n} | {percent(round(share * n), n)} |")
    summary["worst_patches"] = [{"Z": z, "N": nn, "nuclei": n, "agree": round(share * n)} for share, n, z, nn in worst]
    lines.append("")
    os.makedirs(options["--out-dir"], exist_ok=True)
    out = options["--out-dir"]
    with open(os.path.join(out, "spins.txt"), "w") as f:
        f.write("\n".join(lines))
    with open(os.path.join(out, "spins.json"), "w") as f:
        json.dump(summary, f, indent=1)
    import pandas as pd
    pd.DataFrame(rows).to_csv(os.path.join(out, "spins.csv"), index=False)
    chart(rows, os.path.join(out, "spins_chart.png"))
    sys.stdout.write("\n".join(lines))
    return 0


def chart(rows, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, ax = plt.subplots(figsize=(11, 7))
    for cls, marker, fill in (("firm", "s", True), ("tentative", "s", False)):
        for ok, colour, name in ((True, "tab:green", "agrees"), (False, "tab:red", "differs")):
            sel = [x for x in rows if x["class"] == cls and x["agrees"] == ok and x["kind"] == "odd A"]
            ax.scatter([x["N"] for x in sel], [x["Z"] for x in sel], s=9, marker=marker,
                       facecolors=colour if fill else "none", edgecolors=colour, linewidths=0.6,
                       label=f"{cls}, {name} ({len(sel)})")
    for m in MAGIC[2:]:
        ax.axvline(m, color="0.8", lw=0.5, zorder=0)
        ax.axhline(m, color="0.8", lw=0.5, zorder=0)
    ax.set_xlabel("N")
    ax.set_ylabel("Z")
    ax.set_title("Odd-A ground states: predicted J-parity against NUBASE2020 (filled: firm, open: tentative)")
    ax.legend(loc="upper left", fontsize=8)
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    plt.close(fig)


def measured_alpha(nubase_file):
    nb = nubase.read_nubase(nubase_file)
    gs = nb[(nb.state == 0) & (nb.alpha_branch > 0) & ~nb.half_life_estimated & (nb.half_life_limit == "")]
    out = {}
    for r in gs.itertuples():
        t = nubase.partial_alpha_half_life(r.half_life, r.alpha_branch)
        if math.isfinite(t) and t > 0:
            out[(int(r.Z), int(r.N))] = math.log10(t)
    return out


def alpha_class(Z, N):
    if Z % 2 == 0 and N % 2 == 0:
        return "even-even"
    if Z % 2 == 1 and N % 2 == 1:
        return "odd-odd"
    return "odd A"


def rms(values):
    return math.sqrt(sum(v * v for v in values) / len(values)) if values else math.nan


def alpha(paths, options):
    d = et.read_derived(paths[0])
    need(d, ("A", "Z", "N", "log10T_alpha_exp", "log10T_alpha_th"), paths[0], "--alpha")
    def other_q(option):
        if not options[option]:
            return {}
        t = et.read_derived(options[option])
        need(t, ("Z", "N", "log10T_alpha_exp"), options[option], "--alpha")
        return {(int(r.Z), int(r.N)): r.log10T_alpha_exp for r in t.itertuples()}

    tabled = other_q("--table")
    corrected = other_q("--corrected")
    measured = measured_alpha(options["--nubase"])
    rows = []
    for r in d.itertuples():
        key = (int(r.Z), int(r.N))
        if key not in measured:
            continue
        rows.append({"A": int(r.A), "Z": int(r.Z), "N": int(r.N), "class": alpha_class(int(r.Z), int(r.N)),
                     "log10T_measured": measured[key], "with_measured_Q": r.log10T_alpha_exp,
                     "with_run_Q": r.log10T_alpha_th, "with_table_Q": tabled.get(key, math.nan),
                     "with_corrected_Q": corrected.get(key, math.nan)})
    columns = [("with_measured_Q", "measured Q-alpha"), ("with_run_Q", "the run's Q-alpha (M_th)")]
    if tabled:
        columns.append(("with_table_Q", "the table's Q-alpha"))
    if corrected:
        columns.append(("with_corrected_Q", "the corrected theory's Q-alpha (M_corrected)"))
    others = " and ".join(shown(options[o]) for o in ("--table", "--corrected") if options[o])
    lines = ["# Partial alpha half-lives of ground states: log10 T (s) of Royer's formula against NUBASE2020",
             f"# {shown(paths[0])}{' and ' + others if others else ''}; {shown(options['--nubase'])}",
             "# measured: half-life over the alpha branch (A=x or A~x), both measured values, ground states",
             "# rms of log10 T_formula - log10 T_measured; n: the nuclei with both", "",
             "| parents | " + " | ".join(f"n | rms, {name}" for _, name in columns) + " |",
             "|---|" + "---|---|" * len(columns)]
    summary = {"files": {"derived": shown(paths[0]), "table": options["--table"] and shown(options["--table"]),
                         "corrected": options["--corrected"] and shown(options["--corrected"]),
                         "nubase": shown(options["--nubase"])},
               "classes": []}
    for cls in ("even-even", "odd A", "odd-odd"):
        for zmin in (84, 0):
            sel = [x for x in rows if x["class"] == cls and x["Z"] >= zmin]
            cells, entry = [], {"class": cls, "Zmin": zmin}
            for key, _ in columns:
                diffs = [x[key] - x["log10T_measured"] for x in sel if not math.isnan(x[key])]
                cells.append(f"{len(diffs)} | {rms(diffs):.2f}")
                entry[key] = {"n": len(diffs), "rms": round(rms(diffs), 3) if diffs else None}
            summary["classes"].append(entry)
            lines.append(f"| {cls}, {'Z >= 84' if zmin else 'all Z'} | " + " | ".join(cells) + " |")
    lines.append("")
    out = options["--out-dir"]
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "alpha.txt"), "w") as f:
        f.write("\n".join(lines))
    with open(os.path.join(out, "alpha.json"), "w") as f:
        json.dump(summary, f, indent=1)
    import pandas as pd
    pd.DataFrame(rows).to_csv(os.path.join(out, "alpha.csv"), index=False)
    chains(d, rows, os.path.join(out, "alpha_chains.png"))
    sys.stdout.write("\n".join(lines))
    return 0


def chains(d, rows, path):
    """log10 T of the even-Z chains from Z = 100 on against A, the run's Q,
    with the measured half-lives marked."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, ax = plt.subplots(figsize=(10, 6))
    heavy = d[(d.Z >= 100) & (d.Z % 2 == 0) & (d.N % 2 == 0) & d.log10T_alpha_th.notna()]
    for z, g in heavy.groupby("Z"):
        line, = ax.plot(g.A, g.log10T_alpha_th, lw=1, label=f"Z = {z}")
        m = [x for x in rows if x["Z"] == z and x["N"] % 2 == 0]
        ax.scatter([x["A"] for x in m], [x["log10T_measured"] for x in m], color=line.get_color(), s=18,
                   marker="o", edgecolors="k", linewidths=0.5, zorder=3)
    ax.set_ylim(-8, 12)
    shown = heavy[(heavy.log10T_alpha_th > -8) & (heavy.log10T_alpha_th < 12)]
    if len(shown):
        ax.set_xlim(shown.A.min() - 2, shown.A.max() + 2)
    ax.set_xlabel("A")
    ax.set_ylabel("log10 T_alpha (s)")
    ax.set_title("Even-even superheavy alpha emitters: Royer's formula with the run's Q-alpha (lines), "
                 "measured (dots)", fontsize=9)
    ax.legend(fontsize=7, ncol=2)
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    plt.close(fig)


def main(argv):
    try:
        mode, positional, options = parse(argv)
    except Usage as e:
        if str(e) == "help":
            sys.stdout.write(__doc__)
            return 0
        sys.stderr.write(f"nubase_compare: {e}\n{__doc__.splitlines()[2]}\n")
        return 64
    try:
        return spins(positional, options) if mode == "spins" else alpha(positional, options)
    except (et.EmassTableError, nubase.NubaseError) as e:
        sys.stderr.write(f"nubase_compare: {e}\n")
        return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
