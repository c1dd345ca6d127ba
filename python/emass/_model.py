"""The model called in process: parameter sets, the ground state of a
nucleus, the energy at a shape, single-particle levels, surfaces, runs, and
the tools derive and correct. Everything computes in the C++ layers
(emass._emass) with the interpreter lock released."""
import dataclasses
import os
import sys
import tempfile

import numpy as np
import pandas as pd

from . import _emass
from ._layout import NO_ENERGY  # Eth of a nucleus whose searches found no energy (MeV)
from ._readers import read_corrected, read_derived, read_emass
PARAMETER_NAMES = tuple(name for name, _, _ in _emass.PARAMETER_FIELDS)


class RunInterrupted(KeyboardInterrupt):
    """A run ended by Ctrl-C: its complete rows are in `output_dir` (continue it with resume=True)."""

    def __init__(self, output_dir):
        super().__init__(f"the run was interrupted; its complete rows are in {output_dir} (resume=True continues it)")
        self.output_dir = output_dir


class ParameterSet:
    """A parameter set of the model: the built-in "KR" and "KR*", or a USER set
    read from a parameter file (INPUT.KR) or made from keyword values.

        ParameterSet("KR"); ParameterSet("KR*")
        ParameterSet.from_file("INPUT.KR", ndim=2)
        ParameterSet.user(ndim=2, base="KR", av=15.6)   # KR with another av
    """

    def __init__(self, label="KR", _bound=None):
        self._set = _bound if _bound is not None else _emass.builtin_set(label)

    @classmethod
    def from_file(cls, path, ndim):
        return cls(_bound=_emass.user_set_from_file(os.fspath(path), int(ndim)))

    @classmethod
    def user(cls, ndim, base="KR", **values):
        unknown = sorted(set(values) - set(PARAMETER_NAMES))
        if unknown:
            raise TypeError(f"no parameter {', '.join(unknown)} (the parameters: {', '.join(PARAMETER_NAMES)})")
        return cls(_bound=_emass.user_set_from_values({k: float(v) for k, v in values.items()}, int(ndim),
                                                      as_set(base)._set))

    @property
    def label(self):
        return self._set.label

    @property
    def ndim(self):
        """The shape coefficients a run varies: 1 beta2; 2 beta2, beta4; 3 beta2, beta4, beta6; 4 beta2, beta3,
        beta4, beta6."""
        return self._set.ndim

    @property
    def parameters(self):
        """The fifteen values, in the order of INPUT.KR."""
        values = self._set.values()
        return {name: (int(values[name]) if integer else values[name])
                for name, _, integer in _emass.PARAMETER_FIELDS}

    def __getitem__(self, name):
        return self.parameters[name]

    def __repr__(self):
        return f"ParameterSet({self.label!r}, ndim={self.ndim})"


def as_set(value):
    if isinstance(value, ParameterSet):
        return value
    return ParameterSet(str(value))


def _installed_data():
    """The data folder beside the module: PREFIX/share/emass/data for the one
    in PREFIX/lib/emass/python/emass, the source tree's data/ for a build's."""
    here = os.path.dirname(os.path.abspath(__file__))
    installed = os.path.normpath(os.path.join(here, "..", "..", "..", "..", "share", "emass", "data"))
    if os.path.isdir(installed):
        return installed
    try:
        from ._source_tree import DATA
        return DATA
    except ImportError:
        return None


def _default_reference():
    """The mass table a run names when none is given: AME2003.dat in the
    working folder, or the one installed with emass."""
    if os.path.lexists("AME2003.dat"):
        return "AME2003.dat"
    folder = _installed_data()
    if folder and os.path.isfile(os.path.join(folder, "AME2003.dat")):
        return os.path.join(folder, "AME2003.dat")
    return None


