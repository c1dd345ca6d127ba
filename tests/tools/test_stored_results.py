#!/usr/bin/python3
"""The campaigns kept in results/ can be made again: a few nuclei of every stored run, computed now with the
set and mass table that run used, give its rows of EMASS.DAT and of the details file character for character,
under the same header."""
import filecmp
import os
import shutil
import subprocess
import tempfile
import unittest

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
EMASS = os.path.abspath(os.environ.get("EMASS_EXECUTABLE", os.path.join(TOP, "build", "emass")))
R = os.path.join(TOP, "results")
MAS20 = os.path.join(TOP, "data", "mass.mas20")
AME2003 = os.path.join(TOP, "data", "AME2003.dat")
ESTIMATED = os.path.join(R, "fit-mas20", "ame2003-estimated-in-2020.dat")
POST2003 = os.path.join(R, "fit-mas20", "post2003.dat")


def user(fit_kr, ndim=2):
    return ["--set", "USER", "--input-kr", os.path.join(R, fit_kr), "--ndim", str(ndim)]


GAP33 = ["--pairing", "bcs", "--pairing-gap", "3.3"]


# Each stored run: its folder, its set and its mass table (results/README.md).
RUNS = {
    "kr-mas20": (["--set", "KR"], MAS20),
    "kr-mas20/extra": (["--set", "KR"], ESTIMATED),
    "krstar-mas20": (["--set", "KR*"], MAS20),
    "krstar-mas20/extra": (["--set", "KR*"], ESTIMATED),
    "fit-ame2003/round-2": (user("fit-ame2003/round-1/fit.kr"), AME2003),
    "fit-ame2003/round-3": (user("fit-ame2003/round-2/fit.kr"), AME2003),
    "fit-mas20/round-1/post2003": (user("fit-ame2003/round-2/fit.kr"), POST2003),
    "fit-mas20/round-2": (user("fit-mas20/round-1/fit.kr"), MAS20),
    "fit-mas20/round-2/extra": (user("fit-mas20/round-1/fit.kr"), ESTIMATED),
    "fit-mas20/round-3": (user("fit-mas20/round-2/fit.kr"), MAS20),
    "fit-mas20/round-3/extra": (user("fit-mas20/round-2/fit.kr"), ESTIMATED),
    "pairing-ame2003/round-1": (["--set", "KR*", "--pairing", "bcs"], AME2003),
    "pairing-ame2003/round-1-post2003": (["--set", "KR*", "--pairing", "bcs"], POST2003),
    "pairing-ame2003/round-2": (user("pairing-ame2003/round-1/fit.kr", 3) + ["--pairing", "bcs"], AME2003),
    "pairing-gap3.3-ame2003/round-1": (["--set", "KR*"] + GAP33, AME2003),
    "pairing-gap3.3-ame2003/round-1-mas20": (user("pairing-gap3.3-ame2003/round-1/fit.kr", 3) + GAP33, MAS20),
    "pairing-gap3.3-ame2003/round-1-mas20/extra": (user("pairing-gap3.3-ame2003/round-1/fit.kr", 3) + GAP33, ESTIMATED),
}
# The first two nuclei of every run, and these where a run has them: a
# closed shell, a deformed rare earth, 208Pb and an actinide.
NUCLEI = ((132, 50), (168, 68), (208, 82), (238, 92))


def split(path):
    """The header (every line up to the rule below the column names) and the rows keyed by (A, Z)."""
    with open(path) as f:
        lines = f.read().splitlines()
    if path.endswith("EMASS.DAT"):
        rule = [i for i, l in enumerate(lines) if l.startswith(" =====")][1]
        header, body = lines[:rule + 1], lines[rule + 1:]
    else:
        names = next(i for i, l in enumerate(lines) if not l.startswith("#"))
        header, body = lines[:names + 1], lines[names + 1:]
    rows = {}
    for line in body:
        fields = line.split()
        if fields:
            rows[(int(fields[0]), int(fields[1]))] = line
    return header, rows


def settings(header):
    return [l for l in header if not l.startswith(("# version ", "# commit "))]


@unittest.skipUnless(os.access(EMASS, os.X_OK), f"no executable {EMASS}")
class StoredResults(unittest.TestCase):
    def test_a_few_rows_of_every_stored_run_are_computed_again_as_they_stand(self):
        for folder, (set_options, table) in RUNS.items():
            with self.subTest(folder), tempfile.TemporaryDirectory() as tmp:
                stored_header, stored_rows = split(os.path.join(R, folder, "EMASS.DAT"))
                stored_details_header, stored_details = split(os.path.join(R, folder, "details.txt"))
                chosen = list(stored_rows)[:2] + [n for n in NUCLEI if n in stored_rows]
                for a, z in chosen:
                    out = os.path.join(tmp, f"{a}-{z}")
                    os.mkdir(out)
                    done = subprocess.run([EMASS, "run", *set_options, "--Z", f"{z}:{z}", "--A", f"{a}:{a}",
                                           "--reference", table, "--output-dir", out,
                                           "--details", os.path.join(out, "details.txt"), "--quiet"],
                                          capture_output=True, text=True)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    header, rows = split(os.path.join(out, "EMASS.DAT"))
                    details_header, details = split(os.path.join(out, "details.txt"))
                    self.assertEqual(header, stored_header)
                    # The provenance lines (the version and commit of the build) tell
                    # builds apart; the rest of the header is the run's settings.
                    self.assertEqual(settings(details_header), settings(stored_details_header))
                    self.assertEqual(rows[(a, z)], stored_rows[(a, z)], f"{folder}: A={a} Z={z}")
                    self.assertEqual(details[(a, z)], stored_details[(a, z)], f"{folder} details: A={a} Z={z}")

    def test_the_stored_statistics_are_what_the_script_makes_of_the_stored_runs(self):
        with tempfile.TemporaryDirectory() as tmp:
            shutil.copytree(R, os.path.join(tmp, "results"))
            os.symlink(os.path.join(TOP, "data"), os.path.join(tmp, "data"))
            env = dict(os.environ, EMASS=EMASS, EMASS_DATA_DIR=os.path.join(tmp, "data"))
            done = subprocess.run([os.path.join(TOP, "tools", "reproduce_results.sh"), "--out", "results", "stats"],
                                  cwd=tmp, env=env, capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stderr)
            made = 0
            for folder, _, files in os.walk(R):
                for name in files:
                    if name.startswith("stats") or name == "uncertainties.txt":
                        made += 1
                        stored = os.path.join(folder, name)
                        again = os.path.join(tmp, "results", os.path.relpath(stored, R))
                        self.assertTrue(filecmp.cmp(stored, again, shallow=False), stored)
            self.assertGreaterEqual(made, 11)


if __name__ == "__main__":
    unittest.main()
