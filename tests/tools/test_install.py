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
        cls.install_output = done.stdout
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
                     "share/emass/data/AME2003.dat", "share/emass/data/mass.mas20", "share/emass/examples/fit-mas20.kr",
                     "share/emass/tools/uncertainty_summary.py", "share/emass/tools/prediction_table.sh",
                     "share/emass/tools/reproduce_results.sh", "share/emass/results/krstar-mas20/EMASS.DAT",
                     "share/emass/tools/emass_location.py", "lib/emass/python/emass/_tables.py",
                     "lib/emass/python/emass/_layout.py"):
            self.assertTrue(os.path.isfile(os.path.join(self.prefix, path)), path)

    def test_every_script_is_a_command_on_the_path(self):
        env = dict(self.env, PATH=os.path.join(self.prefix, "bin") + ":/usr/bin:/bin")
        for command in ("emass-chart", "emass-level-diagram", "emass-pes-map", "emass-self-consistent-fit",
                        "emass-nuclei-not-in", "emass-compare-runs", "emass-uncertainty-summary",
                        "emass-prediction-table", "emass-reproduce-results"):
            done = subprocess.run([command, "--help"], cwd=self.work, env=env, capture_output=True, text=True)
            self.assertIn(done.returncode, (0, 2, 64), f"{command}: {done.stderr}")
            self.assertTrue((done.stdout + done.stderr).strip(), command)
            self.assertNotIn("Traceback", done.stderr, command)
            self.assertNotIn("No such file", done.stderr, command)

    def test_a_run_without_data_takes_the_installed_table_and_names_it(self):
        emass = os.path.join(self.prefix, "bin", "emass")
        folder = os.path.join(self.work, "nodata")
        os.mkdir(folder)
        done = subprocess.run([emass, "run", "--set", "KR", "--Z", "8:8", "--A", "16:16", "--output-dir", "o",
                               "--quiet"], cwd=folder, env=self.env, capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        table = os.path.realpath(os.path.join(self.share, "data", "AME2003.dat"))
        self.assertIn(f"mass table: {table}", done.stderr)
        with open(os.path.join(folder, "o", "EMASS.DAT")) as f:
            self.assertIn("-4.7370", f.read().splitlines()[-1])  # Mexp of 16O from the table
        # The dialogue too.
        dialogue = os.path.join(folder, "dialogue")
        os.mkdir(dialogue)
        done = subprocess.run([emass], input="0\n0\n8 8\n16 16\n", cwd=dialogue, env=self.env, capture_output=True,
                              text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn(f"emass: mass table: {table}", done.stderr)
        with open(os.path.join(dialogue, "EMASS.DAT")) as f:
            self.assertIn("-4.7370", f.read().splitlines()[-1])
        # A table in the working folder is the one taken, without a word.
        os.symlink(table, os.path.join(folder, "AME2003.dat"))
        done = subprocess.run([emass, "run", "--set", "KR", "--Z", "8:8", "--A", "16:16", "--output-dir", "p",
                               "--quiet"], cwd=folder, env=self.env, capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertNotIn("mass table:", done.stderr)

    def test_the_python_module_with_the_documented_path(self):
        module = os.path.join(self.prefix, "lib", "emass", "python")
        if not os.path.isdir(module):
            self.skipTest("the Python module is not built (no pybind11)")
        self.assertIn(f"export PYTHONPATH={module}", self.install_output)
        run = os.path.join(self.work, "py-run")
        subprocess.run([os.path.join(self.prefix, "bin", "emass"), "run", "--set", "KR", "--Z", "8:8", "--A", "16:16",
                        "--output-dir", run, "--quiet"], cwd=self.work, env=self.env, check=True, capture_output=True)
        code = ("import emass; g = emass.ground_state(Z=8, A=16, set='KR'); "
                f"r = emass.read_emass({os.path.join(run, 'EMASS.DAT')!r}).iloc[0]; "
                "print(f'{g.Eth:.4f} {r.Eth:.4f} {g.Mth:.4f} {r.Mth:.4f} {g.Mexp:.4f} {r.Mexp:.4f}')")
        env = dict(self.env, PYTHONPATH=module)
        done = subprocess.run(["/usr/bin/python3", "-c", code], cwd=self.work, env=env, capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        values = done.stdout.split()
        self.assertEqual(values[0::2], values[1::2])

    def test_the_python_scripts_as_modules_of_the_installed_package(self):
        # The package's Python files are installed whether or not its compiled
        # part is; `python3 -m emass.<tool>` is the installed script.
        module = os.path.join(self.prefix, "lib", "emass", "python")
        env = dict(self.env, PYTHONPATH=module)
        for tool in ("chart", "level_diagram", "pes_map", "compare_runs", "uncertainty_summary", "nubase_compare",
                     "time_split"):
            done = subprocess.run(["/usr/bin/python3", "-m", f"emass.{tool}", "--help"], cwd=self.work, env=env,
                                  capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, f"{tool}: {done.stderr}")
            self.assertIn(tool + ".py", done.stdout, tool)
        done = subprocess.run(["/usr/bin/python3", "-m", "emass.chart", "--out-dir"], cwd=self.work, env=env,
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 64, done.stderr)
        done = subprocess.run(["/usr/bin/python3", "-m", "emass.chart", "nothing.dat"], cwd=self.work, env=env,
                              capture_output=True, text=True)
        self.assertEqual((done.returncode, "Traceback" in done.stderr), (2, False), done.stderr)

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