@dataclasses.dataclass(frozen=True)
class GroundState:
    """The equilibrium of a nucleus as a run finds it: its row of EMASS.DAT
    at full precision (MeV), the row itself as written in `row`."""
    A: int
    Z: int
    shape: dict   # the varied coefficients, by the names of the EMASS.DAT columns (Beta2, Beta4, ...)
    Esh: float
    Eth: float
    Mth: float
    Eexp: float   # nan when the mass table has no measurement
    Mexp: float
    row: str
    parts: dict   # the evaluation at the minimum: ELD, stiffness, S, M, beta2 ... beta6

    @property
    def N(self):
        return self.A - self.Z

    @property
    def beta2(self):
        return self.shape.get("Beta2", 0.0)

    @property
    def beta3(self):
        return self.shape.get("Beta3", 0.0)

    @property
    def beta4(self):
        return self.shape.get("Beta4", 0.0)

    @property
    def beta6(self):
        return self.shape.get("Beta6", 0.0)

    @property
    def betas(self):
        """beta2, beta3, beta4, beta6 (0 for those the set does not vary)."""
        return {"beta2": self.beta2, "beta3": self.beta3, "beta4": self.beta4, "beta6": self.beta6}


def ground_state(Z, A, set="KR", reference="default", estimates=False):
    """The ground state of (Z, A) with the set: the shape searches of a run
    from every start, the lowest minimum. `reference` is the mass table of
    the experimental values (the default: as `emass run`, AME2003.dat here
    or the one installed; None: no experiment)."""
    s = as_set(set)
    ref = _default_reference() if reference == "default" else (os.fspath(reference) if reference else None)
    d = _emass.ground_state(s._set, int(A), int(Z), ref, bool(estimates))
    if "Eth" not in d:
        raise _emass.StopError(f"A = {A}, Z = {Z}: the searches found no energy below {NO_ENERGY} MeV")
    measured = not (d["Eexp"] == 0.0 and d["Mexp"] == 0.0)
    return GroundState(A=int(A), Z=int(Z), shape=dict(d["shape"]), Esh=d["Esh"], Eth=d["Eth"], Mth=d["Mth"],
                       Eexp=d["Eexp"] if measured else float("nan"), Mexp=d["Mexp"] if measured else float("nan"),
                       row=d["row"], parts=dict(d["evaluation"]))


class Nucleus:
    """One nucleus with a set, for energies at shapes chosen by hand:

        n = Nucleus(Z=82, A=208)
        n.energy(beta2=0.1, beta4=0.02)   # Eth at that shape, MeV
        n.evaluate(beta2=0.1)             # with its parts (Esh, ELD, S, M, ...)

    It keeps the computed shell corrections of repeated shapes, as a run does.
    """

    def __init__(self, Z, A, set="KR"):
        self.Z, self.A, self.set = int(Z), int(A), as_set(set)
        self._energy = _emass.NucleusEnergy(self.set._set, self.A, self.Z)

    def energy(self, beta2=0.0, beta3=0.0, beta4=0.0, beta6=0.0):
        return self._energy.energy(beta2, beta3, beta4, beta6)

    def evaluate(self, beta2=0.0, beta3=0.0, beta4=0.0, beta6=0.0):
        return self._energy.evaluate(beta2, beta3, beta4, beta6)

    def ground_state(self, **kwargs):
        return ground_state(self.Z, self.A, self.set, **kwargs)

    def __repr__(self):
        return f"Nucleus(Z={self.Z}, A={self.A}, set={self.set.label!r})"


def surface(Z, A, beta2, beta4, set="KR", beta3=0.0, beta6=0.0, jobs=None):
    """The energy (MeV) on the grid beta2 x beta4 as a numpy array E[i, j] at
    (beta2[i], beta4[j]), the other coefficients fixed; `jobs` threads."""
    s = as_set(set)
    b2 = [float(x) for x in np.atleast_1d(beta2)]
    b4 = [float(x) for x in np.atleast_1d(beta4)]
    n = _emass.NucleusEnergy(s._set, int(A), int(Z))
    return n.surface(b2, b4, float(beta3), float(beta6), int(jobs or _emass.default_jobs()))


_LEVEL_UNITS = {"energy": "MeV", "two_omega": "hbar (2 Omega)", "parity": "", "Omega": "hbar"}


