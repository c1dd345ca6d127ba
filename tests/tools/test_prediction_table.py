#!/usr/bin/python3
"""The prediction table of tables/krstar-mas20: a few nuclei of its run, computed now, give its rows of
EMASS.DAT and of the details file character for character, and the table's M_th is that of its run; the drip
lines are found where the separation energies of a constructed chain say, with the range their error bars
allow; and bad input is refused with the file, the line and status 2."""
import csv
import os
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(TOP, "tools"))
import prediction_table  # noqa: E402

EMASS = os.path.abspath(os.environ.get("EMASS_EXECUTABLE", os.path.join(TOP, "build", "emass")))
OUT = os.path.join(TOP, "tables", "krstar-mas20")
RUN = os.path.join(OUT, "run")
MAS20 = os.path.join(TOP, "data", "mass.mas20")


def rows_of(path, data_starts):
    with open(path) as f:
        lines = f.read().splitlines()
    rows = {}
    for line in lines[data_starts(lines):]:
        fields = line.split()
        if len(fields) > 2:
            rows[(int(fields[0]), int(fields[1]))] = line
    return rows


def emass_rows(path):
    return rows_of(path, lambda lines: [i for i, l in enumerate(lines) if l.startswith(" =====")][1] + 1)


def details_rows(path):
    return rows_of(path, lambda lines: next(i for i, l in enumerate(lines) if not l.startswith("#")) + 1)


