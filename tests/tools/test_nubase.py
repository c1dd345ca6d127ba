#!/usr/bin/python3
"""NUBASE2020 read by tools/nubase.py (spins, half-lives, alpha branches), and tools/nubase_compare.py on small
tables: the counts by region and kind of assignment, and its command-line boundary."""
import json
import math
import os
import subprocess
import sys
import tempfile
import unittest

TOOLS = os.path.join(os.path.dirname(__file__), "..", "..", "tools")
sys.path.insert(0, TOOLS)
import nubase  # noqa: E402

NUBASE_FILE = os.path.join(os.path.dirname(__file__), "..", "..", "data", "nubase_1.mas20")
COMPARE = os.path.join(TOOLS, "nubase_compare.py")


def record(key):
    with open(NUBASE_FILE, encoding="latin-1") as f:
        return next(l.rstrip("\n") for l in f if l.startswith(key))


class ReadNubase(unittest.TestCase):
    def test_spin_parity_fields(self):
        cases = [
            ("7/2-*", "firm", ((7, -1),)),
            ("0+", "firm", ((0, 1),)),
            ("(1/2+)", "tentative", ((1, 1),)),
            ("(5/2)-", "tentative", ((5, -1),)),
            ("3/2(+)", "tentative", ((3, 1),)),
            ("(3/2-,5/2-)", "tentative", ((3, -1), (5, -1))),
            ("1/2-,5/2-", "tentative", ((1, -1), (5, -1))),
            ("(4,5)", "tentative", ((8, 0), (10, 0))),
            ("5/2+#", "systematics", ((5, 1),)),
            ("(7/2)(+#)", "systematics", ((7, 1),)),
            ("7/2+ T=3/2", "firm", ((7, 1),)),
            ("high", "firm", ()),
            ("", "", ()),
        ]
        for text, cls, values in cases:
            self.assertEqual(nubase.parse_jpi(text), (cls, values), text)

    def test_half_lives(self):
        year = 365.2422 * 86400
        cases = [("294.4", "ns", 294.4e-9, False, ""), ("704", "My", 704e6 * year, False, ""),
                 ("60.55", "m", 3633.0, False, ""), ("100#", "ms", 0.1, True, ""), (">1.9", "Zy", 1.9e21 * year, False, ">"),
                 ("stbl", "", math.inf, False, "")]
        for value, unit, seconds, estimated, limit in cases:
            t, e, l = nubase.half_life_seconds(value, unit)
            self.assertAlmostEqual(t / seconds if math.isfinite(seconds) else t, 1.0 if math.isfinite(seconds) else seconds,
                                   places=12, msg=value)
            self.assertEqual((e, l), (estimated, limit), value)
        self.assertTrue(math.isnan(nubase.half_life_seconds("p-unst", "")[0]))

    def test_records_of_the_file(self):
        with tempfile.NamedTemporaryFile("w", suffix=".mas20", delete=False) as f:
            f.write("# a header line\n")
            for key in ("003 0030", "060 0318", "165 0670", "207 0820", "212 0830", "212 0840", "235 0920"):
                f.write(record(key) + "\n")
        try:
            nb = nubase.read_nubase(f.name)
        finally:
            os.unlink(f.name)
        by = {(r.A, r.Z, r.state): r for r in nb.itertuples()}
        self.assertEqual(len(nb), 7)
        ho = by[(165, 67, 0)]
        self.assertEqual((ho.element, ho.jpi, ho.jpi_class, ho.jpi_values), ("Ho", "7/2-*", "firm", ((7, -1),)))
        self.assertEqual((ho.half_life, ho.mass_excess), (math.inf, -64898.0))
        self.assertTrue(by[(3, 3, 0)].mass_estimated)
        self.assertTrue(math.isnan(by[(3, 3, 0)].half_life))  # particle-unstable
        self.assertEqual(by[(60, 31, 8)].state, 8)  # an analogue state, its record short
        # Alpha branches: 212Bi 35.94 % of 60.55 min, 212Po 100 %, 207Pb "A ?" (no value).
        bi = by[(212, 83, 0)]
        self.assertEqual((bi.alpha_branch, bi.alpha_branch_limit), (35.94, "="))
        self.assertAlmostEqual(nubase.partial_alpha_half_life(bi.half_life, bi.alpha_branch), 3633.0 / 0.3594)
        self.assertEqual(by[(212, 84, 0)].alpha_branch, 100.0)
        self.assertTrue(math.isnan(by[(207, 82, 0)].alpha_branch))
        self.assertEqual(by[(207, 82, 0)].alpha_branch_limit, "?")
        self.assertEqual(by[(235, 92, 0)].alpha_branch, 100.0)

    def test_damaged_record(self):
        with tempfile.NamedTemporaryFile("w", suffix=".mas20", delete=False) as f:
            f.write(record("165 0670") + "\n" + "1x5 0670" + record("165 0670")[8:] + "\n")
        try:
            with self.assertRaisesRegex(nubase.NubaseError, r":2: A and ZZZi"):
                nubase.read_nubase(f.name)
        finally:
            os.unlink(f.name)


