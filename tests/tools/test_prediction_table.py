#!/usr/bin/python3
"""The prediction table of tables/krstar-mas20: a few nuclei of its run, computed now, give its rows of
EMASS.DAT and of the details file character for character, and the table's M_th is that of its run; the drip
lines are found where the separation energies of a constructed chain say, with the range their error bars
allow; and bad input is refused with the file, the line and status 2."""
import csv
import glob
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
        # The chart's run and one of the runs beyond its window (extend/).
        extend = sorted(d for d in glob.glob(os.path.join(OUT, "extend", "Z*"))
                        if os.path.exists(os.path.join(d, "details.txt")))
        for folder, picks in [(RUN, lambda k: (k[0], k[len(k) // 2], k[-2]))] + [
                (d, lambda k: (k[-1],)) for d in extend[-1:]]:
            self._computed_again(folder, picks)

    def _computed_again(self, folder, picks):
        stored = emass_rows(os.path.join(folder, "EMASS.DAT"))
        stored_details = details_rows(os.path.join(folder, "details.txt"))
        # A run in progress may end in a row cut short, or one whose details row
        # is not written yet: only whole rows that both files hold.
        length = len(next(iter(stored.values())))
        keys = [k for k, line in stored.items() if len(line) == length and k in stored_details]
        for a, z in picks(keys):
            with self.subTest(folder=folder, A=a, Z=z), tempfile.TemporaryDirectory() as tmp:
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
        for d in glob.glob(os.path.join(OUT, "extend", "Z*", "EMASS.DAT")):
            stored.update(emass_rows(d))
        with open(os.path.join(OUT, "table.csv")) as f:
            table = list(csv.DictReader(l for l in f if not l.startswith("#")))
        self.assertTrue(table)
        # Every row of table.txt splits into the columns of table.csv.
        with open(os.path.join(OUT, "table.txt")) as f:
            text = [l.split() for l in f if not l.startswith("#")]
        self.assertEqual(text[0], list(table[0].keys()))
        self.assertEqual({len(t) for t in text}, {len(text[0])})
        self.assertEqual(len(text) - 1, len(table))
        # No nucleus whose measured separation energies are all positive is called unbound.
        for row in table:
            if row["S1n_source"] == row["S2n_source"] == row["S1p_source"] == row["S2p_source"] == "measured" and \
                    all(float(row[q]) > 0 for q in ("S1n", "S2n", "S1p", "S2p")):
                self.assertEqual(row["bound"], "bound", row["A"] + row["element"])
        # Odd A has a predicted spin and parity and the odd nucleon's level, a deformed odd-odd nucleus
        # its K by the Gallagher-Moszkowski rule and both levels, nothing else; every nucleus with
        # Q-alpha > 0 an alpha half-life, longer at Q - sigma than at Q + sigma.
        for row in table:
            odd = int(row["A"]) % 2 == 1
            coupled = row["spin_rule"] == "GM"
            self.assertEqual(bool(row["Jpi_th"]), odd or coupled, row["A"] + row["element"])
            self.assertEqual(bool(row["odd_level"]), odd or coupled, row["A"] + row["element"])
            if odd:
                self.assertIn(row["spin_rule"], ("Omega", "j"))
                self.assertRegex(row["Jpi_th"], r"^\d+/2[+-]$")
            elif coupled:
                self.assertEqual(int(row["Z"]) % 2, 1, row["A"] + row["element"])
                self.assertRegex(row["Jpi_th"], r"^\d+[+-]$")
                self.assertRegex(row["odd_level"], r"^p\d+/2\[[\d,]+\]\+n\d+/2\[[\d,]+\]$")
            alpha = bool(row["Qalpha"]) and float(row["Qalpha"]) > 0
            self.assertEqual(bool(row["log10T_alpha"]), alpha, row["A"] + row["element"])
            if alpha and row["log10T_alpha_high"]:
                self.assertLess(float(row["log10T_alpha_low"]), float(row["log10T_alpha"]))
                self.assertLess(float(row["log10T_alpha"]), float(row["log10T_alpha_high"]))
        for row in table[:: max(1, len(table) // 50)]:
            a, z = int(row["A"]), int(row["Z"])
            mth = float(stored[(a, z)].split()[-1])
            self.assertAlmostEqual(float(row["M_th"]), mth, places=4)
            if row["M_exp"]:
                self.assertEqual(row["source"], "measured")
                self.assertEqual(row["M_recommended"], row["M_exp"])
            else:
                self.assertEqual(row["source"], "corrected_theory")
                self.assertEqual(row["M_recommended"], row["M_corrected"])


def chain(z, s1n, s2n, err):
    """A table of one element: recommended S1n and S2n per N (None where undefined), every error `err`; the
    proton side far from its drip line."""
    table = {}
    for n in s1n:
        table[(z, n)] = {"S1n": s1n[n], "S2n": s2n[n], "S1n_err": err, "S2n_err": err,
                         "S1p": 10.0, "S2p": 20.0, "S1p_err": err, "S2p_err": err}
    return table


class DripLines(unittest.TestCase):
    def test_the_lines_of_a_chain_as_published_tables_define_them(self):
        ns = range(10, 22)
        s1n = {10: None, 11: 5.0, 12: 4.0, 13: 2.0, 14: 1.5, 15: 0.3, 16: 0.5, 17: -0.2, 18: 0.4, 19: -1.0,
               20: 0.6, 21: -2.0}
        s2n = {10: None, 11: None, 12: 9.0, 13: 6.0, 14: 3.5, 15: 1.8, 16: 0.8, 17: 0.3, 18: 0.2, 19: -0.6,
               20: -0.4, 21: -2.5}
        # Z = 8: the line of beta stability is at N = 8, below the chain, so the walk starts at N = 10.
        table = chain(8, {n: s1n[n] for n in ns}, {n: s2n[n] for n in ns}, 0.35)
        d = prediction_table.drip_lines(table)[8]["neutron"]
        # S1n of 17 is the first not positive, S2n of 19: the one- and two-neutron lines differ.
        self.assertEqual((d["one"], d["two"], d["first_unbound"]), (16, 18, 17))
        # 18 is bound again beyond the gap, and is the last bound isotope.
        self.assertEqual((d["last_bound"], d["beyond_gap"]), (18, [18]))
        # S - sigma: S1n(15) = 0.3 fails, and 18 (S2n 0.2) too; S + sigma: 17 is bound, 19 is not.
        self.assertEqual((d["one_near"], d["first_unbound_near"], d["last_bound_near"]), (14, 15, 16))
        self.assertEqual((d["first_unbound_far"], d["last_bound_far"]), (19, 18))
        self.assertTrue(d["closed"])
        self.assertEqual(d["open"], [])

        # Each nucleus by its own separation energies.
        prediction_table.bound_status(table)
        self.assertEqual(table[(8, 18)]["bound"], "bound")
        self.assertEqual(table[(8, 17)]["bound"], "unbound_n")
        self.assertEqual(table[(8, 18)]["bound_1sigma"], "uncertain")  # S2n = 0.2 +- 0.35
        self.assertEqual(table[(8, 13)]["bound_1sigma"], "bound")
        self.assertEqual(table[(8, 21)]["bound_1sigma"], "unbound")
        self.assertEqual(table[(8, 10)]["bound"], "undetermined")  # no S1n
        self.assertEqual(table[(8, 11)]["bound"], "bound")  # S2n has no value: S1n decides

    def test_a_band_that_reaches_the_last_nucleus_computed_is_open(self):
        table = chain(30, {n: (None if n == 40 else 3.0 - 0.5 * (n - 40)) for n in range(40, 48)},
                      {n: (None if n < 42 else 6.0 - (n - 40)) for n in range(40, 48)}, 2.0)
        d = prediction_table.drip_lines(table)[30]["neutron"]
        self.assertEqual((d["one"], d["first_unbound"], d["last_bound"]), (45, 46, 45))
        self.assertFalse(d["closed"])
        self.assertEqual(d["last_bound_far"], 47)
        for row in table.values():
            row["S1p"] = row["S2p"] = None
        d = prediction_table.drip_lines(table)[30]["proton"]
        self.assertIsNone(d["last_bound"])

    def test_measured_separation_energies_are_never_contradicted(self):
        # Three isotopes: 24 and 25 measured, 26 not. S2n of 25 is measured and positive although the
        # corrected theory says it is not; 26 mixes a measured and a corrected mass.
        m = {23: 3.0, 24: 4.0, 25: 9.0, 26: 16.5}
        table = {}
        for n, mass in m.items():
            row = {"M_exp": mass if n < 26 else None, "M_exp_err": 0.01 if n < 26 else None,
                   "M_recommended": mass, "M_recommended_err": 0.01 if n < 26 else 0.5}
            for q in prediction_table.QUANTITIES:
                row[q + "_corrected"] = -1.0
                row[q + "_corrected_err"] = 0.3
                row[q + "_exp"] = row[q + "_exp_err"] = None
            table[(9, n)] = row
        table[(9, 25)]["S2n_exp"], table[(9, 25)]["S2n_exp_err"] = 1.13, 0.1
        prediction_table.recommended_quantities(table)
        self.assertEqual((table[(9, 25)]["S2n"], table[(9, 25)]["S2n_source"]), (1.13, "measured"))
        s1n = table[(9, 26)]
        self.assertAlmostEqual(s1n["S1n"], 9.0 + prediction_table.M_NEUTRON - 16.5)
        self.assertAlmostEqual(s1n["S1n_err"], (0.01 ** 2 + 0.5 ** 2) ** 0.5)
        self.assertEqual(s1n["S1n_source"], "measured_and_corrected")
        self.assertIsNone(table[(9, 23)]["S1n"])  # 22 is not in the table

    def test_both_walks_start_at_the_line_of_beta_stability(self):
        # Tin, N = 50 to 90 (the line of beta stability at N = 67): negative S1p at N = 55 and 60
        # below the valley end the proton walk's first unbound at 60; one at N = 80, above it, does not.
        ns = range(50, 91)
        table = chain(50, {n: (1.0 if n <= 74 else -1.0) for n in ns}, {n: (2.0 if n <= 74 else -1.0) for n in ns},
                      0.0)
        for n in ns:
            table[(50, n)]["S1p"] = -1.0 if n in (55, 60, 80) else 1.0
        self.assertEqual(prediction_table._valley(50, list(ns)), 67)
        d = prediction_table.drip_lines(table)[50]
        self.assertEqual((d["neutron"]["last_bound"], d["proton"]["first_unbound"], d["proton"]["last_bound"]),
                         (74, 60, 50))
        self.assertEqual(d["proton"]["beyond_gap"][:2], [59, 58])
        # The published table's walk on masses: S1n = 3 MeV but -1 at N = 75, its file ending at N = 90
        # (bound there: its last bound line is open, the file's edge).
        peer = {}
        for z in (48, 49, 50):
            m = 0.0
            for n in ns:
                m += prediction_table.M_NEUTRON - (-1.0 if n == 75 else 3.0)
                peer[(z, n)] = {"M_th": m + (z - 48) * (prediction_table.M_HYDROGEN - 5.0)}
        line = prediction_table.peer_drip_lines(peer)[50]["neutron"]
        self.assertEqual((line["one"], line["first_unbound"], line["last_bound"]), (74, 75, 90))
        self.assertIn("last_bound", line["open"])


class TextTable(unittest.TestCase):
    def test_every_row_splits_into_its_columns_and_the_stated_positions_hold(self):
        table = {(8, 16): {"Z": 8, "N": 16, "element": "O", "Esh": -3.6176, "Eth": -1000.4779, "source": "measured",
                           "bound": "unbound_np"},
                 (120, 200): {"Z": 120, "N": 200, "element": "Ubn", "Esh": None, "Eth": -12345.1234,
                              "source": "corrected_theory", "bound": "bound"}}
        columns = ["Z", "N", "element", "Esh", "Eth", "source", "bound"]
        with tempfile.TemporaryDirectory() as tmp:
            outputs = prediction_table.Outputs([])
            layout = prediction_table.write_outputs(outputs, tmp, table, columns, [])
            outputs.commit()
            with open(os.path.join(tmp, "table.txt")) as f:
                lines = f.read().splitlines()
        self.assertEqual(lines[1].split(), columns)
        for line in lines[2:]:
            self.assertEqual(len(line.split()), len(columns))
            for (c, _, a, b), field in zip(layout, line.split()):
                self.assertEqual(line[a - 1:b].strip(), field, c)
        self.assertIn(" -3.6176  -1000.4779 ", lines[2])
        self.assertEqual(lines[3].split()[3], "-")


def royer(z, n, q):
    """Royer's log10 T (s) with the constants of the four classes (J. Phys. G 26 (2000) 1149)."""
    a, b, c = {(0, 0): (-25.31, -1.1629, 1.5864), (0, 1): (-26.65, -1.0859, 1.5848),
               (1, 0): (-25.68, -1.1423, 1.5920), (1, 1): (-29.48, -1.1130, 1.6971)}[(z % 2, n % 2)]
    return a + b * (z + n) ** (1 / 6) * z ** 0.5 + c * z / q ** 0.5


def write_csv(path, header, rows):
    with open(path, "w") as f:
        f.write("# notes\n" + ",".join(header) + "\n")
        for r in rows:
            f.write(",".join("" if v is None else str(v) for v in r) + "\n")


class LevelsAndAlpha(unittest.TestCase):
    def test_the_half_life_at_the_tables_q_and_its_range(self):
        # Parents of all four classes and both halves of (Z // 2) % 2, with reference Q-alpha that differ
        # from the table's: the half-lives at the table's Q and at Q -+ sigma are the formula's there.
        cases = [  # Z, N, reference Q, the table's Q, its sigma
            (100, 150, 7.5, 7.3, 0.4), (101, 150, 8.0, 8.1, 0.2), (102, 151, 8.8, 8.8, 0.5),
            (103, 153, 8.2, 7.9, 1.0), (84, 126, 5.4, 5.4, 9.0), (110, 160, 0.7, -0.1, 0.3)]
        shift = prediction_table.ALPHA_SHIFT
        header = ["A", "Z", "N", "Qalpha_exp", "log10T_alpha_exp"]
        with tempfile.TemporaryDirectory() as tmp:
            files = [os.path.join(tmp, name + ".csv") for name in ("base", "shift0", "shift1")]
            write_csv(files[0], header, [(z + n, z, n, q0, f"{royer(z, n, q0):.4f}") for z, n, q0, _, _ in cases])
            for half in (0, 1):
                rows = []
                for z, n, q0, _, _ in cases:
                    q1 = q0 + (shift if (z // 2) % 2 == half else 0.0)
                    rows.append((z + n, z, n, q1, f"{royer(z, n, q1):.4f}"))
                write_csv(files[1 + half], header, rows)
            table = {(z, n): {"Qalpha": q, "Qalpha_err": s} for z, n, _, q, s in cases}
            prediction_table.add_alpha(table, [files[0]], [files[1]], [files[2]])
            for z, n, _, q, s in cases:
                with self.subTest(Z=z, N=n):
                    row = table[(z, n)]
                    if q <= 0:
                        self.assertIsNone(row["log10T_alpha"])
                        continue
                    self.assertAlmostEqual(row["log10T_alpha"], royer(z, n, q), delta=2e-3)
                    self.assertAlmostEqual(row["log10T_alpha_low"], royer(z, n, q + s), delta=2e-3)
                    if q - s > 0:
                        self.assertAlmostEqual(row["log10T_alpha_high"], royer(z, n, q - s), delta=2e-2)
                    else:
                        self.assertIsNone(row["log10T_alpha_high"])
            # Shift files that are not those of the reference are refused, not read as a slope.
            with self.assertRaisesRegex(prediction_table.InputError, "do not belong"):
                prediction_table.add_alpha(dict(table), [files[0]], [files[2]], [files[1]])

    def test_the_odd_nucleons_level_and_spin(self):
        header = ["A", "Z", "N", "Jpi_th", "spin_rule", "label_n", "nlj_n", "label_p", "nlj_p"]
        rows = [(165, 67, 98, "7/2-", "Omega", None, None, "7/2[523]", "1h11/2"),  # odd Z, deformed
                (235, 92, 143, "7/2-", "Omega", "7/2[743]", "2g9/2", None, None),  # odd N, deformed
                (209, 83, 126, "9/2-", "j", None, None, "9/2[505]", "1h9/2"),      # odd Z, spherical: n l j
                (208, 82, 126, "0+", "even-even", None, None, None, None),
                (166, 67, 99, "7+", "GM", "7/2[633]", "1i13/2", "7/2[523]", "1h11/2"),  # odd-odd, deformed
                (210, 83, 127, None, None, "9/2[604]", "2g9/2", "9/2[505]", "1h9/2")]    # odd-odd, spherical
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "levels.csv")
            write_csv(path, header, rows)
            table = {(z, n): {} for _, z, n, *_ in rows}
            prediction_table.add_levels(table, [path])
            got = {k: (r["Jpi_th"], r["spin_rule"], r["odd_level"]) for k, r in table.items()}
            self.assertEqual(got, {(67, 98): ("7/2-", "Omega", "7/2[523]"), (92, 143): ("7/2-", "Omega", "7/2[743]"),
                                   (83, 126): ("9/2-", "j", "1h9/2"), (82, 126): (None, None, None),
                                   (67, 99): ("7+", "GM", "p7/2[523]+n7/2[633]"), (83, 127): (None, None, None)})
            # A label with a blank would break table.txt: refused with the file and line.
            write_csv(path, header, [(165, 67, 98, "7/2-", "Omega", None, None, "7/2 [523]", "1h11/2")])
            with self.assertRaisesRegex(prediction_table.InputError, "levels.csv:3: a value with a blank"):
                prediction_table.add_levels({(67, 98): {}}, [path])


class MassScale(unittest.TestCase):
    def test_a_correction_on_the_programs_scale_is_moved_onto_the_2020_one(self):
        # Masses on the 2020 scale, the same on M_th's (plus the constants' offset), and the S and Q
        # emass correct makes of the latter (the 2020 constants of the neutron, 1H and 4He): moved back,
        # every mass and every S and Q is that of the 2020 masses.
        masses = {(z, n): 0.37 * z - 0.21 * n + 0.013 * z * n for z in range(60, 66) for n in range(80, 86)}
        program = {k: m + prediction_table.scale_offset(*k) for k, m in masses.items()}
        self.assertAlmostEqual(prediction_table.scale_offset(0, 150), 150 * (8.0713984 - 8.07131806), places=12)
        for key in [(63, 83), (62, 84)]:
            z, n = key
            row = {"M_correction": 0.1, "M_corrected": program[key]}
            expected = {}
            for q in prediction_table.QUANTITIES:
                (a, sa), (b, sb), constant = prediction_table._parts(q)
                pa, pb = (z + a[0], n + a[1]), (z + b[0], n + b[1])
                row[q + "_corrected"] = sa * program[pa] + sb * program[pb] + constant
                expected[q] = sa * masses[pa] + sb * masses[pb] + constant
            prediction_table.to_2020_scale(key, row)
            self.assertAlmostEqual(row["M_corrected"], masses[key], places=12)
            self.assertAlmostEqual(row["M_correction"], 0.1 - prediction_table.scale_offset(*key), places=12)
            for q in prediction_table.QUANTITIES:
                self.assertAlmostEqual(row[q + "_corrected"], expected[q], places=12, msg=q)


class Hyperparameters(unittest.TestCase):
    def test_the_files_of_each_version_give_their_hyperparameters(self):
        # Version 3 (no share, no growth line: 0 and the exponent 1) and 4 (the share last on the process
        # line, the growth after the distance scale); the values are those of the table's own file.
        head = "emass correction {}\nclasses one\ndistance-scale 0.158\n"
        process = "process all 0.459 2.16 3.24 0.210 509.5 0.272 0.519"
        cases = {3: (head + "light-mean 60 0.5\n" + process + "\nnuclei 1\n", 0.0, 1.0),
                 4: (head + "distance-growth 1.5\nlight-mean 60 0.5\n" + process + " 0.655\nnuclei 1\n", 0.655, 1.5)}
        with tempfile.TemporaryDirectory() as tmp:
            for version, (text, share, growth) in cases.items():
                with self.subTest(version=version):
                    path = os.path.join(tmp, f"v{version}.corr")
                    with open(path, "w") as f:
                        f.write(text.format(version))
                    h = prediction_table.read_hyperparameters(path)
                    (p,) = h["processes"]
                    self.assertEqual((p["noise"], p["amplitude_exponent"], p["noise_exponent"]), (0.210, 0.272, 0.519))
                    self.assertEqual(p["parity_share"], share)
                    self.assertEqual(h.get("distance_growth", 1.0), growth)
                    self.assertEqual((h["distance_scale"], h["light_mean_factor"]), (0.158, 0.5))


NUBASE = os.path.join(TOP, "..", "shared", "data", "nubase", "nubase_1.mas20")


@unittest.skipUnless(os.path.exists(NUBASE), f"no {NUBASE}")
class KnownBound(unittest.TestCase):
    def test_a_ground_state_with_a_measured_half_life_is_bound_unless_it_emits_a_nucleon(self):
        # Records of NUBASE2020 itself: 16O stable, 24O (B-=100;B-n=43: beta-delayed, bound) in;
        # 15F (p=100) and 26O (2n=100) out (the excited states of 16O come along); a bad record is named.
        wanted = ("015 0090", "016 008", "024 0080", "026 0080")
        with open(NUBASE, encoding="latin-1") as f:
            lines = [line for line in f if line.startswith(wanted)]
        self.assertEqual(len(lines), 7)
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "nubase.mas20")
            with open(path, "w", encoding="latin-1") as f:
                f.write("".join(lines))
            self.assertEqual(prediction_table.read_known_bound(path), {(8, 8), (8, 16)})
            with open(path, "w", encoding="latin-1") as f:
                f.write(lines[0] + "0x6 0080" + lines[1][8:])
            with self.assertRaises(prediction_table.InputError) as e:
                prediction_table.read_known_bound(path)
            self.assertIn(path + ":2", str(e.exception))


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