@unittest.skipUnless(os.access(EMASS, os.X_OK), f"no executable {EMASS}")
class RowsComputedAgain(unittest.TestCase):
    def test_a_few_nuclei_of_the_run_are_computed_again_as_they_stand(self):
        stored = emass_rows(os.path.join(RUN, "EMASS.DAT"))
        stored_details = details_rows(os.path.join(RUN, "details.txt"))
        # A run in progress may end in a row cut short, or one whose details row
        # is not written yet: only whole rows that both files hold.
        length = len(next(iter(stored.values())))
        keys = [k for k, line in stored.items() if len(line) == length and k in stored_details]
        for a, z in (keys[0], keys[len(keys) // 2], keys[-2]):
            with self.subTest(A=a, Z=z), tempfile.TemporaryDirectory() as tmp:
                done = subprocess.run([EMASS, "run", "--set", "KR*", "--Z", f"{z}:{z}", "--A", f"{a}:{a}",
                                       "--reference", MAS20, "--output-dir", tmp,
                                       "--details", os.path.join(tmp, "details.txt"), "--quiet"],
                                      capture_output=True, text=True)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(emass_rows(os.path.join(tmp, "EMASS.DAT"))[(a, z)], stored[(a, z)])
                self.assertEqual(details_rows(os.path.join(tmp, "details.txt"))[(a, z)], stored_details[(a, z)])

    @unittest.skipUnless(os.path.exists(os.path.join(OUT, "table.csv")), "the table is not made yet")
    def test_the_table_holds_the_masses_of_its_run(self):
        stored = emass_rows(os.path.join(RUN, "EMASS.DAT"))
        with open(os.path.join(OUT, "table.csv")) as f:
            table = list(csv.DictReader(l for l in f if not l.startswith("#")))
        self.assertTrue(table)
        for row in table[:: max(1, len(table) // 50)]:
            a, z = int(row["A"]), int(row["Z"])
            mth = float(stored[(a, z)].split()[-1])
            self.assertAlmostEqual(float(row["M_th"]), mth, places=4)
            if row["M_exp"]:
                self.assertEqual(row["source"], "measured")
                self.assertEqual(row["M_recommended"], row["M_exp"])
            else:
                self.assertEqual(row["source"], "corrected theory")
                self.assertEqual(row["M_recommended"], row["M_corrected"])


def chain(z, s1n, s2n, err):
    """A table of one element: S1n and S2n per N (None where undefined), every error `err`; the proton
    side far from its drip line."""
    table = {}
    for n in s1n:
        row = {"S1n_corrected": s1n[n], "S2n_corrected": s2n[n],
               "S1n_corrected_err": err, "S2n_corrected_err": err,
               "S1p_corrected": 10.0, "S2p_corrected": 20.0, "S1p_corrected_err": err, "S2p_corrected_err": err}
        table[(z, n)] = row
    return table


class DripLines(unittest.TestCase):
    def test_the_walk_stops_before_the_first_unbound_nucleus_and_the_band_follows_the_errors(self):
        ns = range(10, 20)
        s1n = {10: None, 11: 5.0, 12: 4.0, 13: 2.0, 14: 1.5, 15: 0.3, 16: 0.5, 17: -0.2, 18: 0.4, 19: -1.0}
        s2n = {10: None, 11: None, 12: 9.0, 13: 6.0, 14: 3.5, 15: 1.8, 16: 0.8, 17: 0.3, 18: 0.2, 19: -0.6}
        # Z = 8: the line of beta stability is at N = 8, below the chain, so the walk starts at N = 10.
        table = chain(8, {n: s1n[n] for n in ns}, {n: s2n[n] for n in ns}, 0.35)
        d = prediction_table.drip_lines(table)[8]["neutron"]
        # S1n of N = 17 is negative: 16 is the last bound one, although 18 is bound again.
        self.assertEqual(d["N"], 16)
        self.assertFalse(d["beyond_window"])
        # Only one of the two after the stop is bound: not flagged as an isolated unbound nucleus.
        self.assertFalse(d["bound_again"])
        # S - sigma: S1n(15) = 0.3 is no longer positive; S + sigma: only N = 19 fails.
        self.assertEqual(d["N_early"], 14)
        self.assertEqual(d["N_late"], 18)
        s1n[19] = s2n[19] = 0.5
        table = chain(8, {n: s1n[n] for n in ns}, {n: s2n[n] for n in ns}, 0.35)
        self.assertTrue(prediction_table.drip_lines(table)[8]["neutron"]["bound_again"])

    def test_both_walks_start_at_the_line_of_beta_stability(self):
        # Tin, N = 50 to 90 (the line of beta stability at N = 67): negative S1p at N = 55 and 60
        # below the valley end the proton walk at 61; one at N = 80, above it, does not.
        ns = range(50, 91)
        table = chain(50, {n: (1.0 if n <= 74 else -1.0) for n in ns}, {n: (2.0 if n <= 74 else -1.0) for n in ns},
                      0.0)
        for n in ns:
            table[(50, n)]["S1p_corrected"] = -1.0 if n in (55, 60, 80) else 1.0
        self.assertEqual(prediction_table._valley(50, list(ns)), 67)
        d = prediction_table.drip_lines(table)[50]
        self.assertEqual((d["neutron"]["N"], d["proton"]["N"]), (74, 61))
        # The published table's walk on masses: S1n = 3 MeV but -1 at N = 75 (bound again beyond),
        # S1p = 5 MeV but one nucleus 8 MeV too heavy at N = 60 and at N = 85.
        peer = {}
        for z in (48, 49, 50):
            m = 0.0
            for n in ns:
                m += prediction_table.M_NEUTRON - (-1.0 if n == 75 else 3.0)
                peer[(z, n)] = {"M_th": m + (z - 48) * (prediction_table.M_PROTON - 5.0)}
        for n in (60, 85):
            peer[(50, n)]["M_th"] += 8.0
        line = prediction_table.peer_drip_lines(peer)[50]
        self.assertEqual((line["neutron"], line["proton"]), (74, 61))
        self.assertTrue(line["neutron_bound_again"])
        self.assertTrue(line["proton_bound_again"])  # 59 and 58 are bound again

    def test_a_walk_that_never_fails_reaches_the_edge_and_one_without_values_is_undetermined(self):
        table = chain(30, {n: (None if n == 40 else 3.0) for n in range(40, 46)},
                      {n: (None if n < 42 else 6.0) for n in range(40, 46)}, 0.1)
        d = prediction_table.drip_lines(table)[30]
        self.assertEqual(d["neutron"]["N"], 45)
        self.assertTrue(d["neutron"]["beyond_window"])
        for row in table.values():
            row["S1p_corrected"] = row["S2p_corrected"] = None
        d = prediction_table.drip_lines(table)[30]
        self.assertIsNone(d["proton"]["N"])
        self.assertFalse(d["proton"]["beyond_window"])


class BadInput(unittest.TestCase):
    def test_damaged_inputs_are_refused_with_file_and_line(self):
        cases = {
            "twice": ("A,Z,N,Esh,Eth,Mth\n16,8,8,1,2,3\n16,8,8,1,2,3\n", "stands twice"),
            "nan": ("A,Z,N,Esh,Eth,Mth\n16,8,8,1,nan,3\n", "not a finite number"),
            "text": ("A,Z,N,Esh,Eth,Mth\n16,8,8,1,x,3\n", "not a number"),
            "column": ("A,Z,N,Esh,Mth\n16,8,8,1,3\n", "no column Eth"),
            "fields": ("A,Z,N,Esh,Eth,Mth\n16,8,8,1,2\n", "fields where the header has"),
        }
        with tempfile.TemporaryDirectory() as tmp:
            for name, (text, message) in cases.items():
                with self.subTest(name):
                    path = os.path.join(tmp, name + ".csv")
                    with open(path, "w") as f:
                        f.write(text)
                    done = subprocess.run(["/usr/bin/python3", os.path.join(TOP, "tools", "prediction_table.py"),
                                           "--rows", path, "--corrected", path, "--out", os.path.join(tmp, "o"),
                                           "--no-pictures"], capture_output=True, text=True)
                    self.assertEqual(done.returncode, 2, done.stderr)
                    self.assertIn(path + ":", done.stderr)
                    self.assertIn(message, done.stderr)
                    self.assertNotIn("Traceback", done.stderr)
                    self.assertFalse(os.path.exists(os.path.join(tmp, "o", "table.csv")))


if __name__ == "__main__":
    unittest.main()