def levels(Z, A, kind="neutron", shape=None, set="KR", labels=True):
    """The single-particle levels of one kind ("neutron" or "proton") as a
    DataFrame, lowest first: energy (MeV), Omega, two_omega, parity (+1, -1,
    0 without reflection symmetry) and with `labels` the Nilsson label
    Omega[N nz Lambda] and the spherical parent nlj. `shape` is a dict of
    beta2 .. beta6 (a GroundState's shape or betas too); None: the
    nucleus's equilibrium with the set. The potential is the set's
    (as emass levels)."""
    s = as_set(set)
    if s.label not in ("KR", "KR*"):
        raise ValueError("levels takes the potential of KR or KR*")
    if shape is None:
        shape = ground_state(Z, A, s, reference=None).betas
    elif isinstance(shape, GroundState):
        shape = shape.betas
    b = {k.lower(): float(v) for k, v in dict(shape).items()}
    unknown = sorted(set_ for set_ in b if set_ not in ("beta2", "beta3", "beta4", "beta5", "beta6"))
    if unknown:
        raise TypeError(f"a shape has beta2 .. beta6, not {', '.join(unknown)}")
    betas = [b.get(k, 0.0) for k in ("beta2", "beta3", "beta4", "beta5", "beta6")]
    d = _emass.levels(s.label, int(A), int(Z), kind, betas, bool(labels))
    columns = {k: d[k] for k in ("energy", "two_omega", "parity", "N", "nz", "Lambda", "weight", "label", "nlj",
                                 "nlj_weight") if k in d}
    df = pd.DataFrame(columns)
    df.insert(1, "Omega", df["two_omega"] / 2.0)
    df.index = pd.RangeIndex(1, len(df) + 1, name="index")
    df.attrs.update({"units": _LEVEL_UNITS, "A": int(A), "Z": int(Z), "kind": kind, "set": s.label,
                     "shape": dict(zip(("beta2", "beta3", "beta4", "beta5", "beta6"), betas)),
                     "shell_correction": d["shell_correction"], "hbar_omega_perp": d["hbar_omega_perp"],
                     "hbar_omega_z": d["hbar_omega_z"], "NMAX": d["NMAX"],
                     "potential": {k: d[k] for k in ("depth", "radius", "diffuseness", "lambda")}})
    return df


# The keyword arguments of run(), each an option of `emass run` (the one table
# of its options, _emass.RUN_OPTIONS): the name with dashes for underscores.
_RUN_OPTIONS = dict(_emass.RUN_OPTIONS)


def _run_arguments(set, Z, A, output_dir, options):
    s = as_set(set)
    args = ["--set", s.label, "--Z", _range(Z), "--output-dir", output_dir]
    if A is not None:
        args += ["--A", _range(A)]
    if s.label == "USER":
        options.setdefault("ndim", s.ndim)
        if "input_kr" not in options:
            raise TypeError("a run with a USER set needs input_kr= (its parameter file)")
    for key, value in options.items():
        option = "--" + key.replace("_", "-")
        if option not in _RUN_OPTIONS or option in ("--set", "--Z", "--A", "--output-dir"):
            names = sorted(o[2:].replace("-", "_") for o in _RUN_OPTIONS if o not in ("--set", "--Z", "--A"))
            raise TypeError(f"run() has no option {key!r} (the options: {', '.join(names)})")
        if value is None or value is False:
            continue
        if _RUN_OPTIONS[option]:
            args += [option, os.fspath(value) if isinstance(value, os.PathLike) else str(value)]
        else:
            args.append(option)
    return args


def _range(r):
    if isinstance(r, (int, np.integer)):
        return f"{int(r)}:{int(r)}"
    lo, hi = r
    return f"{int(lo)}:{int(hi)}"


