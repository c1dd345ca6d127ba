"""The pictures of the prediction table (tools/prediction_table.py draws them
with matplotlib into the table's folder):

    chart_uncertainty   the total uncertainty of the corrected masses over N, Z
    chart_beta2         the equilibrium beta2 over the whole chart
    driplines           the drip lines with the band their error bars allow,
                        the published table's, and the measured nuclei
    s2n_chains          S2n along long chains to the drip line, with bands,
                        experiment and the published table
    qalpha_superheavy   Q-alpha along the superheavy chains, the same way
    alpha_superheavy    log10 of the partial alpha half-life against A for
                        Z >= 100, the measured ones marked
    chart_peer_difference, peer_difference_histogram
                        corrected mass - published mass over the unmeasured
                        nuclei, as a chart and as a distribution
"""

import os

from emass_files import M_HELIUM4, M_NEUTRON, MAGIC


def _magic(ax):
    for m in MAGIC:
        ax.axvline(m - 0.5, color="0.6", lw=0.4)
        ax.axvline(m + 0.5, color="0.6", lw=0.4)
        if m <= 120:
            ax.axhline(m - 0.5, color="0.6", lw=0.4)
            ax.axhline(m + 0.5, color="0.6", lw=0.4)


def _chart(plt, table, values, title, label, save, cmap="viridis", centred=False, log=False, lines=None):
    import numpy
    keys = [k for k in table if values.get(k) is not None]
    fig, ax = plt.subplots(figsize=(11, 7))
    vs = [values[k] for k in keys]
    kw = {}
    if centred:
        lim = max(abs(min(vs)), abs(max(vs))) if vs else 1.0
        kw = {"vmin": -lim, "vmax": lim}
    # One cell per nucleus on the (N, Z) grid, edges at the half-integers, so
    # that neighbours meet edge to edge and an empty cell is a missing nucleus.
    z0 = min(k[0] for k in keys) if keys else 0
    n0 = min(k[1] for k in keys) if keys else 0
    z1 = max(k[0] for k in keys) if keys else 0
    n1 = max(k[1] for k in keys) if keys else 0
    grid = numpy.full((z1 - z0 + 1, n1 - n0 + 1), numpy.nan)
    for k, v in zip(keys, vs):
        grid[k[0] - z0, k[1] - n0] = v
    if log:
        from matplotlib.colors import LogNorm
        positive = [v for v in vs if v > 0]
        kw = {"norm": LogNorm(vmin=min(positive), vmax=max(positive))} if positive else {}
        grid[grid <= 0] = numpy.nan
    sc = ax.pcolormesh(numpy.arange(n0 - 0.5, n1 + 1.0), numpy.arange(z0 - 0.5, z1 + 1.0),
                       numpy.ma.masked_invalid(grid), cmap=cmap, shading="flat", **kw)
    fig.colorbar(sc, ax=ax, label=label)
    _magic(ax)
    if lines is not None:
        _measured_outline(ax, table, numpy)
        _drip_line_curves(ax, lines)
        ax.legend(fontsize=8, loc="upper left")
    ax.set_xlabel("N")
    ax.set_ylabel("Z")
    ax.set_title(title)
    fig.tight_layout()
    save(fig)
    plt.close(fig)


def _measured_outline(ax, table, numpy):
    """The edge of the region of measured masses, drawn as a contour."""
    keys = list(table)
    z0, z1 = min(k[0] for k in keys), max(k[0] for k in keys)
    n0, n1 = min(k[1] for k in keys), max(k[1] for k in keys)
    grid = numpy.zeros((z1 - z0 + 1, n1 - n0 + 1))
    for k, r in table.items():
        if r.get("M_exp") is not None:
            grid[k[0] - z0, k[1] - n0] = 1.0
    ax.contour(numpy.arange(n0, n1 + 1), numpy.arange(z0, z1 + 1), grid, levels=[0.5], colors="k",
               linewidths=0.8)
    ax.plot([], [], color="k", lw=0.8, label="measured masses (2020)")


