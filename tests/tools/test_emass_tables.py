#!/usr/bin/python3
"""tools/emass_tables.py: EMASS.DAT with its "not measured" and "no energy" rows as missing, the details
file, and the outputs of emass derive and emass stats in every form read to the same DataFrame."""
import math
import os
import subprocess
import sys
import tempfile
import unittest
import warnings

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(TOP, "tools"))
import emass_tables as et  # noqa: E402

EMASS = os.environ.get("EMASS_EXECUTABLE", os.path.join(TOP, "build", "emass"))
RULE = " ======================================================\n"
HEADERS = {
    1: "    A,   Z,    Beta2,    Esh,    Eexp,   Eth,    Mexp,    Mth\n",
    2: "    A,   Z,    Beta2,   Beta4,    Esh,    Eexp,   Eth,    Mexp,    Mth\n",
    4: "    A,   Z,    Beta2,   Beta3,   Beta4,   Beta6,    Esh,    Eexp,   Eth,    Mexp,    Mth\n",
}


def emass_dat(ndim, rows, label="KR"):
    head = (f" {label}\n{RULE} av,  as,  ac,  csym,  kappa,  apair,  g1,  g2,  c1 \n  -15.5841\n"
            f" V0,  R0,  A0,  Xlam0,  ZCOUL, IMIRR  \n  -47.4784\n\n{HEADERS[ndim]}\n{RULE}")
    return head + "".join(rows)


def row(a, z, values):
    return " %6d%6d" % (a, z) + "".join(v if isinstance(v, str) else "%12.4f" % v for v in values) + "\n"


def mass_excess(a, z, eth):
    return eth - 0.7824552 * z + 8.0713984 * a


def chain():
    """Z = 50, N = 60 to 70: 115Sn not measured, 117Sn without an energy; smooth masses so that S2n exists."""
    rows = []
    for n in range(60, 71):
        a = 50 + n
        eexp = -8.5 * a + 0.01 * (n - 65) ** 2
        eth = eexp + 0.2 * (-1) ** n
        measured, computed = a != 115, a != 117
        rows.append(row(a, 50, (0.01 * (n - 65), 0.002, -1.0, eexp if measured else 0.0, eth if computed else 100.0,
                                mass_excess(a, 50, eexp) if measured else 0.0,
                                mass_excess(a, 50, eth) if computed else mass_excess(a, 50, 100.0))))
    return rows


