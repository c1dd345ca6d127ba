#!/usr/bin/python3
"""The parametric uncertainties of `emass derive --covariance` in a few
figures: for M_th_err, S2n_th_err and Qalpha_th_err the count, the median,
the range of nine values in ten (5% to 95%) and the largest with its
nucleus, and the ratio of a nucleus's M_th_err to its S2n_th_err; in keV.
A quantity without any value (Q-alpha of a single isotopic chain) has the
count 0 and "-" for its figures.

    tools/uncertainty_summary.py DERIVED(.csv|.json|text)

Exit status 0; 2 when the file cannot be read, is damaged or has no
uncertainties; 4 when standard output cannot be written; 64 for a usage
error.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import emass_tables as et  # noqa: E402
from emass_files import ArgumentParser, run  # noqa: E402

COLUMNS = ("M_th_err", "S2n_th_err", "Qalpha_th_err")


def figures(values, digits):
    """count median p5 p95 max of `values`, "-" for each figure when there are none."""
    if values.empty:
        return ["0", "-", "-", "-", "-"]
    return [str(len(values))] + [f"{v:.{digits}f}" for v in
                                 (values.median(), values.quantile(0.05), values.quantile(0.95), values.max())]


def main(argv):
    parser = ArgumentParser(prog="uncertainty_summary.py", description=__doc__,
                            formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("derived", help="the output of emass derive --covariance (CSV, JSON or text)")
    args = parser.parse_args(argv)
    df = et.read_derived(args.derived)
    missing = [c for c in COLUMNS + ("A", "Z") if c not in df]
    if missing:
        raise et.EmassTableError(f"{args.derived}: no column {missing[0]} (a derive without --covariance?)")
    lines = ["# in keV: quantity count median p5 p95 max A_of_max Z_of_max; the ratio: count median p5 p95 max min"]
    for c in COLUMNS:
        v = df[c].dropna() * 1000.0
        worst = [str(int(df.at[v.idxmax(), "A"])), str(int(df.at[v.idxmax(), "Z"]))] if not v.empty else ["-", "-"]
        lines.append(" ".join([c] + figures(v, 1) + worst))
    ratio = (df.M_th_err / df.S2n_th_err).dropna()
    ratio = ratio[ratio.abs() != float("inf")]
    lines.append(" ".join(["M_th_err/S2n_th_err"] + figures(ratio, 2) +
                          ([f"{ratio.min():.2f}"] if not ratio.empty else ["-"])))
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(run("uncertainty_summary.py", main, sys.argv[1:]))
