#!/usr/bin/python3
"""The boundary of every script of tools/: bad command lines end with 64,
unreadable or damaged inputs with 2 and a message naming the file, never
with a traceback; a failure of a step inside a script is its failure; a
status other than 0 leaves no output; a refused re-run changes nothing.
One table of cases per kind of fault, each case the real script on a small
fixture."""
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.normpath(os.path.join(HERE, "..", ".."))
TOOLS = os.path.join(TOP, "tools")
LEVELS = os.path.join(TOP, "tests", "data", "level_diagram", "o16_neutrons_beta2_0.0.txt")
EMASS = os.path.abspath(os.environ.get("EMASS_EXECUTABLE", os.path.join(TOP, "build", "emass")))
sys.path.insert(0, TOOLS)
import emass_tables as et  # noqa: E402

HEADER = (" KR\n ======================================================\n"
          " av,  as,  ac,  csym,  kappa,  apair,  g1,  g2,  c1 \n 0\n V0,  R0,  A0,  Xlam0,  ZCOUL, IMIRR  \n 0\n\n"
          "    A,   Z,    Beta2,   Beta4,    Esh,    Eexp,   Eth,    Mexp,    Mth\n\n"
          " ======================================================\n")


def row(a, z, esh=-1.0, mth=None, fields=None):
    """A row of an EMASS.DAT of NDIM 2; `fields` replaces the printed values."""
    mexp = 0.01 * a
    values = fields or ["%12.4f" % v for v in (0.1, 0.01, esh, -8.0 * a, -8.0 * a + 0.1, mexp,
                                                mexp + 0.2 if mth is None else mth)]
    return " %6d%6d" % (a, z) + "".join(values) + "\n"


def emass_dat(rows=None):
    rows = rows or [(z + n, z) for z in (8, 10) for n in range(z, z + 5)]
    return HEADER + "".join(row(a, z) for a, z in rows)


def pes_block(a, z):
    out = [f" A, Z =          {a}          {z}", "", "      BETA2,     BETA4,    ENERGY,    ESH ", " " + "=" * 47]
    for i in range(37):
        for k in range(17):
            x1, x2 = -0.36 + 0.02 * i, -0.16 + 0.02 * k
            out.append(" %15.6f%15.6f%15.6f%15.6f" % (x1, x2, -1600.0 + 400.0 * x1 ** 2 + 900.0 * x2 ** 2, -2.5))
    return "\n".join(out) + "\n"


def derived_csv(rows):
    """An output of emass derive --covariance --csv: A,Z,N and the three uncertainties."""
    return "# derived\nA,Z,N,M_th_err,S2n_th_err,Qalpha_th_err\n" + "".join(
        ",".join(str(v) for v in r) + "\n" for r in rows)


def run(command, *args, stdout=subprocess.PIPE, env=None, timeout=120):
    script = os.path.join(TOOLS, command)
    launcher = [sys.executable, script] if command.endswith(".py") else ["bash", script]
    done = subprocess.run(launcher + list(args), stdout=stdout, stderr=subprocess.PIPE, text=True,
                          env=dict(os.environ, **(env or {})), timeout=timeout)
    return done


class Fixture(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, text, mode="w"):
        path = os.path.join(self.dir, name)
        with open(path, mode) as f:
            f.write(text)
        return path

    def assert_ends(self, done, status, *words, case=None):
        where = f"{case}: " if case else ""
        self.assertEqual(done.returncode, status, f"{where}{done.stderr}")
        self.assertNotIn("Traceback", done.stderr, where)
        for w in words:
            self.assertIn(w, done.stderr, where)


