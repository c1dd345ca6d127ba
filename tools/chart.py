#!/usr/bin/python3
"""Charts of the nuclides and systematics from a result table.

Reads EMASS.DAT, the JSON of `emass derive --json` (which may take its
experimental masses from another table, `--reference data/mass.mas20`) or
that of `emass correct --json`, and
draws into the output folder:

    chart_residuals   Mth - Mexp over N and Z, diverging colours centred on 0
    chart_beta2       the equilibrium beta2 over N and Z
    chart_esh         the shell correction Esh over N and Z
    residuals_vs_N    Mth - Mexp against N
    s2n_chains        S2n along isotopic chains: theory lines, experiment points
                      (with error bars where the JSON has S2n_exp_err)
    qalpha_heavy      Q-alpha along the heaviest isotopic chains

and, from the JSON of `emass derive --covariance FILE --json` (which adds the
parametric uncertainties M_th_err, S2n_th_err and Qalpha_th_err), or of
`emass correct --json` (the corrected masses M_corrected as the theory,
with their error bars M_corrected_err, S2n_corrected_err and
Qalpha_corrected_err; "Mth" in the titles is then the corrected mass):

    chart_mth_err        the parametric uncertainty of Mth over N and Z
    uncertainty_chains   the uncertainties of S2n along the S2n chains and of
                         Q-alpha along the heaviest chains; the S2n and
                         Q-alpha charts draw them as bands round the theory

The magic numbers 8, 20, 28, 50, 82 and 126 are marked on every chart.

    tools/chart.py EMASS.DAT|derived.json [--out-dir DIR] [--format png|svg|pdf]
                   [--chains Z,Z,...] [--heavy K]

From EMASS.DAT (read by emass_tables, the package's reader) the masses, S2n
and Q-alpha are those `emass derive --json` gives for it: the theory from
Eth, the experiment from the rows' Mexp (a nucleus with Eexp and Mexp both
0 was not in the mass table: no experimental value); a row without an energy
(Eth printed as emass_tables.NO_ENERGY) has no theoretical value. The emass
executable is found as tools/emass_executable.sh finds it ($EMASS first). A
file that is neither form is refused with a message naming it and the line,
status 2.
"""

import os
import sys


from emass_files import (MAGIC, ArgumentParser, FormatError, Outputs, emass_output,  # noqa: E402
                         json_finite, print_then_commit, read_text, run, whole)
import emass_tables as et  # noqa: E402


def parse_emass(path, text):
    """Nuclei {(Z, N): dict} of an EMASS.DAT: the file checked by its reader,
    then its masses, S2n and Q-alpha as `emass derive --json` gives them
    (theory from Eth, experiment from the rows' Mexp)."""
    et.read_emass(path, text=text)
    return parse_derived_json(path, emass_output(["derive", path, "--json"], path))


class _Row(dict):
    """A row of the JSON: every value a finite number or null, A, Z and N
    whole numbers of a nucleus."""

    def __init__(self, path, k, row):
        if not isinstance(row, dict):
            raise FormatError(f"{path}: row {k} of the JSON is not an object")
        for key, value in row.items():
            if value is not None and (isinstance(value, bool) or not isinstance(value, (int, float))):
                raise FormatError(f"{path}: row {k}, {key}: {str(value)[:40]!r} is not a number")
        super().__init__(row)
        a, z, n = self["A"], self["Z"], self["N"]
        if any(v is None or v != int(v) for v in (a, z, n)) or a < 1 or z < 0 or n < 0 or a != z + n:
            raise FormatError(f"{path}: row {k}: A = {a}, Z = {z}, N = {n} is no nucleus")