# A derived table of five nuclei, as `emass derive --levels --csv` writes the columns the comparison reads.
LEVELS = """A,Z,N,Beta2,Jpi_th,twoJ_th,parity_th,spin_rule,label_n,label_p
165,67,98,0.2626,7/2-,7,-1,Omega,,7/2[523]
167,68,99,0.27,5/2-,5,-1,Omega,5/2[523],
169,69,100,0.27,7/2-,7,-1,Omega,,7/2[523]
207,82,125,-0.0001,1/2-,1,-1,j,1/2[501],
209,83,126,-0.0107,9/2-,9,-1,j,,9/2[505]
212,84,128,-0.0366,0+,0,1,even-even,,
"""
SPHERICAL = """A,Z,N,Beta2,Jpi_th,twoJ_th,parity_th,spin_rule,label_n,label_p
165,67,98,0.2626,11/2-,11,-1,j,,
167,68,99,0.27,7/2+,7,1,j,,
169,69,100,0.27,1/2+,1,1,j,,
207,82,125,-0.0001,1/2-,1,-1,j,,
209,83,126,-0.0107,9/2-,9,-1,j,,
212,84,128,-0.0366,0+,0,1,even-even,,
"""
# The lowest-quasiparticle rule of the same run: 167Er now right, 165Ho now wrong.
QUASIPARTICLE = LEVELS.replace("165,67,98,0.2626,7/2-,7,-1,Omega,,7/2[523]",
                               "165,67,98,0.2626,1/2+,1,1,Omega-qp,,1/2[411]").replace(
                               "167,68,99,0.27,5/2-,5,-1,Omega,5/2[523],", "167,68,99,0.27,7/2+,7,1,Omega-qp,7/2[633],")