class EveryScript(Fixture):
    def test_every_script_with_a_bad_option_and_with_an_unreadable_input(self):
        good = self.write("EMASS.DAT", emass_dat())
        missing = os.path.join(self.dir, "missing.dat")
        out = os.path.join(self.dir, "out")
        fake_top = os.path.join(self.dir, "tree")
        os.makedirs(os.path.join(fake_top, "tools"))
        shutil.copy(os.path.join(TOOLS, "prediction_table.sh"), os.path.join(fake_top, "tools"))
        cases = [
            ("chart.py", [good, "--bogus"], [missing, "--out-dir", out]),
            ("pes_map.py", [good, "--bogus"], [missing, "--out-dir", out]),
            ("level_diagram.py", ["--input", LEVELS, "--bogus"], ["--input", missing, "--output", out + ".png"]),
            ("compare_runs.py", [good, good, "--bogus"], [good, missing]),
            ("uncertainty_summary.py", [good, "--bogus"], [missing]),
            ("prediction_table.py", ["--rows", good, "--corrected", good, "--out", out, "--bogus"],
             ["--rows", missing, "--corrected", missing, "--out", out]),
            ("time_split.py", ["--corrected", good, "--experiment", good, "--bogus"],
             ["--corrected", missing, "--experiment", missing, "--json", out + ".png"]),
            ("nuclei_not_in.sh", ["--bogus"], [good, missing]),
            ("self_consistent_fit.sh", ["--dir", out, "--start", "KR", "--reference", good, "--bogus"],
             ["--dir", out, "--start", "KR", "--reference", missing]),
            ("reproduce_results.sh", ["--out", out, "--bogus"], ["--out", out, "fit-ame2003"]),
            ("example.sh", ["--bogus"], [missing]),
        ]
        for script, bad_option, unreadable in cases:
            with self.subTest(script):
                self.assert_ends(run(script, *bad_option), 64, "--bogus", case=f"{script} bad option")
                self.assert_ends(run(script, *unreadable), 2, case=f"{script} unreadable input")
                self.assertFalse(os.path.exists(out + ".png"), script)
                # --help is not an error: its text on standard output.
                helped = run(script, "--help")
                self.assert_ends(helped, 0, case=f"{script} --help")
                self.assertTrue(helped.stdout.strip(), script)
        # prediction_table.sh in a tree without ../shared refuses before it builds anything.
        done = subprocess.run(["bash", os.path.join(fake_top, "tools", "prediction_table.sh")],
                              capture_output=True, text=True)
        self.assert_ends(done, 2, "FRDM2012.csv is missing", case="prediction_table.sh without the peer")
        done = subprocess.run(["bash", os.path.join(fake_top, "tools", "prediction_table.sh"), "--jobs", "0"],
                              capture_output=True, text=True)
        self.assert_ends(done, 64, "--jobs", case="prediction_table.sh --jobs 0")
        for rounds in ("0", "x"):
            self.assert_ends(run("reproduce_results.sh", "--out", out, "--pairing-rounds", rounds), 64,
                             "--pairing-rounds", case=f"reproduce_results.sh --pairing-rounds {rounds}")
        self.assert_ends(run("reproduce_results.sh", "--out", out, "pairing-gap3.3-ame2003"), 2,
                         "needs fit-ame2003 first", case="pairing-gap3.3-ame2003 without its inputs")
        self.assertEqual(os.listdir(fake_top), ["tools"])


@unittest.skipUnless(os.access(EMASS, os.X_OK), f"no executable {EMASS}")
class FailureIsNotSuccess(Fixture):
    def test_nuclei_not_in_fails_with_the_table_it_cannot_read(self):
        good = self.write("a.dat", emass_dat())
        twice = self.write("twice.dat", emass_dat() + row(16, 8))
        missing = os.path.join(self.dir, "missing.dat")
        for case, args, status in (("the second file missing", (good, missing), 2),
                                   ("the first file missing", (missing, good), 2),
                                   ("the first file damaged", (twice, good), 2),
                                   ("the second file damaged", (good, twice), 2)):
            done = run("nuclei_not_in.sh", *args, env={"EMASS": EMASS})
            self.assert_ends(done, status, "could not be read", case=case)
            self.assertEqual(done.stdout, "", case)
        fewer = self.write("b.dat", emass_dat([(16, 8), (17, 8)]))
        done = run("nuclei_not_in.sh", good, fewer, env={"EMASS": EMASS})
        self.assert_ends(done, 0)
        self.assertEqual(done.stdout.splitlines()[:2], ["Z N M", "8 10 0.1800"])
        self.assertEqual(len(done.stdout.splitlines()), 1 + 10 - 2)
        with open(os.devnull if not os.path.exists("/dev/full") else "/dev/full", "w") as full:
            done = run("nuclei_not_in.sh", good, fewer, env={"EMASS": EMASS}, stdout=full)
        self.assert_ends(done, 4, "write error")


