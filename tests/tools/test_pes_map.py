#!/usr/bin/python3
"""The PES contour-map script: renders a block, rejects files that are not PES.DAT."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "pes_map.py")


def block_text(a, z, centre=(0.1, 0.04)):
    """A PES.DAT block of a paraboloid with its minimum at `centre`."""
    out = [f" A, Z =          {a}          {z}", "",
           "      BETA2,     BETA4,    ENERGY,    ESH ", " " + "=" * 47]
    x1 = -0.36
    for _ in range(37):
        x2 = -0.16
        for _ in range(17):
            e = -1600.0 + 400.0 * (x1 - centre[0]) ** 2 + 900.0 * (x2 - centre[1]) ** 2
            out.append(" %15.6f%15.6f%15.6f%15.6f" % (x1, x2, e, -2.5))
            x2 += 0.02
        x1 += 0.02
    return "\n".join(out) + "\n"


def run(*args):
    return subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True)


class PesMapTest(unittest.TestCase):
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

    def test_renders_each_block_and_one_chosen_block(self):
        pes = self.write("PES.DAT", block_text(208, 82) + block_text(210, 82, (0.0, 0.0)))
        emass = self.write("EMASS.DAT", " KR\n =====\n\n"
                           "    A,   Z,    Beta2,   Beta4,    Esh,    Eexp,   Eth,    Mexp,    Mth\n\n"
                           " " + "=" * 54 + "\n"
                           "    208    82      0.1000      0.0400     -2.5000  -1636.4300"
                           "  -1635.0000    -21.7490    -20.3190\n")
        out = os.path.join(self.dir, "maps")
        result = run(pes, "--emass", emass, "--out-dir", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        for name in ("pes_Z82_A208.png", "pes_Z82_A210.png"):
            with open(os.path.join(out, name), "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        only = os.path.join(self.dir, "one")
        result = run(pes, "--nucleus", "210,82", "--ndim", "4", "--out-dir", only)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(os.listdir(only), ["pes_Z82_A210.png"])

    def test_rejects_files_that_are_not_pes_dat(self):
        good = block_text(208, 82)
        cases = {
            "emass_file": " KR\n =====\n av,  as\n",
            "truncated_block": "\n".join(good.splitlines()[:300]) + "\n",
            "garbage_row": good.replace("-0.360000", "   abc   ", 1),
            "empty": "",
        }
        for name, text in cases.items():
            with self.subTest(name):
                result = run(self.write(name, text), "--out-dir", self.dir)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("pes_map:", result.stderr)
                self.assertFalse(any(f.endswith(".png") for f in os.listdir(self.dir)))

    def test_unknown_nucleus_is_an_error(self):
        pes = self.write("PES.DAT", block_text(208, 82))
        result = run(pes, "--nucleus", "1,1", "--out-dir", self.dir)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("no block", result.stderr)


if __name__ == "__main__":
    unittest.main()
