#!/usr/bin/python3
"""The chart script: every chart from EMASS.DAT and from emass derive's JSON, each format, malformed files refused."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "chart.py")
CHARTS = ("chart_residuals", "chart_beta2", "chart_esh", "residuals_vs_N", "s2n_chains", "qalpha_heavy")
HEADER = (" KR\n ======================================================\n"
          " av,  as,  ac,  csym,  kappa,  apair,  g1,  g2,  c1 \n 0\n V0,  R0,  A0,  Xlam0,  ZCOUL, IMIRR  \n 0\n\n"
          "    A,   Z,    Beta2,   Beta4,    Esh,    Eexp,   Eth,    Mexp,    Mth\n\n"
          " ======================================================\n")


def row(a, z, beta2, esh, eexp, eth, mexp, mth):
    return " %6d%6d" % (a, z) + "".join("%12.4f" % v for v in (beta2, 0.01, esh, eexp, eth, mexp, mth)) + "\n"


def emass_dat():
    """Chains of Z = 8, 10 and 84, 86 with a smooth mass surface; one nucleus not measured, one not computed."""
    rows = []
    for z in (8, 10, 84, 86):
        for n in range(z, z + 8):
            a = z + n
            mexp = 0.02 * (n - z - 4) ** 2 * a ** 0.5 - 0.5 * a ** 0.3
            mth = mexp + 0.3 * ((n % 3) - 1)
            measured = not (z == 10 and n == 15)
            eth = 100.0 if (z == 86 and n == 90) else -8.0 * a
            rows.append(row(a, z, 0.2 * ((n - z) % 3 - 1), -1.0 + 0.1 * n, -8.0 * a if measured else 0.0, eth,
                            mexp if measured else 0.0, mth))
    return HEADER + "".join(rows)


def run(*args):
    return subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True)


class ChartTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def assert_charts(self, out, fmt, signature):
        for name in CHARTS:
            path = os.path.join(out, f"{name}.{fmt}")
            self.assertTrue(os.path.exists(path), path)
            with open(path, "rb") as f:
                self.assertIn(signature, f.read(512), path)

    def test_every_chart_in_every_format(self):
        dat = self.write("EMASS.DAT", emass_dat())
        for fmt, signature in (("png", b"\x89PNG"), ("svg", b"<svg"), ("pdf", b"%PDF")):
            out = os.path.join(self.dir, fmt)
            r = run(dat, "--out-dir", out, "--format", fmt)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assert_charts(out, fmt, signature)
            self.assertEqual(r.stdout.split(), [os.path.join(out, f"{n}.{fmt}") for n in CHARTS])

    def test_the_json_of_emass_derive(self):
        rows = []
        for z in (82, 84):
            for n in range(120, 128):
                m = -20.0 + 0.3 * (n - 124) ** 2
                rows.append({"A": z + n, "Z": z, "N": n, "Beta2": 0.0, "Esh": -10.0, "M_th": m + 0.2, "M_exp": m,
                             "M_diff": 0.2, "S2n_th": 14.0, "S2n_exp": 13.8 if n != 121 else None,
                             "Qalpha_th": 8.9 if z == 84 else None, "Qalpha_exp": 8.95 if z == 84 else None})
        path = self.write("derived.json", json.dumps({"notes": [], "columns": list(rows[0]), "rows": rows}))
        out = os.path.join(self.dir, "json")
        r = run(path, "--out-dir", out, "--chains", "82,84", "--heavy", "1")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assert_charts(out, "png", b"\x89PNG")
        self.assertEqual(len(r.stdout.split()), len(CHARTS))  # no uncertainty charts without their columns

        # emass derive --covariance: the parametric uncertainties are drawn too.
        for x in rows:
            x.update({"M_th_err": 0.05 + 0.001 * x["N"], "S2n_th_err": 0.01 if x["N"] != 120 else None,
                      "Qalpha_th_err": 0.02 if x["Z"] == 84 else None})
        path = self.write("derived-err.json", json.dumps({"notes": [], "columns": list(rows[0]), "rows": rows}))
        out = os.path.join(self.dir, "json-err")
        r = run(path, "--out-dir", out, "--chains", "82,84", "--heavy", "1", "--format", "svg")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assert_charts(out, "svg", b"<svg")
        extra = [os.path.join(out, f"{n}.svg") for n in ("chart_mth_err", "uncertainty_chains")]
        self.assertEqual(r.stdout.split()[len(CHARTS):], extra)
        for path in extra:
            with open(path) as f:
                self.assertIn("<svg", f.read(512))
        with open(os.path.join(out, "uncertainty_chains.svg")) as f:
            self.assertIn("one standard deviation", f.read())

    def test_the_json_of_emass_correct(self):
        # The corrected masses are the theory; their error bars are drawn.
        rows = []
        for z in (82, 84):
            for n in range(120, 128):
                m = -20.0 + 0.3 * (n - 124) ** 2
                rows.append({"A": z + n, "Z": z, "N": n, "Beta2": 0.0, "trained": 1, "distance": 0.0,
                             "M_th": m + 0.5, "M_exp": m if n < 126 else None, "M_correction": -0.45,
                             "M_corrected": m + 0.05, "M_corrected_err": 0.2 + 0.05 * max(0, n - 125),
                             "S2n_th": 14.0, "S2n_exp": 13.8, "S2n_corrected": 13.9,
                             "S2n_corrected_err": 0.1 if n > 121 else None,
                             "Qalpha_th": 8.9, "Qalpha_exp": None, "Qalpha_corrected": 8.95,
                             "Qalpha_corrected_err": 0.15 if z == 84 else None})
        path = self.write("corrected.json", json.dumps({"notes": [], "columns": list(rows[0]), "rows": rows}))
        out = os.path.join(self.dir, "corrected")
        r = run(path, "--out-dir", out, "--chains", "82,84", "--heavy", "1", "--format", "svg")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assert_charts(out, "svg", b"<svg")
        with open(os.path.join(out, "uncertainty_chains.svg")) as f:
            self.assertIn("of the learned correction", f.read())
        with open(os.path.join(out, "chart_residuals.svg")) as f:
            self.assertIn("12 nuclei", f.read())  # the measured ones, N < 126

    def test_malformed_files_are_refused_with_their_line(self):
        good = emass_dat().splitlines(keepends=True)
        cases = [
            ("mass table", "16 8 -4.737\n", "not an EMASS.DAT file (no column header"),
            ("short row", "".join(good[:11]) + "   16   8  1.0\n", ":12: not a row of NDIM 2"),
            ("a value that is no number", "".join(good[:10]) + good[10][:30] + "x" + good[10][31:],
             ":11: a value of the row is not a number"),
            ("no rule", "".join(good[:9]) + "\n", "the rule under the column header is missing"),
            ("broken JSON", '{"rows": [', "not JSON of emass derive"),
            ("JSON of another kind", '{"rows": [{"A": 1}]}', "not the JSON of emass derive --json"),
            ("binary", "\x00\xff\xfe", "not a result table (binary content)"),
        ]
        for what, text, message in cases:
            path = self.write("bad.dat", text) if what != "binary" else self.write_bytes("bad.dat", b"\x00\xff\xfe")
            r = run(path, "--out-dir", os.path.join(self.dir, "bad"))
            self.assertEqual(r.returncode, 2, what)
            self.assertIn(message, r.stderr, what)
            self.assertIn("bad.dat", r.stderr, what)
            self.assertFalse(os.path.exists(os.path.join(self.dir, "bad")), what)
        r = run(os.path.join(self.dir, "none.dat"))
        self.assertEqual(r.returncode, 2)
        self.assertIn("none.dat: cannot be read", r.stderr)

    def write_bytes(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path


if __name__ == "__main__":
    unittest.main()