def parse_derived_json(path, text):
    data = json_finite(text, path, "JSON of emass derive or emass correct")
    try:
        rows = data["rows"]
        if not isinstance(rows, list):
            raise TypeError
        nuclei = {}
        for k, r in enumerate(rows, start=1):
            r = _Row(path, k, r)
            z, n = int(r["Z"]), int(r["N"])
            if (z, n) in nuclei:
                raise FormatError(f"{path}: row {k}: the nucleus A = {int(r['A'])}, Z = {z} stands twice")
            if "M_corrected" in r:
                # emass correct --json: the corrected masses are the theory,
                # their error bars those of the learned correction.
                nuclei[(z, n)] = {
                    "A": int(r["A"]), "Z": z, "N": n, "beta2": r["Beta2"], "esh": None,
                    "mth": r["M_corrected"], "mexp": r["M_exp"],
                    "s2n_th": r["S2n_corrected"], "s2n_exp": r["S2n_exp"],
                    "qa_th": r["Qalpha_corrected"], "qa_exp": r["Qalpha_exp"],
                    "mth_err": r["M_corrected_err"], "s2n_err": r["S2n_corrected_err"],
                    "qa_err": r["Qalpha_corrected_err"], "corrected": True,
                }
                continue
            nuclei[(z, n)] = {
                "A": int(r["A"]), "Z": z, "N": n, "beta2": r["Beta2"], "esh": r["Esh"],
                "mth": r["M_th"], "mexp": r["M_exp"],
                "s2n_th": r["S2n_th"], "s2n_exp": r["S2n_exp"],
                "qa_th": r["Qalpha_th"], "qa_exp": r["Qalpha_exp"],
                # Only with emass derive --covariance.
                "mth_err": r.get("M_th_err"), "s2n_err": r.get("S2n_th_err"), "qa_err": r.get("Qalpha_th_err"),
                # Only with an experimental table that gives uncertainties.
                "s2n_exp_err": r.get("S2n_exp_err"), "qa_exp_err": r.get("Qalpha_exp_err"),
            }
    except (KeyError, TypeError, ValueError) as e:
        raise FormatError(f"{path}: not the JSON of emass derive --json or emass correct --json (no value {e})")
    return nuclei


def read_input(path):
    text = read_text(path, "a result table")
    if text.lstrip().startswith("{"):
        nuclei = parse_derived_json(path, text)
    else:
        nuclei = parse_emass(path, text)
    if not nuclei:
        raise FormatError(f"{path}: holds no nucleus")
    return nuclei


def mark_magic(ax, n_axis=True, z_axis=True):
    """Dashed lines at the magic numbers inside the drawn range (call after plotting)."""
    xlim, ylim = ax.get_xlim(), ax.get_ylim()
    for m in MAGIC:
        if n_axis and xlim[0] <= m <= xlim[1]:
            ax.axvline(m, color="0.45", lw=0.6, ls="--", zorder=0)
        if z_axis and ylim[0] <= m <= ylim[1]:
            ax.axhline(m, color="0.45", lw=0.6, ls="--", zorder=0)
    ax.set_xlim(xlim)
    ax.set_ylim(ylim)


def chart(plt, colors, nuclei, key, title, label, save, centred=True):
    """One cell of 1 x 1 per nucleus over N and Z: the cells tile the chart,
    so a blank is a nucleus without a value, never a gap between markers,
    and a single chain is a row of full cells with whole-number ticks."""
    import numpy as np
    from matplotlib.ticker import MaxNLocator

    points = [(x["N"], x["Z"], x[key]) for x in nuclei.values() if x[key] is not None]
    fig, ax = plt.subplots(figsize=(9, 6.5))
    if points:
        n, z, v = zip(*points)
        n0, z0 = min(n), min(z)
        grid = np.full((max(z) - z0 + 1, max(n) - n0 + 1), np.nan)
        for ni, zi, vi in points:
            grid[zi - z0, ni - n0] = vi
        n_edges = np.arange(n0, max(n) + 2) - 0.5
        z_edges = np.arange(z0, max(z) + 2) - 0.5
        if centred:
            limit = max(abs(min(v)), abs(max(v)), 1e-6)
            norm = colors.TwoSlopeNorm(vmin=-limit, vcenter=0.0, vmax=limit)
            mesh = ax.pcolormesh(n_edges, z_edges, np.ma.masked_invalid(grid), cmap="RdBu_r", norm=norm)
        else:
            mesh = ax.pcolormesh(n_edges, z_edges, np.ma.masked_invalid(grid), cmap="viridis")
        fig.colorbar(mesh, ax=ax, label=label)
        ax.set_xlim(n0 - 2, max(n) + 2)
        ax.set_ylim(z0 - 2, max(z) + 2)
        ax.xaxis.set_major_locator(MaxNLocator(integer=True))
        ax.yaxis.set_major_locator(MaxNLocator(integer=True))
    mark_magic(ax)
    ax.set_xlabel("N")
    ax.set_ylabel("Z")
    ax.set_title(f"{title} ({len(points)} nuclei)")
    fig.tight_layout()
    save(fig)
    plt.close(fig)