@unittest.skipUnless(os.path.exists("/dev/full"), "no /dev/full")
class NoOutputsOnFailure(Fixture):
    def test_standard_output_that_cannot_be_written_leaves_no_output(self):
        dat = self.write("EMASS.DAT", emass_dat())
        pes = self.write("PES.DAT", pes_block(16, 8))
        out = os.path.join(self.dir, "pictures")
        for script, args in (("chart.py", [dat, "--out-dir", out]),
                             ("pes_map.py", [pes, "--out-dir", out]),
                             ("level_diagram.py", ["--input", LEVELS, "--output", os.path.join(out, "l.png")]),
                             ("compare_runs.py", [dat, dat]),
                             ("uncertainty_summary.py", [self.write("d.csv", derived_csv([(16, 8, 8, 0.1, 0.2, 0.3)]))])):
            with self.subTest(script), open("/dev/full", "w") as full:
                done = run(script, *args, stdout=full)
                self.assert_ends(done, 4, "write error", "standard output", case=script)
                self.assertFalse(os.path.exists(out), f"{script} left {out}")
        # An existing picture is left as it was.
        os.mkdir(out)
        old = self.write("pictures/chart_beta2.png", "the old picture\n")
        with open("/dev/full", "w") as full:
            self.assert_ends(run("chart.py", dat, "--out-dir", out, stdout=full), 4)
        self.assertEqual(os.listdir(out), ["chart_beta2.png"])
        with open(old) as f:
            self.assertEqual(f.read(), "the old picture\n")


class OutputOntoAnInput(Fixture):
    def test_an_output_through_a_missing_folder_is_compared_as_the_file_it_is(self):
        picture = self.write("levels.png", open(LEVELS).read())  # an input that is named like a picture
        for case, output in (("through a missing folder", "nosuch/../levels.png"),
                             ("through a link", "link/levels.png")):
            with self.subTest(case):
                if case == "through a link":
                    os.symlink(".", os.path.join(self.dir, "link"))
                done = subprocess.run([sys.executable, os.path.join(TOOLS, "level_diagram.py"), "--input",
                                       "levels.png", "--output", output], cwd=self.dir, capture_output=True, text=True)
                self.assert_ends(done, 4, "is the same file as the input", case=case)
                with open(picture) as f, open(LEVELS) as g:
                    self.assertEqual(f.read(), g.read(), case)
                self.assertFalse(os.path.exists(os.path.join(self.dir, "nosuch")), case)


