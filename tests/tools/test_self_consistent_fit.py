#!/usr/bin/python3
"""tools/self_consistent_fit.sh: the rounds, when they stop, the best set and
resuming; with a stand-in for emass whose runs give chosen rms values, and
once with the real program on three light nuclei."""
import os
import re
import subprocess
import sys
import tempfile
import textwrap
import unittest

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SCRIPT = os.path.join(TOP, "tools", "self_consistent_fit.sh")

# Answers `emass run` and `emass fit` as the script calls them. The run of
# round R "has" the rms FAKE_RMS[R-1]; its fit lowers it by 0.1 MeV. Every
# call is logged.
FAKE_EMASS = textwrap.dedent("""\
    #!/usr/bin/python3
    import os, re, sys
    args = sys.argv[1:]
    with open(os.environ["FAKE_LOG"], "a") as log:
        log.write(" ".join(args) + "\\n")
    def opt(name):
        return args[args.index(name) + 1]
    if args[0] == "run":
        with open(opt("--details"), "w") as f:
            f.write("details of " + " ".join(args) + "\\n")
        sys.exit(0)
    details, out = args[1], opt("--out")
    rnd = int(re.search(r"round-(\\d+)", details).group(1))
    rms = float(os.environ["FAKE_RMS"].split(",")[rnd - 1])
    with open(out, "w") as f:
        f.write("set of round %d\\n" % rnd)
    with open(out + ".cov", "w") as f:
        f.write("# rms_before %r\\n# rms_after %r\\n" % (rms, rms - 0.1))
""")


def table_path():
    for path in (os.environ.get("EMASS_MASS_TABLE", ""), os.path.join(TOP, "data", "AME2003.dat"),
                 os.path.join(TOP, "..", "shared", "data", "AME2003.dat")):
        if path and os.path.isfile(path):
            return path
    raise unittest.SkipTest("no mass table")


