"""emass in Python: the macroscopic-microscopic model of the program, called
in process, and one reader for every file it reads or writes.

The numbers are those of the C++ program (the module binds its layers; it
has no physics of its own): a ground state here is the row of EMASS.DAT a
run writes, a run here is `emass run` with the same options.

    import emass
    pb = emass.ground_state(Z=82, A=208, set="KR")
    pb.Eth, pb.beta2, pb.Mth
    emass.levels(Z=68, A=168, kind="neutron", shape=pb.shape)    # a DataFrame
    emass.Nucleus(Z=82, A=208).energy(beta2=0.1)                 # MeV
    emass.surface(Z=82, A=208, beta2=[...], beta4=[...])         # numpy array
    emass.run(set="KR", Z=(50, 50), A=(112, 124), output_dir="sn")  # a DataFrame

Energies and masses in MeV; the units of every column of a table are in its
`attrs["units"]`.

The readers of the files emass writes are Python and need nothing compiled
(the scripts of tools/ use them from the source tree); the model, the mass
tables and the runs are the compiled part (emass._emass). Both are loaded
on first use (numpy and pandas with the first reader).
"""
from ._errors import ReadError
from ._layout import NO_ENERGY

_READERS = ("read_corrected", "read_derived", "read_details", "read_emass", "read_mass_table", "read_nubase",
            "read_pes", "read_prediction", "read_stats", "read_table")

_MODEL = ("GroundState", "Nucleus", "ParameterSet", "RunInterrupted", "correct", "derive", "ground_state",
          "levels", "run", "surface")
_SETS = {"KR": "KR", "KR_STAR": "KR*"}


def _compiled(name):
    try:
        from . import _model
    except ImportError as e:
        raise ImportError(f"emass.{name} needs the compiled part of the module (emass._emass), which this emass "
                          f"({__path__[0]}) does not have: build it with pybind11 (docs/python.md) and put "
                          f"the build's or installation's python folder on PYTHONPATH ({e})") from None
    return _model


def __getattr__(name):
    if name in _READERS:
        from . import _readers
        return getattr(_readers, name)
    if name in _MODEL:
        return getattr(_compiled(name), name)
    if name == "StopError":
        return _compiled(name)._emass.StopError
    if name in _SETS:
        value = _compiled(name).ParameterSet(_SETS[name])
        globals()[name] = value  # made once, as an attribute of the module
        return value
    raise AttributeError(f"module 'emass' has no attribute {name!r}")


__all__ = ["NO_ENERGY", "GroundState", "Nucleus", "ParameterSet", "RunInterrupted", "KR", "KR_STAR",
           "ReadError", "StopError", "correct", "derive", "ground_state", "levels", "run", "surface",
           "read_corrected", "read_derived", "read_details", "read_emass", "read_mass_table", "read_nubase",
           "read_pes", "read_prediction", "read_stats", "read_table"]