class Compare(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        for name, text in (("levels.csv", LEVELS), ("spherical.csv", SPHERICAL), ("qp.csv", QUASIPARTICLE)):
            with open(os.path.join(self.dir, name), "w") as f:
                f.write(text)
        with open(os.path.join(self.dir, "nubase.txt"), "w") as f:
            for key in ("165 0670", "167 0680", "169 0690", "207 0820", "209 0830", "212 0840"):
                f.write(record(key) + "\n")

    def tearDown(self):
        self.tmp.cleanup()

    def run_compare(self, *args):
        return subprocess.run([sys.executable, COMPARE, *args], capture_output=True, text=True, cwd=self.dir)

    def test_counts_by_region_beside_the_baseline(self):
        done = self.run_compare("spins", "levels.csv", "spherical.csv", "--nubase", "nubase.txt", "--out-dir", "out")
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(self.dir, "out", "spins.json")) as f:
            regions = {(r["kind"], r["region"]): r for r in json.load(f)["regions"]}
        # 165Ho 7/2- right, 167Er (7/2+ measured) wrong, 169Tm (1/2+) wrong and right at the sphere.
        earths = regions[("odd A", "deformed rare earths")]
        self.assertEqual((earths["firm"], earths["firm_agree"], earths["firm_spherical_agree"]), (3, 1, 2))
        closed = regions[("odd A", "near closed shells")]
        self.assertEqual((closed["firm"], closed["firm_agree"], closed["firm_spherical_agree"]), (2, 2, 2))
        self.assertNotIn(("even-even", "all"), regions)  # even-even nuclei are not compared
        for name in ("spins.txt", "spins.csv", "spins_chart.png"):
            self.assertTrue(os.path.isfile(os.path.join(self.dir, "out", name)), name)
        self.assertNotIn("quasiparticle_agree", json.dumps(earths))

    def test_quasiparticle_rule_beside_the_plain_one(self):
        done = self.run_compare("spins", "levels.csv", "spherical.csv", "--quasiparticle", "qp.csv",
                                "--nubase", "nubase.txt", "--out-dir", "out")
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(self.dir, "out", "spins.json")) as f:
            regions = {(r["kind"], r["region"]): r for r in json.load(f)["regions"]}
        earths = regions[("odd A", "deformed rare earths")]
        self.assertEqual((earths["firm_agree"], earths["firm_quasiparticle_agree"], earths["firm_spherical_agree"]),
                         (1, 1, 2))
        self.assertIn("| quasiparticle rule |", done.stdout)
        done = self.run_compare("spins", "levels.csv", "spherical.csv", "--quasiparticle", "none.csv",
                                "--nubase", "nubase.txt")
        self.assertEqual(done.returncode, 2)
        self.assertIn("none.csv: cannot be read", done.stderr)

    def test_alpha_with_the_tables_and_the_corrected_q(self):
        # 212Po: 294.4 ns, alpha branch 100 % (log10 T = -6.531); each Q-alpha's log10 T off by its own amount.
        tables = {"alpha.csv": "A,Z,N,log10T_alpha_exp,log10T_alpha_th\n212,84,128,-6.331,-5.531\n",
                  "table.csv": "A,Z,N,log10T_alpha_exp\n212,84,128,-6.031\n",
                  "corrected.csv": "A,Z,N,log10T_alpha_exp\n212,84,128,-7.531\n"}
        for name, text in tables.items():
            with open(os.path.join(self.dir, name), "w") as f:
                f.write(text)
        done = self.run_compare("alpha", "alpha.csv", "--table", "table.csv", "--corrected", "corrected.csv",
                                "--nubase", "nubase.txt", "--out-dir", "out")
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(self.dir, "out", "alpha.json")) as f:
            entry = next(c for c in json.load(f)["classes"] if c["class"] == "even-even" and c["Zmin"] == 84)
        got = {k: (entry[k]["n"], entry[k]["rms"]) for k in ("with_measured_Q", "with_run_Q", "with_table_Q",
                                                            "with_corrected_Q")}
        self.assertEqual(got, {"with_measured_Q": (1, 0.2), "with_run_Q": (1, 1.0), "with_table_Q": (1, 0.5),
                               "with_corrected_Q": (1, 1.0)})
        self.assertIn("the table's Q-alpha", done.stdout)
        self.assertIn("the corrected theory's Q-alpha", done.stdout)

    def test_command_line(self):
        cases = [((), 64, "give spins or alpha"), (("sizes",), 64, "unknown comparison"),
                 (("spins", "levels.csv"), 64, "spins takes 2 derived tables"),
                 (("spins", "levels.csv", "spherical.csv", "--out", "x"), 64, "unknown option"),
                 (("alpha", "levels.csv", "--nubase", "nubase.txt"), 2, "no column log10T_alpha_exp"),
                 (("spins", "none.csv", "spherical.csv"), 2, "none.csv: cannot be read"),
                 (("spins", "levels.csv", "spherical.csv", "--nubase", "levels.csv"), 2, "levels.csv:1")]
        for args, status, message in cases:
            done = self.run_compare(*args)
            self.assertEqual(done.returncode, status, (args, done.stderr))
            self.assertIn(message, done.stderr, args)
            self.assertNotIn("Traceback", done.stderr, args)
        self.assertEqual(self.run_compare("--help").returncode, 0)


if __name__ == "__main__":
    unittest.main()