class DamagedInputRefused(Fixture):
    """The readers of EMASS.DAT and of emass derive's output (emass_tables and
    those of the charts) on damaged files; a nucleus twice is never counted."""

    def test_damaged_tables_are_refused_by_every_reader(self):
        rows = [(z + n, z) for z in (8, 10) for n in range(z, z + 5)]
        nan_row = row(19, 8, fields=["%12.4f" % 0.1, "%12.4f" % 0.0, "%12s" % "nan"] + ["%12.4f" % 1.0] * 4)
        inf_row = row(19, 8, fields=["%12.4f" % 0.1, "%12.4f" % 0.0, "%12s" % "-inf"] + ["%12.4f" % 1.0] * 4)
        body = emass_dat(rows)
        fifo = os.path.join(self.dir, "fifo")
        os.mkfifo(fifo)
        files = {
            "nan in a row": (self.write("nan.dat", body.replace(row(19, 8), nan_row)), ":14:"),
            "inf in a row": (self.write("inf.dat", body.replace(row(19, 8), inf_row)), ":14:"),
            "a nucleus twice": (self.write("twice.dat", body + row(18, 8)), "stands twice"),
            "Z > A": (self.write("zgta.dat", body + row(7, 8)), "is no nucleus"),
            "A < 0": (self.write("aneg.dat", body + row(-16, 8)), "is no nucleus"),
            "not UTF-8": (self.write("bytes.dat", body.encode() + b" \xff\xfe\n", "wb"), "not UTF-8"),
            "a NUL byte": (self.write("nul.dat", body.encode() + b"\0\n", "wb"), "NUL"),
            "no rule under the header": (self.write("norule.dat", body.replace(HEADER.splitlines()[-1] + "\n", "")),
                                         "the rule under the column header is missing"),
            "a row of another NDIM": (self.write("ndim.dat", body.replace(row(19, 8), row(19, 8)[:-1] + "%12.4f\n" % 0.0)),
                                      "NDIM 2"),
            "a device": ("/dev/zero", "is a device"),
            "a FIFO without a writer": (fifo, "is a FIFO"),
            "a folder": (self.dir, "is a folder"),
        }
        good = self.write("good.dat", body)
        for case, (path, words) in files.items():
            with self.subTest(case):
                for script, args in (("compare_runs.py", [good, path]),
                                     ("chart.py", [path, "--out-dir", os.path.join(self.dir, "c")])):
                    self.assert_ends(run(script, *args, timeout=30), 2, path, words, case=f"{script} {case}")
                with self.assertRaisesRegex(et.EmassTableError, words):
                    et.read_emass(path)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "c")))
        # A pipe is read: the output of a command given as <(...).
        done = subprocess.run(["bash", "-c", f'"$0" "$1" <(cat "$2") "$2" --json',
                               sys.executable, os.path.join(TOOLS, "compare_runs.py"), good],
                              capture_output=True, text=True)
        self.assert_ends(done, 0, case="a pipe")
        self.assertEqual(json.loads(done.stdout)["compared"], 10)

    def test_damaged_derive_outputs_are_refused(self):
        good = [(16, 8, 8, 0.1, 0.2, None), (18, 8, 10, 0.1, 0.2, None)]
        cases = {
            "nan": (derived_csv(good + [(20, 8, 12, "nan", 0.2, 0.3)]), "not a finite number"),
            "a nucleus twice": (derived_csv(good + [(16, 8, 8, 0.1, 0.2, 0.3)]), "stands twice"),
            "Z > A": (derived_csv(good + [(6, 8, -2, 0.1, 0.2, 0.3)]), "is no nucleus"),
            "N not A - Z": (derived_csv(good + [(20, 8, 11, 0.1, 0.2, 0.3)]), "N is not A - Z"),
            "a JSON string cell": (json.dumps({"columns": ["A", "Z", "N", "M_th_err", "S2n_th_err", "Qalpha_th_err"],
                                               "rows": [[16, 8, 8, "0.1", 0.2, None]]}), "is not a number"),
            "a JSON NaN": ('{"columns": ["A", "Z", "N"], "rows": [[16, 8, NaN]]}', "NaN is not a finite number"),
            "JSON rows not a list": ('{"columns": ["A"], "rows": 3}', "not a table of emass"),
        }
        for case, (text, words) in cases.items():
            with self.subTest(case):
                path = self.write("derived", text.replace("None", ""))
                self.assert_ends(run("uncertainty_summary.py", path), 2, words, case=case)
                with self.assertRaisesRegex(et.EmassTableError, words):
                    et.read_derived(path)

    def test_a_nucleus_twice_is_refused_not_counted_negative(self):
        once = self.write("once.dat", emass_dat([(16, 8), (17, 8)]))
        twice = self.write("twice.dat", emass_dat([(16, 8), (17, 8), (17, 8)]))
        for args in ((once, twice), (twice, once)):
            done = run("compare_runs.py", *args, "--json")
            self.assert_ends(done, 2, "twice.dat:13: the nucleus A = 17, Z = 8 stands twice (also on line 12)")
            self.assertEqual(done.stdout, "")


