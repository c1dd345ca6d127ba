#!/usr/bin/python3
"""The parametric uncertainties of `emass derive --covariance` in a few
figures: for M_th_err, S2n_th_err and Qalpha_th_err the count, the median,
the range of nine values in ten (5% to 95%) and the largest with its
nucleus, and the ratio of a nucleus's M_th_err to its S2n_th_err; in keV.

    tools/uncertainty_summary.py DERIVED(.csv|.json|text)
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import emass_tables as et  # noqa: E402


def main(argv):
    if len(argv) != 2 or argv[1] in ("-h", "--help"):
        sys.stderr.write(__doc__)
        return 64 if len(argv) != 2 else 0
    try:
        df = et.read_derived(argv[1])
    except et.EmassTableError as e:
        print(f"uncertainty_summary: {e}", file=sys.stderr)
        return 2
    columns = ("M_th_err", "S2n_th_err", "Qalpha_th_err")
    if any(c not in df for c in columns):
        print(f"uncertainty_summary: {argv[1]}: no column {columns[0]} (a derive without --covariance?)",
              file=sys.stderr)
        return 2
    print("# in keV: quantity count median p5 p95 max A_of_max Z_of_max; the ratio: count median p5 p95 max min")
    for c in columns:
        v = df[c].dropna() * 1000.0
        worst = df.loc[v.idxmax()]
        print(f"{c} {len(v)} {v.median():.1f} {v.quantile(0.05):.1f} {v.quantile(0.95):.1f} {v.max():.1f} "
              f"{int(worst.A)} {int(worst.Z)}")
    ratio = (df.M_th_err / df.S2n_th_err).dropna()
    print(f"M_th_err/S2n_th_err {len(ratio)} {ratio.median():.2f} {ratio.quantile(0.05):.2f} "
          f"{ratio.quantile(0.95):.2f} {ratio.max():.2f} {ratio.min():.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