def _drip_line_curves(ax, lines):
    """The last bound isotope of each Z on both sides."""
    for side, colour in (("neutron", "tab:blue"), ("proton", "tab:red")):
        zs = sorted(z for z, d in lines.items() if d[side]["last_bound"] is not None)
        ax.step([lines[z][side]["last_bound"] for z in zs], zs, where="mid", color=colour, lw=1.0,
                label=f"{side} drip line (last bound isotope)")


def _peer_s2n(peer, z, n):
    a, b = peer.get((z, n), {}).get("M_th"), peer.get((z, n - 2), {}).get("M_th")
    return None if a is None or b is None else b + 2 * M_NEUTRON - a


def _peer_qa(peer, z, n):
    a, b = peer.get((z, n), {}).get("M_th"), peer.get((z - 2, n - 2), {}).get("M_th")
    return None if a is None or b is None else a - b - M_HELIUM4


def _exp_s2n(table, z, n):
    a, b = table.get((z, n), {}).get("M_exp"), table.get((z, n - 2), {}).get("M_exp")
    return None if a is None or b is None else b + 2 * M_NEUTRON - a


def _exp_qa(table, z, n):
    a, b = table.get((z, n), {}).get("M_exp"), table.get((z - 2, n - 2), {}).get("M_exp")
    return None if a is None or b is None else a - b - M_HELIUM4


def _chains(plt, table, peer, chains, key, exp, peer_value, title, ylabel, save, last_n=None, measured=None):
    fig, ax = plt.subplots(figsize=(10, 6.5))
    colours = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    drew_peer = drew_exp = False
    for i, z in enumerate(chains):
        colour = colours[i % len(colours)]
        ns = sorted(n for (zz, n) in table if zz == z and table[(zz, n)].get(key) is not None
                    and (last_n is None or last_n.get(z) is None or n <= last_n[z]))
        if not ns:
            continue
        v = [table[(z, n)][key] for n in ns]
        e = [table[(z, n)].get(key + "_err") or 0.0 for n in ns]
        ax.plot(ns, v, color=colour, lw=1.2, label=f"Z = {z}")
        ax.fill_between(ns, [a - b for a, b in zip(v, e)], [a + b for a, b in zip(v, e)],
                        color=colour, alpha=0.25, lw=0)
        pn = [n for n in ns if peer_value(peer, z, n) is not None]
        if pn:
            ax.plot(pn, [peer_value(peer, z, n) for n in pn], color=colour, lw=0.8, ls="--")
            drew_peer = True
        en = [n for n in ns if exp(table, z, n) is not None]
        if en:
            ax.plot(en, [exp(table, z, n) for n in en], "o", color=colour, ms=2.5)
            drew_exp = True
        if measured:
            mn = sorted(n for (zz, n) in measured if zz == z)
            if mn:
                ax.errorbar(mn, [measured[(z, n)][0] for n in mn], yerr=[measured[(z, n)][1] for n in mn],
                            fmt="D", color=colour, ms=3.5, mec="k", mew=0.5, lw=0.8)
                drew_exp = True
    ax.axhline(0.0, color="0.3", lw=0.6)
    ax.set_xlabel("N")
    ax.set_ylabel(ylabel)
    what = ["solid lines: corrected emass, band one sigma"]
    if drew_peer:
        what.append("dashed: FRDM2012")
    if drew_exp:
        what.append("points: 2020 evaluation")
    ax.set_title(title + "\n" + "; ".join(what), fontsize=10)
    ax.legend(fontsize=8, ncol=2)
    fig.tight_layout()
    save(fig)
    plt.close(fig)


