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
"""
from ._model import (NO_ENERGY, GroundState, Nucleus, ParameterSet, RunInterrupted, correct, derive,
                     ground_state, levels, run, surface)
from ._readers import (read_corrected, read_derived, read_details, read_emass, read_mass_table, read_nubase,
                       read_pes, read_prediction, read_table)
from ._emass import ReadError, StopError

KR = ParameterSet("KR")
KR_STAR = ParameterSet("KR*")

__all__ = ["NO_ENERGY", "GroundState", "Nucleus", "ParameterSet", "RunInterrupted", "KR", "KR_STAR",
           "ReadError", "StopError", "correct", "derive", "ground_state", "levels", "run", "surface",
           "read_corrected", "read_derived", "read_details", "read_emass", "read_mass_table", "read_nubase",
           "read_pes", "read_prediction", "read_table"]