class NoTraceback(Fixture):
    def test_what_once_ended_in_a_traceback(self):
        one_chain = self.write("chain.csv", derived_csv([(16, 8, 8, 0.1, None, None), (18, 8, 10, 0.12, 0.06, None),
                                                         (20, 8, 12, 0.2, 0.05, None)]).replace("None", ""))
        done = run("uncertainty_summary.py", one_chain)
        self.assert_ends(done, 0)
        lines = done.stdout.splitlines()
        self.assertEqual(lines[1:], ["M_th_err 3 120.0 102.0 192.0 200.0 20 8",
                                     "S2n_th_err 2 55.0 50.5 59.5 60.0 18 8",
                                     "Qalpha_th_err 0 - - - - - -",
                                     "M_th_err/S2n_th_err 2 3.00 2.10 3.90 4.00 2.00"])
        stats_head = ("all nuclei\nregion | mass count rms mean sd | S2n count rms mean sd | Qalpha count rms mean sd\n"
                      "all | 2 0.1 0.0 0.1 | 1 0.1 0.0 0.1 | 0 - - -\n")
        cases = {
            "details with NDIM two": (et.read_details, "# emass details 1\n# set KR\n# NDIM two\nA Z Eth\n16 8 -1\n",
                                      "NDIM 'two' is not 1, 2, 3 or 4"),
            "details with a nucleus twice": (et.read_details, "# emass details 1\n# set KR\n# NDIM 2\nA Z Eth\n"
                                             "16 8 -1\n16 8 -1\n", "stands twice"),
            "stats with no column names of the worst nuclei": (
                et.read_stats, stats_head + "the ten worst nuclei\n   16    8    8   0.1\n", "before their column names"),
            "stats with a count that is not a number": (
                et.read_stats, stats_head.replace("| 0 - - -", "| - - - -"), "is not a whole number"),
            "stats JSON with a string": (et.read_stats, '{"sections": [{"name": "all", "regions": [{"region": "all", '
                                         '"mass": {"count": "2"}}]}]}', "is not a number"),
        }
        for case, (reader, text, words) in cases.items():
            with self.subTest(case):
                with self.assertRaisesRegex(et.EmassTableError, words):
                    reader(self.write("file", text))
        # The output of emass stats --peer, whose comparison of the models
        # follows the worst nuclei, is read (it was refused).
        peer = et.read_stats(os.path.join(TOP, "results", "kr-mas20", "stats-peer-round1.txt"))
        self.assertEqual(len(peer.attrs["worst"]), 10)
        self.assertTrue(peer.attrs["peers"][0].startswith("models on the same nuclei"))

    def test_a_warning_is_one_line(self):
        dat = self.write("EMASS.DAT", emass_dat() + row(30, 12, fields=["%12.4f" % 0.1, "%12.4f" % 0.0] +
                                                      ["%12.4f" % 1.0] * 4 + ["*" * 12]))
        done = run("compare_runs.py", dat, dat)
        self.assert_ends(done, 0, "compare_runs.py: warning: ", "asterisks")
        for line in done.stderr.splitlines():
            self.assertTrue(line.startswith("compare_runs.py: warning: "), done.stderr)


class StatusesAsDocumented(Fixture):
    def test_statuses_of_the_cases_the_docs_name(self):
        dat = self.write("EMASS.DAT", emass_dat())
        pes = self.write("PES.DAT", pes_block(16, 8) + pes_block(17, 8) + pes_block(16, 8))
        out = os.path.join(self.dir, "o")
        cases = [
            ("a PES block twice", "pes_map.py", [pes, "--out-dir", out], 2, "stands twice"),
            ("a picture that is no picture", "level_diagram.py", ["--input", LEVELS, "--output", "x.txt"], 64,
             "--output"),
            ("an option twice", "chart.py", [dat, "--heavy", "2", "--heavy=3"], 64, "--heavy is given twice"),
            ("an empty value", "chart.py", [dat, "--out-dir", ""], 64, "not an empty one"),
            ("an abbreviation", "chart.py", [dat, "--out", out], 64, "unrecognized arguments"),
            ("an unknown format", "chart.py", [dat, "--format", "gif"], 64, "invalid choice"),
            ("no second file", "compare_runs.py", [dat], 64, "required"),
            ("two files", "uncertainty_summary.py", [dat, dat], 64, "unrecognized arguments"),
            ("an empty window", "level_diagram.py", ["--input", LEVELS, "--emin", "100"], 64, "is empty"),
        ]
        for case, script, args, status, words in cases:
            with self.subTest(case):
                self.assert_ends(run(script, *args), status, words, case=case)
                self.assertFalse(os.path.exists(out), case)


