#!/usr/bin/python3
"""Two runs compared nucleus by nucleus: the changes of Eth, the shapes, the errors."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "compare_runs.py")
HEADER = (" KR\n =====\n\n"
          "    A,   Z,    Beta2,   Beta4,    Esh,    Eexp,   Eth,    Mexp,    Mth\n\n"
          " " + "=" * 54 + "\n")


def row(a, z, beta2, eth):
    return (f"{a:7d}{z:6d}{beta2:12.4f}{0.0:12.4f}{-1.0:12.4f}{0.0:12.4f}{eth:12.4f}"
            f"{0.0:12.4f}{0.0:12.4f}\n")


def run(*args):
    return subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True)


class CompareRunsTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, rows):
        path = os.path.join(self.tmp.name, name)
        with open(path, "w") as f:
            f.write(HEADER + "".join(rows))
        return path

    def test_changes_counts_and_shapes(self):
        reference = self.write("a.dat", [row(16, 8, 0.0, -127.0), row(72, 36, -0.30, -600.0),
                                         row(24, 12, 0.40, -190.0), row(208, 82, 0.0, -1630.0)])
        # 72Kr 733 keV higher in another shape, 24Mg 2 keV higher, 16O the same,
        # 208Pb 0.1 keV lower, 26Mg only in the other run.
        other = self.write("b.dat", [row(16, 8, 0.0, -127.0), row(72, 36, 0.10, -599.267),
                                     row(24, 12, 0.40, -189.998), row(208, 82, 0.0, -1630.0001),
                                     row(26, 12, 0.3, -200.0)])
        result = run(reference, other, "--json", "--top", "2")
        self.assertEqual(result.returncode, 0, result.stderr)
        figures = json.loads(result.stdout)
        self.assertEqual(figures["compared"], 4)
        self.assertEqual(figures["only_in_other"], 1)
        self.assertEqual([x["nucleus"] for x in figures["largest"]], ["72Kr", "24Mg"])
        self.assertAlmostEqual(figures["largest"][0]["change_keV"], 733.0, places=3)
        self.assertEqual(figures["higher_by_more_than_keV"], {"0.05": 2, "1.0": 2, "10.0": 1, "100.0": 1})
        self.assertEqual(figures["lower_by_more_than_keV"]["0.05"], 1)
        self.assertEqual(figures["shape_changed"], 1)
        self.assertAlmostEqual(figures["rms_change_keV"], (733.0 ** 2 + 2.0 ** 2 + 0.1 ** 2) ** 0.5 / 2, places=2)
        text = run(reference, other)
        self.assertEqual(text.returncode, 0, text.stderr)
        self.assertIn("| nuclei compared | 4 (Z 8 to 82) |", text.stdout)
        self.assertIn("72Kr +733.0 keV", text.stdout)

    def test_errors_name_the_file(self):
        good = self.write("a.dat", [row(16, 8, 0.0, -127.0)])
        elsewhere = self.write("b.dat", [row(17, 8, 0.0, -131.0)])
        missing = os.path.join(self.tmp.name, "missing.dat")
        for args, status, words in (((good, missing), 2, "missing.dat"),
                                    ((good, elsewhere), 2, "no nucleus"),
                                    ((good, good, "--top", "-1"), 64, "--top")):
            result = run(*args)
            self.assertEqual(result.returncode, status, result.stderr)
            self.assertIn(words, result.stderr)


if __name__ == "__main__":
    unittest.main()