class Files(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, text):
        path = os.path.join(self.tmp.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path


class ReadEmass(Files):
    def test_missing_values_are_nan_never_zero(self):
        rows = chain() + [row(12, 6, (0.0, 0.0, -1.0, -92.1617, -91.8, 0.0, 0.3617))]  # 12C: Mexp exactly 0
        df = et.read_emass(self.write("EMASS.DAT", emass_dat(2, rows)))
        self.assertEqual(list(df.columns), ["A", "Z", "N", "Beta2", "Beta4", "Esh", "Eexp", "Eth", "Mexp", "Mth"])
        self.assertEqual((df.attrs["set"], df.attrs["NDIM"], len(df)), ("KR", 2, 12))
        by_a = df.set_index("A")
        self.assertTrue(math.isnan(by_a.Mexp[115]) and math.isnan(by_a.Eexp[115]))
        self.assertTrue(math.isnan(by_a.Eth[117]) and math.isnan(by_a.Mth[117]))
        self.assertFalse(math.isnan(by_a.Beta2[117]))  # the row and its shape stay
        self.assertEqual((by_a.Mexp[12], by_a.Eexp[12]), (0.0, -92.1617))
        self.assertEqual(by_a.N[120], 70)
        diff = (df.Mth - df.Mexp).dropna()
        self.assertEqual(len(diff), 10)
        self.assertAlmostEqual(float((diff ** 2).mean() ** 0.5), math.sqrt((9 * 0.2 ** 2 + 0.3617 ** 2) / 10), delta=2e-4)

    def test_columns_of_each_ndim(self):
        for ndim, shape in ((1, ["Beta2"]), (4, ["Beta2", "Beta3", "Beta4", "Beta6"])):
            with self.subTest(ndim=ndim):
                values = [0.1] * len(shape) + [-1.0, -1000.0, -1001.0, -50.0, -51.0]
                df = et.read_emass(self.write("EMASS.DAT", emass_dat(ndim, [row(120, 50, values)], "USER")))
                self.assertEqual(list(df.columns), ["A", "Z", "N"] + shape + et.ENERGY_COLUMNS)
                self.assertEqual(df.Mth[0], -51.0)

    def test_asterisks_and_a_cut_last_row_warn_and_are_missing(self):
        rows = chain()[:3] + [row(113, 50, (0.1, 0.0, -1.0, -960.0, -960.0, -70.0, "*" * 12))]
        # The last row cut without its line end, as a run that stopped while
        # writing it leaves it (with its line end it is damage, refused).
        text = emass_dat(2, rows) + row(114, 50, (0.1, 0.0, -1.0, -960.0, -960.0, -70.0, -71.0))[:40]
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            df = et.read_emass(self.write("EMASS.DAT", text))
        self.assertEqual(df.A.tolist(), [110, 111, 112, 113])
        self.assertTrue(math.isnan(df.Mth[3]))
        messages = " ".join(str(w.message) for w in caught)
        self.assertIn("EMASS.DAT:14: a field of asterisks", messages)
        self.assertIn("EMASS.DAT:15: an incomplete last row", messages)

    def test_files_of_another_form_are_refused_naming_file_and_line(self):
        cases = {
            "no header": ("just text\n", "not an EMASS.DAT"),
            "a value": (emass_dat(2, [row(120, 50, (0.1, 0.0, -1.0, -1.0, -1.0, -1.0, "      x.0000"))]),
                        ":11: 'x.0000' is not a number"),
            "a short row": (emass_dat(2, [row(120, 50, (0.1,)), row(121, 50, (0.1,) * 7)]),
                            ":11: not a row of NDIM 2"),
            "a short last row with its line end": (emass_dat(2, [row(120, 50, (0.1,) * 7), row(121, 50, (0.1,))]),
                                                   ":12: not a row of NDIM 2"),
        }
        for name, (text, message) in cases.items():
            with self.subTest(name):
                path = self.write("bad.dat", text)
                with self.assertRaises(et.EmassTableError) as e:
                    et.read_emass(path)
                self.assertIn(path, str(e.exception))
                self.assertIn(message, str(e.exception))
        with self.assertRaisesRegex(et.EmassTableError, "missing.dat: cannot be read"):
            et.read_emass(os.path.join(self.tmp.name, "missing.dat"))


class ReadDetails(unittest.TestCase):
    def test_a_stored_run_its_details_give_the_energies_of_its_table(self):
        folder = os.path.join(TOP, "results", "kr-mas20")
        details = et.read_details(os.path.join(folder, "details.txt"))
        table = et.read_emass(os.path.join(folder, "EMASS.DAT"))
        self.assertEqual((details.attrs["set"], details.attrs["NDIM"]), ("KR", 2))
        self.assertEqual(details.attrs["parameters"]["c1"], 0.7273623876)
        self.assertEqual(len(details.attrs["parameters"]), 15)
        self.assertEqual(len(details), len(table))
        joined = table.merge(details, on=["A", "Z"])
        self.assertEqual(len(joined), len(table))
        self.assertLess(float((joined.Eth_x - joined.Eth_y).abs().max()), 0.00005 + 1e-9)
        self.assertLess(float((joined.Beta2 - joined.beta2).abs().max()), 0.00005 + 1e-9)


@unittest.skipUnless(os.access(EMASS, os.X_OK), f"no executable {EMASS}")
class ReadCommandOutputs(Files):
    def emass(self, *args):
        done = subprocess.run([EMASS, *args], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def test_derive_in_text_csv_and_json_reads_to_one_frame(self):
        table = self.write("EMASS.DAT", emass_dat(2, chain()))
        # --levels adds text columns (labels), kept as strings in every form; it needs the set's whole
        # header, as a run prints it (that of a stored run of KR).
        with open(os.path.join(TOP, "results", "kr-mas20", "EMASS.DAT")) as f:
            kr_header = "".join(f.readlines()[:6])
        full = self.write("FULL.DAT", kr_header + emass_dat(2, chain()).split("\n", 6)[6])
        for extra in ([], ["--rows"], ["--levels", "--alpha"]):
            with self.subTest(extra=extra):
                source = full if "--levels" in extra else table
                frames = [et.read_derived(self.write(f"derived{i}", self.emass("derive", source, *extra, *fmt)))
                          for i, fmt in enumerate(([], ["--csv"], ["--json"]))]
                for other in frames[1:]:
                    self.assertEqual(list(other.columns), list(frames[0].columns))
                    self.assertTrue(frames[0].equals(other), (frames[0], other))
                self.assertTrue(frames[0].attrs["notes"])
                if "--levels" in extra:
                    odd = frames[0][frames[0].N % 2 == 1].dropna(subset=["Jpi_th"])
                    self.assertTrue(len(odd) and all(isinstance(v, str) for v in odd.label_n), frames[0])
        derived = et.read_derived(self.write("derived.csv", self.emass("derive", table, "--csv")))
        by_a = derived.set_index("A")
        # 117Sn has no theoretical mass: its S2n and the S2n of 119Sn are missing, as are the
        # experimental ones around the unmeasured 115Sn.
        self.assertTrue(math.isnan(by_a.S2n_th[117]) and math.isnan(by_a.S2n_th[119]))
        self.assertTrue(math.isnan(by_a.S2n_exp[115]) and math.isnan(by_a.S2n_exp[117]))
        self.assertFalse(math.isnan(by_a.S2n_th[118]))
        self.assertEqual(derived.A.dtype.kind, "i")

    def test_a_details_file_of_this_build_with_its_provenance(self):
        out = os.path.join(self.tmp.name, "run")
        self.emass("run", "--set", "KR", "--Z", "8:8", "--A", "16:16", "--reference",
                   os.path.join(TOP, "data", "AME2003.dat"), "--output-dir", out,
                   "--details", os.path.join(out, "details.txt"), "--quiet")
        details = et.read_details(os.path.join(out, "details.txt"))
        table = et.read_emass(os.path.join(out, "EMASS.DAT"))
        self.assertEqual(details.A.tolist(), [16])
        self.assertEqual(len(details.attrs["parameters"]), 15)
        self.assertIn("commit", details.attrs)
        self.assertAlmostEqual(float(details.Eth[0]), float(table.Eth[0]), delta=0.00005)

    def test_derive_reads_with_the_documented_numpy_and_pandas_calls(self):
        import json
        import numpy as np
        import pandas as pd
        table = self.write("EMASS.DAT", emass_dat(2, chain()))
        csv = self.write("derived.csv", self.emass("derive", table, "--csv"))
        doc = self.write("derived.json", self.emass("derive", table, "--json"))
        array = np.genfromtxt(csv, delimiter=",", names=True)
        frame = pd.read_csv(csv, comment="#")
        with open(doc) as f:
            from_json = pd.DataFrame(json.load(f)["rows"])
        self.assertEqual(list(array.dtype.names), list(frame.columns))
        self.assertEqual(list(from_json.columns), list(frame.columns))
        self.assertEqual(len(array), 11)
        for name in ("A", "M_th", "S2n_th", "S2n_exp", "Qalpha_th"):
            with self.subTest(name):
                np.testing.assert_array_equal(array[name], frame[name].to_numpy(dtype=float))
                np.testing.assert_array_equal(from_json[name].to_numpy(dtype=float), frame[name].to_numpy(dtype=float))
        self.assertTrue(np.isnan(array["S2n_th"][list(array["A"]).index(117)]))

    def test_stats_in_text_and_json_read_to_one_frame(self):
        table = self.write("EMASS.DAT", emass_dat(2, chain()))
        text = et.read_stats(self.write("stats.txt", self.emass("stats", table)))
        doc = et.read_stats(self.write("stats.json", self.emass("stats", table, "--json")))
        self.assertEqual(list(text.columns), list(doc.columns))
        self.assertEqual(text.region.tolist(), doc.region.tolist())
        self.assertEqual(text.mass_count.tolist(), doc.mass_count.tolist())
        numbers = [c for c in text.columns if c.endswith(("_rms", "_mean", "_sd"))]
        both = text[numbers].notna()
        self.assertTrue(both.equals(doc[numbers].notna()))
        self.assertLess(float((text[numbers] - doc[numbers]).abs().max().max()), 0.00006)
        self.assertEqual(int(text.mass_count[0]), 9)
        self.assertEqual(len(text.attrs["worst"]), len(doc.attrs["worst"]))


if __name__ == "__main__":
    unittest.main()