def _alpha_chains(plt, table, zs, measured, save):
    """log10 T_alpha against A, a line per Z (its range Q -+ sigma as a band,
    every other Z so that the bands stay apart), measured partial alpha
    half-lives marked in the line's colour."""
    import numpy
    fig, ax = plt.subplots(figsize=(11, 7))
    colours = plt.get_cmap("turbo")(numpy.linspace(0.05, 0.95, len(zs)))
    for z, colour in zip(zs, colours):
        keys = sorted((k for k, r in table.items() if k[0] == z and r.get("log10T_alpha") is not None),
                      key=lambda k: k[1])
        a = [z + n for _, n in keys]
        ax.plot(a, [table[k]["log10T_alpha"] for k in keys], "-", color=colour, lw=0.9, label=f"Z = {z}")
        if z % 2 == 0:
            low = [table[k]["log10T_alpha_low"] for k in keys]
            high = [table[k]["log10T_alpha_high"] for k in keys]
            ok = [i for i in range(len(keys)) if low[i] is not None and high[i] is not None]
            ax.fill_between([a[i] for i in ok], [low[i] for i in ok], [high[i] for i in ok], color=colour,
                            alpha=0.12, lw=0)
        m = sorted((k, v) for k, v in measured.items() if k[0] == z)
        if m:
            ax.plot([k[0] + k[1] for k, _ in m], [v for _, v in m], "D", color=colour, ms=4, mec="k", mew=0.4)
    ax.plot([], [], "D", color="0.6", mec="k", mew=0.4, label="measured (NUBASE2020)")
    ax.set_xlabel("A")
    ax.set_ylabel("log10 T_alpha / s")
    ax.set_title("Partial alpha half-lives of Z >= 100 (Royer's formula at the table's Q-alpha; bands: Q -+ sigma, "
                 "even Z)", fontsize=9)
    ax.set_ylim(-9, 20)
    shown = [z + n for (z, n), r in table.items() if z in zs and r.get("log10T_alpha") is not None
             and -9 <= r["log10T_alpha"] <= 20]
    if shown:
        ax.set_xlim(min(shown) - 2, max(shown) + 2)
    ax.legend(fontsize=6, ncol=3, loc="lower right")
    fig.tight_layout()
    save(fig)
    plt.close(fig)