def residuals_vs_n(plt, nuclei, save):
    points = [(x["N"], x["mth"] - x["mexp"]) for x in nuclei.values()
              if x["mth"] is not None and x["mexp"] is not None]
    fig, ax = plt.subplots(figsize=(9, 5))
    if points:
        n, d = zip(*points)
        ax.scatter(n, d, s=8, color="tab:blue")
        rms = (sum(v * v for v in d) / len(d)) ** 0.5
        ax.set_title(f"Mth - Mexp against N ({len(d)} nuclei, rms {rms:.3f} MeV)")
    else:
        ax.set_title("Mth - Mexp against N (no nucleus with both values)")
    ax.axhline(0.0, color="k", lw=0.8)
    mark_magic(ax, z_axis=False)
    ax.set_xlabel("N")
    ax.set_ylabel("Mth - Mexp (MeV)")
    fig.tight_layout()
    save(fig)
    plt.close(fig)


def chains_plot(plt, nuclei, chains, key, title, ylabel, save):
    fig, ax = plt.subplots(figsize=(9, 6))
    cmap = plt.get_cmap("tab10")
    drew_theory = drew_experiment = False
    for i, z in enumerate(chains):
        chain = sorted((x for x in nuclei.values() if x["Z"] == z), key=lambda x: x["N"])
        th = [(x["N"], x[key + "_th"]) for x in chain if x[key + "_th"] is not None]
        ex = [(x["N"], x[key + "_exp"]) for x in chain if x[key + "_exp"] is not None]
        color = cmap(i % 10)
        band = [(x["N"], x[key + "_th"], x[key + "_err"]) for x in chain
                if x[key + "_th"] is not None and x[key + "_err"] is not None]
        if band:
            n, v, e = zip(*band)
            ax.fill_between(n, [a - b for a, b in zip(v, e)], [a + b for a, b in zip(v, e)], color=color,
                            alpha=0.25, lw=0)
        if th:
            ax.plot(*zip(*th), "-", color=color, lw=1.2, label=f"Z = {z}")
            drew_theory = True
        if ex:
            # Error bars where the experimental table gives uncertainties
            # (emass derive --reference with an evaluation file).
            errors = [x.get(key + "_exp_err") for x in chain if x[key + "_exp"] is not None]
            yerr = [0.0 if e is None else e for e in errors] if any(e is not None for e in errors) else None
            ax.errorbar(*zip(*ex), yerr=yerr, fmt="o", color=color, ms=3.5, mfc="none", elinewidth=0.8,
                        capsize=1.5, label=None if th else f"Z = {z} (experiment)")
            drew_experiment = True
    mark_magic(ax, z_axis=False)
    ax.set_xlabel("N")
    ax.set_ylabel(ylabel)
    if drew_theory and drew_experiment:
        ax.set_title(title + " (lines: theory, circles: experiment)")
    elif drew_experiment:
        ax.set_title(title + " (circles: experiment; no theoretical values)")
    elif drew_theory:
        ax.set_title(title + " (lines: theory; no experimental values)")
    else:
        ax.set_title(title + " (no values)")
    if chains:
        ax.legend(fontsize=8, ncol=2)
    fig.tight_layout()
    save(fig)
    plt.close(fig)


def uncertainty_chains(plt, nuclei, s2n_chains, heavy_chains, save, corrected=False):
    """The uncertainties of S2n and of Q-alpha along isotopic chains: parametric, or of the corrected masses."""
    fig, axes = plt.subplots(1, 2, figsize=(12, 5))
    cmap = plt.get_cmap("tab10")
    for ax, key, chains, name in ((axes[0], "s2n_err", s2n_chains, "S2n"),
                                  (axes[1], "qa_err", heavy_chains, "Q-alpha")):
        for i, z in enumerate(chains):
            points = sorted((x["N"], x[key]) for x in nuclei.values() if x["Z"] == z and x[key] is not None)
            if points:
                ax.plot(*zip(*points), "-o", color=cmap(i % 10), lw=1.0, ms=2.5, label=f"Z = {z}")
        mark_magic(ax, z_axis=False)
        ax.set_xlabel("N")
        if corrected:
            ax.set_ylabel(f"uncertainty of the corrected {name} (MeV)")
            ax.set_title(f"{name}: one standard deviation of the learned correction")
        else:
            ax.set_ylabel(f"parametric uncertainty of {name} (MeV)")
            ax.set_title(f"{name}: one standard deviation from the fit's covariance")
        if ax.get_legend_handles_labels()[0]:
            ax.legend(fontsize=8, ncol=2)
    fig.tight_layout()
    save(fig)
    plt.close(fig)


