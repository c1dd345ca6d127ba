#!/usr/bin/python3
"""cmake --install: emass and the scripts run from any folder, the scripts finding the installed emass, their
Python module and the installed data, with no emass on the PATH and no source tree beside them."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = os.environ.get("EMASS_BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))


@unittest.skipUnless(shutil.which("cmake") and os.path.isfile(os.path.join(BUILD, "CMakeCache.txt")),
                     f"no cmake or no build folder {BUILD}")
class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.prefix = os.path.join(cls.tmp.name, "prefix")
        done = subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix], capture_output=True, text=True)
        assert done.returncode == 0, done.stdout + done.stderr
        cls.share = os.path.join(cls.prefix, "share", "emass")
        cls.work = os.path.join(cls.tmp.name, "elsewhere")
        os.mkdir(cls.work)
        # No emass on the PATH: the scripts must find the installed one.
        cls.env = {k: v for k, v in os.environ.items() if k not in ("EMASS", "EMASS_EXECUTABLE")}
        cls.env["PATH"] = "/usr/bin:/bin"

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def run_here(self, *args):
        done = subprocess.run(list(args), cwd=self.work, env=self.env, capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, f"{args}: {done.stderr}")
        return done.stdout

    def test_the_installed_tree(self):
        for path in ("bin/emass", "share/emass/tools/chart.py", "share/emass/tools/emass_tables.py",
                     "share/emass/data/AME2003.dat", "share/emass/data/mass.mas20", "share/emass/examples/fit-mas20.kr"):
            self.assertTrue(os.path.isfile(os.path.join(self.prefix, path)), path)

    def test_emass_and_the_scripts_run_from_another_folder(self):
        emass = os.path.join(self.prefix, "bin", "emass")
        tools = os.path.join(self.share, "tools")
        table = os.path.join(self.share, "data", "AME2003.dat")
        # A run of 16O on the installed table, then every script on its output.
        os.mkdir(os.path.join(self.work, "run"))
        self.run_here(emass, "run", "--set", "KR", "--Z", "8:8", "--A", "16:17", "--reference", table,
                      "--output-dir", "run", "--details", "run/details.txt", "--quiet")
        rows = self.run_here(os.path.join(tools, "nuclei_not_in.sh"), "run/EMASS.DAT", "run/EMASS.DAT")
        self.assertEqual(rows.split("\n")[0], "Z N M")
        self.run_here(os.path.join(tools, "chart.py"), "run/EMASS.DAT", "--out-dir", "charts")
        self.assertTrue(os.path.isfile(os.path.join(self.work, "charts", "chart_residuals.png")))
        levels = self.run_here(os.path.join(tools, "level_diagram.py"), "--kind", "neutron", "--A", "16", "--Z", "8",
                               "--beta2-min", "-0.1", "--beta2-max", "0.1", "--points", "3", "--output", "levels.png")
        self.assertTrue(os.path.isfile(os.path.join(self.work, "levels.png")), levels)
        code = (f"import sys; sys.path.insert(0, {tools!r}); import emass_tables as et; "
                "df = et.read_emass('run/EMASS.DAT'); print(len(df), df.Mexp.notna().sum())")
        self.assertEqual(self.run_here(sys.executable, "-c", code).split(), ["2", "2"])


if __name__ == "__main__":
    unittest.main()
