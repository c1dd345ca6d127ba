"""The Python module emass against the program: the same numbers as the
commands (EMASS.DAT rows, emass levels, emass derive), its readers on every
format, and a run that Ctrl-C ends cleanly."""
import math
import os
import signal
import subprocess
import sys
import textwrap
import time

import numpy as np
import pandas as pd
import pytest

import emass

SOURCE = os.environ.get("EMASS_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
EMASS = os.environ.get("EMASS_EXECUTABLE", os.path.join(SOURCE, "build", "emass"))
DATA = os.path.join(SOURCE, "data")
SHARED = os.path.join(SOURCE, "..", "shared", "data")
AME2003 = os.path.join(DATA, "AME2003.dat")


def emass_command(*args, cwd=None):
    done = subprocess.run([EMASS, *args], cwd=cwd, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return done.stdout


@pytest.fixture(scope="module")
def o16_run(tmp_path_factory):
    """16O and 17O with KR by the command, and the same by the module."""
    folder = tmp_path_factory.mktemp("o16")
    emass_command("run", "--set", "KR", "--Z", "8:8", "--A", "16:17", "--reference", AME2003, "--output-dir",
                  str(folder / "command"), "--quiet")
    df = emass.run(set="KR", Z=8, A=(16, 17), reference=AME2003, output_dir=folder / "module", jobs=2,
                   progress=False)
    return folder, df


def test_parameter_sets():
    assert emass.KR.label == "KR" and emass.KR.ndim == 2 and emass.KR_STAR.ndim == 3
    assert list(emass.KR.parameters)[:3] == ["av", "as", "ac"] and len(emass.KR.parameters) == 15
    assert isinstance(emass.KR["IMIRR"], int)
    user = emass.ParameterSet.user(ndim=1, av=emass.KR["av"] + 0.5)
    assert user.label == "USER" and user.ndim == 1
    assert user["av"] == emass.KR["av"] + 0.5 and user["as"] == emass.KR["as"]
    fitted = emass.ParameterSet.from_file(os.path.join(SOURCE, "examples", "fit-mas20.kr"), ndim=2)
    assert fitted.label == "USER" and fitted["av"] != emass.KR["av"]
    with pytest.raises(TypeError, match="no parameter"):
        emass.ParameterSet.user(ndim=2, bogus=1.0)
    with pytest.raises(ValueError, match="R0"):
        emass.ParameterSet.user(ndim=2, R0=0.0)
    with pytest.raises(ValueError, match="KR or KR"):
        emass.ParameterSet("KR2")
    with pytest.raises(emass.ReadError, match="nothing-here.kr"):
        emass.ParameterSet.from_file("nothing-here.kr", ndim=2)


def test_a_run_in_process_writes_what_the_command_writes(o16_run):
    folder, df = o16_run
    for name in ("EMASS.DAT",):
        assert (folder / "module" / name).read_bytes() == (folder / "command" / name).read_bytes()
    command = emass.read_emass(folder / "command" / "EMASS.DAT")
    pd.testing.assert_frame_equal(df, command)
    assert list(df.columns) == ["A", "Z", "N", "Beta2", "Beta4", "Esh", "Eexp", "Eth", "Mexp", "Mth"]
    assert df.attrs["lines"][-1] == len((folder / "command" / "EMASS.DAT").read_text().splitlines())
    assert df.attrs["units"]["Eth"] == "MeV" and df.attrs["set"] == "KR"


def test_ground_state_and_energy_at_a_shape_are_the_rows_numbers(o16_run):
    _, df = o16_run
    row = df[df.A == 16].iloc[0]
    gs = emass.ground_state(Z=8, A=16, set="KR", reference=AME2003)
    assert gs.row.split()[:2] == ["16", "8"]  # the row as written
    for column in ("Beta2", "Beta4", "Esh", "Eexp", "Eth", "Mexp", "Mth"):
        value = gs.shape[column] if column.startswith("Beta") else getattr(gs, column)
        assert f"{value:.4f}" == f"{row[column]:.4f}", column
    # The energy at the equilibrium shape is the minimum the search found.
    n = emass.Nucleus(Z=8, A=16, set="KR")
    assert n.energy(beta2=gs.beta2, beta4=gs.beta4) == gs.Eth
    parts = n.evaluate(beta2=gs.beta2, beta4=gs.beta4)
    assert parts["Esh"] == gs.Esh and parts["beta2"] == gs.beta2
    assert n.energy(beta2=0.3) > gs.Eth


def test_levels_are_those_of_emass_levels():
    df = emass.levels(Z=8, A=16, kind="neutron", shape={"beta2": 0.3})
    text = emass_command("levels", "--A", "16", "--Z", "8", "--kind", "neutron", "--beta2", "0.3", "--labels")
    rows = [l.split() for l in text.splitlines() if l.strip() and not l.startswith("#")]
    assert len(rows) == len(df)
    for (index, energy, two_omega, parity, *_rest), (_, level) in zip(rows, df.iterrows()):
        assert f"{level.energy:.4f}" == energy and level.two_omega == int(two_omega) and level.parity == int(parity)
    assert [r[8] for r in rows[:6]] == list(df.label[:6])
    shell = [l for l in text.splitlines() if l.startswith("# shell correction")][0].split()[3]
    assert f"{df.attrs['shell_correction']:.4f}" == shell
    assert df.Omega.iloc[0] == 0.5 and df.attrs["units"]["energy"] == "MeV"
    with pytest.raises(ValueError, match="neutron or proton"):
        emass.levels(Z=8, A=16, kind="electron", shape={})
    with pytest.raises(TypeError, match="beta2 .. beta6"):
        emass.levels(Z=8, A=16, shape={"beta7": 0.1})
    # Without a shape: the levels at the nucleus's equilibrium.
    gs = emass.ground_state(Z=10, A=20, reference=None)
    at = emass.levels(Z=10, A=20, kind="proton")
    assert at.attrs["shape"]["beta2"] == gs.beta2 > 0.1
    pd.testing.assert_frame_equal(at, emass.levels(Z=10, A=20, kind="proton", shape=gs))


def test_surface_is_the_energy_at_each_point():
    b2, b4 = np.array([-0.1, 0.0, 0.2]), np.array([-0.05, 0.05])
    grid = emass.surface(Z=8, A=16, beta2=b2, beta4=b4, jobs=3)
    assert grid.shape == (3, 2)
    n = emass.Nucleus(Z=8, A=16)
    for i, j in ((0, 0), (2, 1)):
        assert grid[i, j] == n.energy(beta2=b2[i], beta4=b4[j])
    np.testing.assert_array_equal(grid, emass.surface(Z=8, A=16, beta2=b2, beta4=b4, jobs=1))


def test_derive_on_a_run_is_the_commands_table(o16_run):
    folder, df = o16_run
    derived = emass.derive(df, reference=os.path.join(DATA, "mass.mas20"))
    text = emass_command("derive", str(folder / "command" / "EMASS.DAT"), "--reference",
                         os.path.join(DATA, "mass.mas20"), "--csv")
    (folder / "derived.csv").write_text(text)
    command = emass.read_derived(folder / "derived.csv")
    pd.testing.assert_frame_equal(derived, command, check_like=False)
    assert "S2n_th" in derived and derived.attrs["units"]["S2n_th"] == "MeV"
    with pytest.raises(ValueError, match="not read from an EMASS.DAT"):
        emass.derive(pd.DataFrame({"A": [16]}))


def test_run_options_are_the_commands():
    with pytest.raises(TypeError, match="no option 'colour'"):
        emass.run(set="KR", Z=8, A=(16, 16), colour=1)
    with pytest.raises(ValueError, match="--A"):
        emass.run(set="KR", Z=8, progress=False)


@pytest.mark.parametrize("name, form, count, nucleus, mass", [
    ("data/AME2003.dat", "own records", 2185, (16, 8), -4.737),
    ("data/mass.mas20", "evaluation", None, (16, 8), -4.73700217),
    ("../shared/data/evaluations/mass16.txt", "evaluation", None, (16, 8), -4.737),
    ("../shared/data/evaluations/mass.mas12", "evaluation", None, (16, 8), -4.737),
    ("../shared/data/evaluations/mass.mas83", "evaluation", None, (16, 8), -4.737),
])
def test_mass_tables(name, form, count, nucleus, mass):
    path = os.path.join(SOURCE, name)
    if not os.path.exists(path):
        pytest.skip(f"no {path}")
    df = emass.read_mass_table(path)
    if count:
        assert len(df) == count
    row = df[(df.A == nucleus[0]) & (df.Z == nucleus[1])].iloc[0]
    assert abs(row.M - mass) < 2e-3 and row.N == nucleus[0] - nucleus[1]
    assert df.attrs["units"]["M"] == "MeV"
    if form == "evaluation":
        assert df.estimated.any() and not df.dM.isna().all()
        measured = emass.read_mass_table(path, estimates=False)
        assert not measured.estimated.any() and len(measured) == (~df.estimated).sum()


def test_nubase():
    path = os.path.join(SHARED, "nubase", "nubase_1.mas20")
    if not os.path.exists(path):
        pytest.skip(f"no {path}")
    df = emass.read_nubase(path)
    o16 = df[(df.A == 16) & (df.Z == 8) & (df.isomer == 0)].iloc[0]
    assert abs(o16.M - -4.73700217) < 1e-6 and o16.half_life == "stbl" and o16.Jpi.startswith("0+")
    assert df[df.name == "3Li"].estimated.all()
    ground = emass.read_nubase(path, ground_states_only=True)
    assert (ground.isomer == 0).all() and len(ground) < len(df)


def test_readers_refuse_damaged_files(tmp_path):
    bad = tmp_path / "EMASS.DAT"
    bad.write_text("not a result table\n")
    with pytest.raises(emass.ReadError, match="EMASS.DAT"):
        emass.read_emass(bad)
    with pytest.raises(emass.ReadError, match="nothing.dat"):
        emass.read_mass_table(tmp_path / "nothing.dat")
    pes = tmp_path / "PES.DAT"
    pes.write_text(" A, Z = 16 8\n\n      BETA2,     BETA4,    ENERGY,    ESH \n ===============================================\n"
                   "  -0.36 -0.16 1.0\n")
    with pytest.raises(emass.ReadError, match="PES.DAT:5"):
        emass.read_pes(pes)


def test_stored_results_read_alike():
    kr = emass.read_emass(os.path.join(SOURCE, "results", "kr-mas20", "EMASS.DAT"))
    krstar = emass.read_emass(os.path.join(SOURCE, "results", "krstar-mas20", "EMASS.DAT"))
    assert kr.attrs["NDIM"] == 2 and krstar.attrs["NDIM"] == 3 and "Beta6" in krstar and "Beta6" not in kr
    assert kr.Mexp.notna().all() and len(kr) > 2000
    details = emass.read_details(os.path.join(SOURCE, "results", "krstar-mas20", "details.txt"))
    assert details.attrs["set"] == "KR*" and len(details) == len(krstar)
    merged = krstar.merge(details, on=["A", "Z"])
    assert (abs(merged.Eth_x - merged.Eth_y) <= 5e-5 + 1e-9).all()
    table = os.path.join(SOURCE, "tables", "krstar-mas20", "table.csv")
    if os.path.exists(table):
        pred = emass.read_prediction(table)
        assert {"Z", "N", "M_corrected"} <= set(pred.columns) and pred.attrs["units"]["M_corrected"] == "MeV"


def test_pes_of_a_run(tmp_path):
    df = emass.run(set="KR", Z=8, A=(16, 16), reference=AME2003, output_dir=tmp_path, pes=True, progress=False)
    pes = emass.read_pes(tmp_path / "PES.DAT")
    assert len(pes) == 37 * 17 and set(pes.A) == {16} and pes.attrs["incomplete"] == []
    assert pes.iloc[:, 5].min() <= df.Eth.iloc[0] + 0.5


def test_ctrl_c_ends_a_run_cleanly(tmp_path):
    script = textwrap.dedent(f"""
        import emass, sys
        try:
            emass.run(set="KR", Z=8, A=(14, 24), reference={AME2003!r}, output_dir={str(tmp_path)!r}, jobs=1,
                      progress=False)
        except emass.RunInterrupted as e:
            print("interrupted", e.output_dir)
            sys.exit(0)
        print("finished")
    """)
    child = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True)
    table = tmp_path / "EMASS.DAT"
    deadline = time.time() + 120
    while time.time() < deadline and (not table.exists() or table.read_text().count("\n") < 5):
        time.sleep(0.2)
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=120)
    assert child.returncode == 0, err
    assert out.startswith("interrupted"), out
    assert "Traceback" not in err
    text = table.read_text()
    assert text.endswith("\n")
    rows = emass.read_emass(table)
    assert rows.attrs["warnings"] == [] and len(rows) < 11
    resumed = emass.run(set="KR", Z=8, A=(14, 24), reference=AME2003, output_dir=tmp_path, resume=True,
                        progress=False)
    assert list(resumed.A) == list(range(14, 25))