def default_chains(nuclei, key, count):
    """The even-Z chains with the most values of `key`, spread over the chart."""
    by_z = {}
    for x in nuclei.values():
        if x[key + "_th"] is not None or x[key + "_exp"] is not None:
            by_z[x["Z"]] = by_z.get(x["Z"], 0) + 1
    even = sorted(z for z in by_z if z % 2 == 0 and by_z[z] >= 3) or sorted(by_z)
    if len(even) <= count:
        return even
    step = (len(even) - 1) / (count - 1)
    return sorted({even[round(i * step)] for i in range(count)})


def main(argv):
    p = ArgumentParser(prog="chart.py", description="Charts of the nuclides from EMASS.DAT or emass derive --json.")
    p.add_argument("input", help="EMASS.DAT, or the JSON of emass derive --json")
    p.add_argument("--out-dir", default=".", help="folder of the pictures (default .)")
    p.add_argument("--format", default="png", choices=["png", "svg", "pdf"], help="picture format (default png)")
    p.add_argument("--chains", help="proton numbers of the S2n chains, e.g. 50,82 (default: up to 8 even-Z "
                                    "chains spread over the file)")
    p.add_argument("--heavy", type=whole(1, 200), default=6,
                   help="how many of the heaviest chains for Q-alpha (default 6)")
    args = p.parse_args(argv)
    chains = None
    if args.chains is not None:
        try:
            chains = [whole(0, 200)(z) for z in args.chains.split(",")]
        except Exception:  # noqa: BLE001 - argparse's ArgumentTypeError
            p.error(f"--chains takes proton numbers (0 to 200) separated by commas, not {args.chains!r}")
        if len(set(chains)) != len(chains) or len(chains) > 50:
            p.error(f"--chains takes at most 50 distinct proton numbers, not {args.chains!r}")
    nuclei = read_input(args.input)

    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.colors as colors
    import matplotlib.pyplot as plt

    # Every picture by the policy of every emass output: never onto the
    # input, never in place of a special file, all written before any takes
    # its name.
    outputs = Outputs([args.input])
    try:
        outputs.folder(args.out_dir, "--out-dir")

        def path(name):
            return os.path.join(args.out_dir, f"{name}.{args.format}")

        def out(name):
            return lambda fig: outputs.stage(path(name), fig.savefig)

        for x in nuclei.values():
            x["residual"] = None if x["mth"] is None or x["mexp"] is None else x["mth"] - x["mexp"]
        chart(plt, colors, nuclei, "residual", "Mth - Mexp", "Mth - Mexp (MeV)", out("chart_residuals"))
        chart(plt, colors, nuclei, "beta2", "Equilibrium beta2", "beta2", out("chart_beta2"))
        chart(plt, colors, nuclei, "esh", "Shell correction Esh", "Esh (MeV)", out("chart_esh"))
        residuals_vs_n(plt, nuclei, out("residuals_vs_N"))
        s2n_chains = chains if chains is not None else default_chains(nuclei, "s2n", 8)
        chains_plot(plt, nuclei, s2n_chains, "s2n", "S2n along isotopic chains", "S2n (MeV)", out("s2n_chains"))
        heavy = sorted({x["Z"] for x in nuclei.values() if x["qa_th"] is not None or x["qa_exp"] is not None})
        chains_plot(plt, nuclei, heavy[-args.heavy:], "qa", "Q-alpha of the heaviest chains", "Q-alpha (MeV)",
                    out("qalpha_heavy"))
        names = ["chart_residuals", "chart_beta2", "chart_esh", "residuals_vs_N", "s2n_chains", "qalpha_heavy"]
        corrected = any(x.get("corrected") for x in nuclei.values())
        if any(x["mth_err"] is not None for x in nuclei.values()):
            what = "Uncertainty of the corrected mass" if corrected else "Parametric uncertainty of Mth"
            chart(plt, colors, nuclei, "mth_err", what, "sigma(Mth) (MeV)", out("chart_mth_err"), centred=False)
            uncertainty_chains(plt, nuclei, s2n_chains, heavy[-args.heavy:], out("uncertainty_chains"), corrected)
            names += ["chart_mth_err", "uncertainty_chains"]
        print_then_commit(outputs, [path(name) for name in names])
    finally:
        outputs.discard()  # what was not committed
    return 0


if __name__ == "__main__":
    sys.exit(run("chart.py", main, sys.argv[1:]))