def draw(save_as, table, lines, peer, peer_lines, shape, extra=None):
    """Draws every picture through save_as(name, figure); returns the names drawn."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    drawn = []

    def path(name):
        drawn.append(name)
        return lambda fig: save_as(name, fig)

    extra = extra or {}
    _chart(plt, table, {k: r["M_recommended_err"] for k, r in table.items()},
           "Uncertainty of the recommended mass (one sigma; measured where measured)", "sigma(M) / MeV",
           path("chart_uncertainty"), cmap="magma_r", log=True, lines=lines)
    if "beta2" in next(iter(table.values())):
        _chart(plt, table, {k: r["beta2"] for k, r in table.items()}, "Equilibrium beta2", "beta2",
               path("chart_beta2"), cmap="RdBu_r", centred=True, lines=lines)

    # Drip lines (last bound isotope) with their bands, the published table's
    # where its file reaches beyond its walk, the measured nuclei and those
    # known to be bound.
    fig, ax = plt.subplots(figsize=(11, 7))
    measured = [k for k, r in table.items() if r.get("M_exp") is not None]
    ax.scatter([k[1] for k in measured], [k[0] for k in measured], marker="s", s=4, color="0.75",
               linewidths=0, label="measured mass (2020)")
    known = [k for k in extra.get("known_bound", ()) if k in table and table[k].get("M_exp") is None]
    if known:
        ax.scatter([k[1] for k in known], [k[0] for k in known], marker="s", s=4, color="tab:green",
                   linewidths=0, label="known bound, mass not measured (NUBASE2020)")
    for side, colour in (("neutron", "tab:blue"), ("proton", "tab:red")):
        zs = sorted(z for z, d in lines.items() if d[side]["last_bound"] is not None)
        ax.step([lines[z][side]["last_bound"] for z in zs], zs, where="mid", color=colour, lw=1.2,
                label=f"{side} drip line, emass (last bound isotope)")
        lo = [lines[z][side]["last_bound_near"] if lines[z][side]["last_bound_near"] is not None
              else lines[z][side]["last_bound"] for z in zs]
        hi = [lines[z][side]["last_bound_far"] if lines[z][side]["last_bound_far"] is not None
              else lines[z][side]["last_bound"] for z in zs]
        ax.fill_betweenx(zs, lo, hi, color=colour, alpha=0.25, lw=0, step="mid")
        open_ = [z for z in zs if not lines[z][side]["closed"]]
        if open_:
            ax.plot([hi[zs.index(z)] for z in open_], open_, ">" if side == "neutron" else "<",
                    color=colour, ms=3, label=f"{side}: band open at the last nucleus computed")
        pz = sorted(z for z, d in peer_lines.items() if z in lines and d[side]["last_bound"] is not None
                    and "last_bound" not in d[side]["open"] and "first_unbound" not in d[side]["open"])
        if pz:
            ax.plot([peer_lines[z][side]["last_bound"] for z in pz], pz, "o", color=colour, ms=2.0,
                    mfc="none", mew=0.6, label=f"{side} drip line, FRDM2012 (where its file reaches beyond)")
    _magic(ax)
    ax.set_xlabel("N")
    ax.set_ylabel("Z")
    ax.set_title("Drip lines: last isotope bound by its own S1 and S2 (bands: S within one sigma)")
    ax.legend(fontsize=7, loc="upper left")
    fig.tight_layout()
    path("driplines")(fig)
    plt.close(fig)

    last_n = {z: (d["neutron"]["last_bound_far"] if d["neutron"]["last_bound_far"] is not None
                  else d["neutron"]["last_bound"]) for z, d in lines.items()}
    chains = [z for z in (20, 28, 50, 82, 92) if any(k[0] == z for k in table)]
    _chains(plt, table, peer, chains, "S2n", _exp_s2n, _peer_s2n,
            "S2n along isotopic chains to the drip line", "S2n / MeV", path("s2n_chains"), last_n)
    # Every fourth even element, each to its neutron drip line (the nuclei beyond
    # are unbound and their bands would hide the chains).
    heavy = [z for z in range(102, 122, 4) if any(k[0] == z for k in table)]
    if heavy:
        _chains(plt, table, peer, heavy, "Qalpha", _exp_qa, _peer_qa,
                "Q-alpha of the superheavy chains to the neutron drip line (diamonds: measured Q-alpha, "
                "rct1.mas20)", "Q-alpha / MeV", path("qalpha_superheavy"), last_n, extra.get("qalpha"))

    alpha = [k for k, r in table.items() if k[0] >= 100 and r.get("log10T_alpha") is not None]
    if alpha:
        _alpha_chains(plt, table, sorted({k[0] for k in alpha}), extra.get("alpha_measured") or {},
                      path("alpha_superheavy"))

    if peer:
        diff = {k: r["M_corrected"] - peer[k]["M_th"] for k, r in table.items()
                if r.get("M_exp") is None and r.get("M_corrected") is not None
                and peer.get(k, {}).get("M_th") is not None}
        if diff:
            _chart(plt, table, diff, "Corrected emass - FRDM2012 over the unmeasured nuclei",
                   "M(emass) - M(FRDM2012) / MeV", path("chart_peer_difference"), cmap="RdBu_r", centred=True)
            fig, ax = plt.subplots(figsize=(7, 4.5))
            values = list(diff.values())
            mean = sum(values) / len(values)
            rms = (sum(v * v for v in values) / len(values)) ** 0.5
            ax.hist(values, bins=80, color="tab:blue")
            ax.axvline(mean, color="k", lw=1.0, label=f"mean {mean:+.2f} MeV")
            ax.axvline(0.0, color="0.5", lw=0.6, ls=":")
            ax.plot([], [], " ", label=f"rms {rms:.2f} MeV")
            ax.legend(fontsize=8)
            ax.set_xlabel("M(emass, corrected) - M(FRDM2012) / MeV")
            ax.set_ylabel("nuclei")
            ax.set_title(f"Unmeasured nuclei in both tables: {len(diff)}")
            fig.tight_layout()
            path("peer_difference_histogram")(fig)
            plt.close(fig)
    return drawn