class WithStandIn(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.fake = os.path.join(self.dir, "emass")
        with open(self.fake, "w") as f:
            f.write(FAKE_EMASS)
        os.chmod(self.fake, 0o755)
        self.table = os.path.join(self.dir, "table.dat")
        with open(self.table, "w") as f:
            f.write("16 8 -4.737\n")
        self.log = os.path.join(self.dir, "log")

    def tearDown(self):
        self.tmp.cleanup()

    def run_script(self, rms, *args):
        env = dict(os.environ, EMASS=self.fake, FAKE_RMS=rms, FAKE_LOG=self.log)
        return subprocess.run(["bash", SCRIPT, "--dir", os.path.join(self.dir, "w"), "--reference", self.table,
                               *args], capture_output=True, text=True, env=env)

    def calls(self):
        """The calls of the rounds (not the check of --free and --weights made before them)."""
        with open(self.log) as f:
            return [c for c in f.read().splitlines() if "round-" in c]

    def test_stops_when_the_rms_changes_by_less_than_one_kev(self):
        r = self.run_script("0.5,0.31,0.3095,0.2", "--start", "KR", "--rounds", "5", "--free", "av,c1",
                            "--", "--z", "8:9", "--jobs", "2")
        self.assertEqual(r.returncode, 0, r.stderr)
        rounds = re.findall(r"^round (\d): rms of the run with (\S+) ([\d.]+) MeV; after the fit at its shell "
                            r"corrections ([\d.]+) MeV$", r.stdout, re.M)
        self.assertEqual([(n, s, a) for n, s, a, _ in rounds],
                         [("1", "KR", "0.5000"), ("2", "round-1/fit.kr", "0.3100"), ("3", "round-2/fit.kr", "0.3095")])
        self.assertIn("settled: the rms changed by less than 1 keV in round 3", r.stdout)
        # The best run was that of round 3, with the set fitted in round 2.
        with open(os.path.join(self.dir, "w", "best.kr")) as f:
            self.assertEqual(f.read(), "set of round 2\n")
        calls = self.calls()
        self.assertEqual(len(calls), 6)
        self.assertTrue(calls[0].startswith("run --set KR --mass-table "))
        for call in calls[0::2]:
            self.assertIn("--resume --quiet --z 8:9 --jobs 2", call)
        self.assertIn("--set USER --input-kr " + os.path.join(self.dir, "w", "round-1", "fit.kr") + " --ndim 2",
                      calls[2])
        self.assertIn("--free av,c1 --weights none", calls[1])

    def test_caps_the_rounds_and_keeps_the_best_run(self):
        r = self.run_script("0.5,0.4,0.45", "--start", "KR*", "--rounds", "3")
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn("not settled after 3 rounds", r.stdout)
        self.assertIn("round-1/fit.kr (rms 0.4000 MeV), copied to", r.stdout)
        self.assertIn("--ndim 3", self.calls()[2])
        # The runs cover every nucleus of the table by default.
        self.assertIn("--resume --quiet --z 0:120", self.calls()[0])

    def test_a_start_that_no_fit_improves_stays_best(self):
        r = self.run_script("0.3,0.5,0.6", "--start", "KR", "--rounds", "3")
        self.assertEqual(r.returncode, 1)
        self.assertIn("best: the start set KR (rms 0.3000 MeV); no fitted set is better", r.stdout)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "w", "best.kr")))

    def test_refuses_bad_arguments(self):
        # A bad command line is 64, an input that is not there 2.
        cases = [
            (["--start", "KR", "--rounds", "0"], "--rounds takes a whole number", 64),
            (["--start", "KR", "--ndim", "5"], "--ndim is 1, 2, 3 or 4", 64),
            (["--start", "no-such.kr"], "neither KR, KR* nor a file", 2),
            (["--rounds", "2"], "--dir, --start and --reference are needed", 64),
            (["--start", "KR", "--frobnicate"], "unknown argument", 64),
            (["--start", "KR", "--rounds", "2", "--rounds", "3"], "--rounds is given twice", 64),
            (["--start", "KR", "--free"], "--free needs a value", 64),
        ]
        for args, message, status in cases:
            r = self.run_script("0.5", *args)
            self.assertEqual(r.returncode, status, args)
            self.assertIn(message, r.stderr)
            self.assertFalse(os.path.exists(os.path.join(self.dir, "w")), args)
        start = os.path.join(self.dir, "start.kr")
        with open(start, "w") as f:
            f.write("1 2 3\n")
        r = self.run_script("0.5", "--start", start)
        self.assertIn("--ndim is needed with a start file", r.stderr)

    def test_a_failing_fit_stops_the_rounds_with_its_status(self):
        broken = os.path.join(self.dir, "broken")
        with open(broken, "w") as f:
            f.write("#!/bin/sh\n[ \"$1\" = run ] && exit 0\necho 'emass fit: the fit is refused' >&2\nexit 5\n")
        os.chmod(broken, 0o755)
        env = dict(os.environ, EMASS=broken)
        r = subprocess.run(["bash", SCRIPT, "--dir", os.path.join(self.dir, "w"), "--reference", self.table,
                            "--start", "KR"], capture_output=True, text=True, env=env)
        self.assertEqual(r.returncode, 5)
        self.assertIn("the fit is refused", r.stderr)
        self.assertIn("the fit of round 1 failed", r.stderr)


class WithTheProgram(unittest.TestCase):
    """Three oxygen isotopes with the real calculation: a round, then the same
    command with one more round, which keeps the first round's run."""

    def test_rounds_on_light_nuclei_resume(self):
        emass = os.environ.get("EMASS_EXECUTABLE") or os.path.join(TOP, "build", "emass")
        if not os.path.exists(emass):
            self.skipTest("no emass executable")
        table = table_path()
        with tempfile.TemporaryDirectory() as tmp:
            work = os.path.join(tmp, "w")
            def run(rounds):
                return subprocess.run(["bash", SCRIPT, "--dir", work, "--start", "KR", "--reference", table,
                                       "--rounds", str(rounds), "--free", "av", "--", "--z", "8:8", "--a", "16:18",
                                       "--jobs", "2"], capture_output=True, text=True,
                                      env=dict(os.environ, EMASS=emass))
            first = run(1)
            self.assertEqual(first.returncode, 1, first.stderr)
            m = re.search(r"round 1: rms of the run with KR ([\d.]+) MeV; after the fit at its shell corrections "
                          r"([\d.]+) MeV", first.stdout)
            self.assertIsNotNone(m, first.stdout)
            self.assertLessEqual(float(m.group(2)), float(m.group(1)))
            second = run(2)
            self.assertIn(m.group(0), second.stdout)
            self.assertIn("round 2: rms of the run with round-1/fit.kr", second.stdout)
            with open(os.path.join(work, "round-1", "run.log")) as f:
                self.assertIn("resuming: 3 of 3 nuclei kept", f.read())
            # The fitted set is a parameter file of the set USER.
            with open(os.path.join(work, "round-1", "fit.kr")) as f:
                self.assertEqual(len(f.read().split("\n")[0].split()), 18)


if __name__ == "__main__":
    unittest.main()