class BadValuesRefused(Fixture):
    def test_bad_option_values_are_refused_before_any_work(self):
        pes = self.write("PES.DAT", pes_block(16, 8))
        dat = self.write("EMASS.DAT", emass_dat())
        cases = [
            ("pes_map.py", [pes, "--emax", v], "--emax") for v in ("nan", "inf", "-5", "0", "1e999", "0x10", "1_0")
        ] + [
            ("pes_map.py", [pes, "--levels", v], "--levels") for v in ("0", "1", "100000000", "2.5", "nan")
        ] + [
            ("pes_map.py", [pes, "--nucleus", v], "--nucleus") for v in ("16", "16,8,1", "a,b", "16,nan")
        ] + [
            ("pes_map.py", [pes, "--ndim", "5"], "--ndim"),
            ("level_diagram.py", ["--input", LEVELS, "--points", "0"], "--points"),
            ("level_diagram.py", ["--input", LEVELS, "--points", "100000000"], "--points"),
            ("level_diagram.py", ["--input", LEVELS, "--emin", "nan"], "--emin"),
            ("level_diagram.py", ["--A", "16", "--Z", "8", "--kind", "neutron", "--beta2-min", "inf"], "--beta2-min"),
            ("chart.py", [dat, "--heavy", "0"], "--heavy"),
            ("chart.py", [dat, "--chains", "8,x"], "--chains"),
            ("compare_runs.py", [dat, dat, "--shape-tolerance", "nan"], "--shape-tolerance"),
            ("compare_runs.py", [dat, dat, "--top", "-1"], "--top"),
        ]
        for script, args, words in cases:
            with self.subTest(f"{script} {' '.join(args[1:])}"):
                self.assert_ends(run(script, *args, timeout=60), 64, words, case=" ".join(args))
        self.assertEqual(sorted(os.listdir(self.dir)), ["EMASS.DAT", "PES.DAT"])


# A stand-in of emass for self_consistent_fit.sh: a run writes its details,
# a fit writes a set that depends on --free, so that another --free gives
# another set.
FAKE_EMASS = textwrap.dedent("""\
    #!/usr/bin/python3
    import os, sys
    args = sys.argv[1:]
    def opt(name):
        return args[args.index(name) + 1]
    if args[0] == "run":
        open(opt("--details"), "w").write("details\\n")
        open(opt("--output-dir") + "/EMASS.DAT", "a").write("rows\\n")
        sys.exit(0)
    if opt("--free") not in ("all", "av,as"):
        sys.stderr.write("emass fit: --free: not a parameter\\n")
        sys.exit(64)
    if open(args[1]).read() == "":
        sys.exit(2)
    open(opt("--out"), "w").write("the set fitted with " + opt("--free") + "\\n")
    open(opt("--out") + ".cov", "w").write("" if os.environ.get("FAKE_NO_RMS") else "# rms_before 0.5\\n# rms_after 0.4\\n")
""")


class RefusedRerunChangesNothing(Fixture):
    def test_another_free_list_is_refused_before_any_file_changes(self):
        fake = self.write("emass", FAKE_EMASS)
        os.chmod(fake, 0o755)
        table = self.write("table.dat", "16 8 -4.737\n")
        fit_dir = os.path.join(self.dir, "w")

        def fit(*options):
            return run("self_consistent_fit.sh", "--dir", fit_dir, "--start", "KR", "--reference", table,
                       "--rounds", "2", *options, env={"EMASS": fake})

        self.assert_ends(fit("--free", "av,as"), 0)  # the stand-in's rms settles at once

        def snapshot():
            found = {}
            for folder, _, names in os.walk(fit_dir):
                for n in names:
                    with open(os.path.join(folder, n)) as f:
                        found[os.path.relpath(os.path.join(folder, n), fit_dir)] = f.read()
            return found

        before = snapshot()
        self.assertEqual(before["round-1/fit.kr"], "the set fitted with av,as\n")
        for case, options, status, words in (
                ("another --free", ["--free", "all"], 2, "nothing was changed"),
                ("a --free emass fit refuses", ["--free", "bogus"], 64, "--free"),
        ):
            with self.subTest(case):
                done = fit(*options)
                self.assert_ends(done, status, words, case=case)
                after = snapshot()
                # The runs resume (the stand-in appends a line); no fit, set or log is replaced.
                for name in before:
                    if not name.endswith(("EMASS.DAT", "console.txt", "details.txt", "run.log")):
                        self.assertEqual(after[name], before[name], f"{case}: {name}")
                self.assertEqual(sorted(after), sorted(before), case)
        # The same options as the first time continue.
        self.assert_ends(fit("--free", "av,as"), 0)

    def test_a_fit_without_its_rms_is_a_failure_not_a_round_that_did_not_settle(self):
        fake = self.write("emass", FAKE_EMASS)
        os.chmod(fake, 0o755)
        table = self.write("table.dat", "16 8 -4.737\n")
        done = run("self_consistent_fit.sh", "--dir", os.path.join(self.dir, "w"), "--start", "KR",
                   "--reference", table, env={"EMASS": fake, "FAKE_NO_RMS": "1"})
        self.assert_ends(done, 2, "fit.kr.cov: no '# rms_before'")


if __name__ == "__main__":
    unittest.main()