def run(set="KR", Z=None, A=None, output_dir=None, progress=True, **options):
    """`emass run` in this process: the nuclei of Z (a number or (ZMIN,
    ZMAX)) and A ((AMIN, AMAX), when Z is one number), computed with
    jobs= threads, written to output_dir (a temporary folder when None) as
    the command writes them, returned as the DataFrame of its EMASS.DAT.
    The other keyword arguments are the options of the command: reference=
    (the mass table), jobs=, pes=True, details=FILE, starts=, estimates=True,
    resume=True, input_kr= (a USER set). A progress bar (tqdm) shows the
    nuclei done; Ctrl-C ends the run at its next calculation step, keeps its
    complete rows and raises RunInterrupted."""
    if Z is None:
        raise TypeError("run() needs Z= (a proton number or a range (ZMIN, ZMAX))")
    keep = output_dir is not None
    folder = os.fspath(output_dir) if keep else tempfile.mkdtemp(prefix="emass-run-")
    options.setdefault("quiet", True)
    if options.get("reference") is None:
        # As the command: AME2003.dat here, else the one installed, named.
        reference = _default_reference()
        if reference and reference != "AME2003.dat":
            options["reference"] = reference
            print(f"emass.run: mass table: {reference} (the one installed with emass; there is no AME2003.dat in "
                  "the working folder)", file=sys.stderr)
    args = _run_arguments(set, Z, A, folder, options)
    bar = _ProgressBar(progress)
    try:
        done = _emass.run_command(args, bar.update)
    except KeyboardInterrupt:
        bar.close()
        raise RunInterrupted(folder) from None
    finally:
        bar.close()
    df = read_emass(os.path.join(folder, "EMASS.DAT"))
    df.attrs["console"] = done["console"]
    df.attrs["messages"] = done["errors"]
    df.attrs["output_dir"] = folder
    return df


class _ProgressBar:
    def __init__(self, wanted):
        self.bar = None
        self.wanted = wanted

    def update(self, done, total):
        if not self.wanted:
            return
        if self.bar is None:
            try:
                from tqdm import tqdm
            except ImportError:
                self.wanted = False
                return
            self.bar = tqdm(total=total, unit="nucleus", desc="emass run")
        self.bar.total = total
        self.bar.n = done
        self.bar.refresh()

    def close(self):
        if self.bar is not None:
            self.bar.close()
            self.bar = None


def _emass_file_of(table):
    """The EMASS.DAT a DataFrame of read_emass or run was read from, or the path given."""
    if isinstance(table, pd.DataFrame):
        source = table.attrs.get("source")
        if not source:
            raise ValueError("the DataFrame was not read from an EMASS.DAT (read_emass or run gives one)")
        return source
    return os.fspath(table)


def _tool(tool, args):
    status, out, err = _emass.run_tool(tool, args)
    if status != 0:
        raise (ValueError if status == 64 else _emass.ReadError)(err.strip() or f"emass {tool} ended with {status}")
    return out


def derive(table, reference=None, covariance=None, details=None, rows=False):
    """`emass derive` on a run's EMASS.DAT (a path, or the DataFrame of
    read_emass or run): S2n, S2p, Q-alpha and the rest, theory against the
    experiment of `reference` (or of the rows), as a DataFrame; rows=True
    gives the rows with named columns instead."""
    args = [_emass_file_of(table), "--csv"]
    if rows:
        args.append("--rows")
    if reference is not None:
        args += ["--reference", os.fspath(reference)]
    if covariance is not None:
        args += ["--covariance", os.fspath(covariance)]
    if details is not None:
        args += ["--details", os.fspath(details)]
    return read_derived("emass derive", text=_tool("derive", args))


def correct(table, reference=None, correction=None, save=None, classes=None):
    """`emass correct` on a run's EMASS.DAT: the learned correction trained on
    its measured nuclei (against `reference`), or the one read from
    `correction`, applied to every row, as a DataFrame; `save` keeps the
    trained correction in that file."""
    args = [_emass_file_of(table), "--csv"]
    if reference is not None:
        args += ["--reference", os.fspath(reference)]
    if correction is not None:
        args += ["--correction", os.fspath(correction)]
    if save is not None:
        args += ["--save", os.fspath(save)]
    if classes is not None:
        args += ["--classes", str(classes)]
    return read_corrected("emass correct", text=_tool("correct", args))
