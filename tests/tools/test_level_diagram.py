#!/usr/bin/python3
"""The level-diagram script: draws a labelled diagram from saved outputs of
`emass levels --labels` (a small fixture of 16O neutrons at three shapes) and
from runs of the tool, refuses input that is not such an output, and reports
a failing run of the tool instead of drawing. Also that numpy reads the
labelled table as `emass levels --help` says."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "tools", "level_diagram.py")
FIXTURE = os.path.join(HERE, "..", "data", "level_diagram")
EMASS = os.environ.get("EMASS_EXECUTABLE", "")
sys.path.insert(0, os.path.dirname(SCRIPT))
import level_diagram  # noqa: E402


def run(*args):
    return subprocess.run([sys.executable, SCRIPT, *args], capture_output=True, text=True)


def fixture(beta2):
    return os.path.join(FIXTURE, f"o16_neutrons_beta2_{beta2}.txt")


def read(path):
    with open(path) as f:
        return f.read()


def is_png(path):
    with open(path, "rb") as f:
        data = f.read()
    return data[:8] == b"\x89PNG\r\n\x1a\n" and len(data) > 20000  # lines and labels, not an empty frame


class LevelDiagramFromFilesTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.png = os.path.join(self.dir, "levels.png")

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_labelled_table_is_parsed(self):
        s = level_diagram.parse_levels(read(fixture("0.3")), "o16")
        self.assertEqual((s.A, s.Z, s.N, s.kind, s.set, s.beta2, s.labelled), (16, 8, 8, "neutron", "KR", 0.3, True))
        self.assertEqual(len(s.levels), 20)
        self.assertEqual(s.levels[3], level_diagram.Level(4, -12.3235, 1, -1, "1/2[101]", "1p1/2"))
        self.assertAlmostEqual(s.shell, 1.521)

    def test_draws_labels_at_the_deformed_end_and_at_the_spherical_shape(self):
        # Given in any order; the Fermi level of 8 neutrons is level 4.
        result = run("--input", fixture("0.3"), fixture("-0.2"), fixture("0.0"), "--emin", "-32", "--emax", "8",
                     "--output", self.png)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("3 shapes", result.stdout)
        self.assertIn("20 lines labelled at beta2 = 0.3", result.stdout)
        # 1s1/2, 1p3/2, 1p1/2, 1d5/2, 2s1/2, 1d3/2, 1f7/2, ... at beta2 = 0
        self.assertIn("spherical orbitals", result.stdout)
        self.assertGreaterEqual(int(result.stdout.split(", ")[-1].split()[0]), 6, result.stdout)
        self.assertTrue(is_png(self.png))

    def test_labels_are_moved_apart_within_the_window(self):
        cases = [
            ([0.0, 0.1, 0.2, 5.0], 1.0, -10.0, 10.0),  # a crowd and one apart
            ([9.5, 9.6, 9.7], 1.0, -10.0, 10.0),       # pushed in from the top
            ([-9.9, -9.9, 3.0], 0.5, -10.0, 10.0),     # from the bottom
            ([1.0, 3.0], 1.0, -10.0, 10.0),            # nothing to move
        ]
        for wanted, gap, lo, hi in cases:
            with self.subTest(wanted=wanted):
                out = level_diagram.spread(wanted, gap, lo, hi)
                self.assertEqual(len(out), len(wanted))
                for a, b in zip(out, out[1:]):
                    self.assertGreaterEqual(b - a, gap - 1e-9)
                self.assertGreaterEqual(out[0], lo - 1e-9)
                self.assertLessEqual(out[-1], hi + 1e-9)
        self.assertEqual(level_diagram.spread([1.0, 3.0], 1.0, -10.0, 10.0), [1.0, 3.0])
        # A crowd stays centred on its wishes.
        self.assertAlmostEqual(sum(level_diagram.spread([0.0, 0.1, 0.2], 1.0, -10, 10)), 0.3)

    def test_labels_and_legend_stand_clear_of_the_curves(self):
        # The curves span beta2 from the first to the last shape; the
        # spherical labels stand in a margin beyond the less deformed end,
        # the deformed ones beyond the other, the legend below the axes.
        # Both ways round: the more deformed end on the right and on the left.
        import argparse
        for shapes, deformed_right in (([-0.2, 0.0, 0.3], True), ([0.0, 0.3], True),
                                       ([-0.2, 0.0], False)):
            with self.subTest(shapes=shapes):
                spectra = level_diagram.read_inputs([fixture(b) for b in ("0.3", "-0.2", "0.0")
                                                     if float(b) in shapes])
                args = argparse.Namespace(emin=-32.0, emax=8.0)
                figure, axes, deformed, spherical = level_diagram.diagram(spectra, args)
                try:
                    figure.canvas.draw()
                    renderer = figure.canvas.get_renderer()
                    x_of = lambda beta2: axes.transData.transform((beta2, 0.0))[0]
                    lo, hi = x_of(spectra[0].beta2), x_of(spectra[-1].beta2)
                    self.assertGreaterEqual(len(spherical), 6)
                    self.assertGreaterEqual(len(deformed), 10)
                    def beyond(texts, left):
                        for text in texts:
                            box = text.get_window_extent(renderer)
                            if left:
                                self.assertLess(box.x1, lo, text.get_text())
                            else:
                                self.assertGreater(box.x0, hi, text.get_text())
                    beyond(spherical, left=deformed_right)
                    beyond(deformed, left=not deformed_right)
                    legend = axes.get_legend().get_window_extent(renderer)
                    self.assertLessEqual(legend.y1, axes.get_window_extent(renderer).y0)
                finally:
                    level_diagram.plt.close(figure)

    def test_refuses_what_is_not_an_output_of_emass_levels(self):
        good = read(fixture("0.3"))
        lines = good.splitlines(keepends=True)
        other = read(fixture("0.0")).replace("A =  16  Z =   8  N =   8", "A =  17  Z =   8  N =   9")
        cases = {
            "empty": ("", "no '# nucleus'"),
            "pes_file": (" A, Z =          208          82\n", "line 1"),
            "no_shape_line": ("".join(lines[:1] + lines[2:]), "before the '# nucleus'"),
            "missing_column": (good.replace("   1/2[101]    1p1/2", "   1/2[101]"), "line 9: expected 11 columns"),
            "not_a_number": (good.replace("-12.3235", "-12.32x5"), "line 9: '-12.32x5' is not a number"),
            "nan": (good.replace("-12.3235", "nan"), "line 9: 'nan' is not a finite number"),
            "bad_label": (good.replace("1/2[101]", "3/2[101]"), "line 9: label '3/2[101]'"),
            "bad_nlj": (good.replace("1p1/2", "1p1"), "line 9: spherical label"),
            "skipped_level": ("".join(lines[:7] + lines[8:]), "line 8: level index 4"),
            "cut_short": ("".join(lines[:-1]), "no shell correction"),
        }
        for name, (text, message) in cases.items():
            with self.subTest(name):
                path = self.write(name + ".txt", text)
                result = run("--input", path, fixture("0.0"), "--output", self.png)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn("level_diagram: " + path, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertFalse(os.path.exists(self.png))
        # Shapes of two nuclei in one diagram.
        result = run("--input", fixture("0.3"), self.write("o17.txt", other), "--output", self.png)
        self.assertEqual(result.returncode, 2)
        self.assertIn("A = 17, Z = 8", result.stderr)
        self.assertFalse(os.path.exists(self.png))


@unittest.skipUnless(EMASS and os.path.exists(EMASS), "EMASS_EXECUTABLE is not set")
class LevelDiagramRunTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.png = os.path.join(self.tmp.name, "levels.png")

    def tearDown(self):
        self.tmp.cleanup()

    def test_draws_a_small_diagram(self):
        result = run("--emass", EMASS, "--A", "208", "--Z", "82", "--kind", "neutron", "--points", "4",
                     "--output", self.png)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("5 shapes", result.stdout)  # beta2 = 0 added to the four
        self.assertIn("labelled at beta2 = 0.4", result.stdout)
        self.assertTrue(is_png(self.png))

    def test_failing_tool_run_is_reported(self):
        result = run("--emass", EMASS, "--A", "208", "--Z", "300", "--kind", "proton", "--points", "2",
                     "--output", self.png)
        self.assertEqual(result.returncode, 1)
        self.assertIn("emass levels", result.stderr)
        self.assertFalse(os.path.exists(self.png))

    def test_numpy_reads_the_labelled_table(self):
        import io
        import numpy
        out = subprocess.run([EMASS, "levels", "--A", "208", "--Z", "82", "--kind", "proton", "--labels"],
                             capture_output=True, text=True, check=True).stdout
        table = numpy.genfromtxt(io.StringIO(out), skip_header=4, names=True, dtype=None, encoding=None)
        self.assertEqual(table.dtype.names, ("index", "energy", "2Omega", "parity", "N", "nz", "Lambda", "weight",
                                             "label", "nlj", "nljWeight"))
        self.assertEqual(len(table), 1540)
        self.assertEqual((table["nlj"][40], table["nlj"][41]), ("3s1/2", "1h9/2"))  # last filled, first empty
        self.assertEqual(table["index"][-1], 1540)


if __name__ == "__main__":
    unittest.main()
