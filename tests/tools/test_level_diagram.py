#!/usr/bin/python3
"""The level-diagram script: draws a small diagram from `emass levels`, and
reports a failing run of the tool instead of drawing."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "level_diagram.py")
EMASS = os.environ.get("EMASS_EXECUTABLE", "")


def run(*args):
    return subprocess.run([sys.executable, SCRIPT, "--emass", EMASS, *args], capture_output=True, text=True)


@unittest.skipUnless(EMASS and os.path.exists(EMASS), "EMASS_EXECUTABLE is not set")
class LevelDiagramTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.png = os.path.join(self.tmp.name, "levels.png")

    def tearDown(self):
        self.tmp.cleanup()

    def test_draws_a_small_diagram(self):
        result = run("--A", "208", "--Z", "82", "--kind", "neutron", "--points", "4", "--output", self.png)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("4 shapes", result.stdout)
        with open(self.png, "rb") as f:
            data = f.read()
        self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
        self.assertGreater(len(data), 20000)  # lines and labels, not an empty frame

    def test_failing_tool_run_is_reported(self):
        result = run("--A", "208", "--Z", "300", "--kind", "proton", "--points", "2", "--output", self.png)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("emass levels", result.stderr)
        self.assertFalse(os.path.exists(self.png))

    def test_level_table_is_parsed(self):
        sys.path.insert(0, os.path.dirname(SCRIPT))
        import level_diagram
        levels, shell = level_diagram.parse_levels(
            "# nucleus\n      1    -38.9018      1      1\n      2    -35.5104      3     -1\n"
            "# shell correction     -8.7859 MeV\n")
        self.assertEqual(levels, [(1, -38.9018, 1, 1), (2, -35.5104, 3, -1)])
        self.assertAlmostEqual(shell, -8.7859)
        with self.assertRaises(level_diagram.LevelsError):
            level_diagram.parse_levels("      1    -38.9018      1\n# shell correction 1.0 MeV\n")


if __name__ == "__main__":
    unittest.main()
