#!/usr/bin/python3
"""The tables emass writes, read into pandas DataFrames and numpy arrays.

    import sys; sys.path.insert(0, "tools")   # or the installed share/emass/python
    import emass_tables as et

    df = et.read_emass("results/kr-mas20/EMASS.DAT")     # one row per nucleus
    rms = ((df.Mth - df.Mexp) ** 2).mean() ** 0.5         # NaN rows left out
    d = et.read_details("results/kr-mas20/details.txt")  # parts of each energy
    s = et.read_derived("derived.csv")                   # emass derive, any form
    r = et.read_stats("stats.txt")                       # emass stats, text or --json
    a = et.arrays(df)                                    # {"A": ndarray, ...}

What is missing is NaN, never 0:

- EMASS.DAT: a nucleus that was not in the run's mass table has Eexp and
  Mexp both printed as 0.0000: no measurement, so both are NaN (12C, whose
  mass excess is exactly 0, keeps its Eexp). A nucleus whose searches found
  no energy has Eth printed as NO_ENERGY (100): no result, so Eth and Mth
  are NaN. A field of asterisks (a value too large for its field) is NaN. An
  incomplete last row (without its line end: a run stopped while writing it)
  is left out, with a warning; a row of another length anywhere else is
  refused, as the program's reader refuses it. The shape columns the run did
  not vary are absent.
- the output of `emass derive`: empty fields (CSV), null (JSON) and "-"
  (text) are NaN.

The readers are those of the package emass (python/emass/_tables.py, one
reader per format; EMASS.DAT by the layout the program's C++ table
exports); this module gives them to the scripts under the names they have
always had.

Each DataFrame keeps what its file's header says in `df.attrs`: for
EMASS.DAT the set ("set"), "NDIM" and the header lines ("header"); for a
details file the set, NDIM and the fifteen values of the set ("parameters");
for derive's and stats' outputs their notes ("notes"). A file that is not of
the form asked for raises EmassTableError naming the file and the line:
a field that is `nan` or `inf`, a nucleus twice, A < 1, Z < 0 or Z > A,
bytes that are not UTF-8 text. Files are read with a bound (256 MiB), and
only regular files and pipes: a device or a FIFO is refused, so a read
always ends.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import emass_files  # noqa: E402,F401 - puts the package emass on the path
from emass._errors import ReadError  # noqa: E402
from emass._tables import (ENERGY_COLUMNS, NO_ENERGY, SHAPE_COLUMNS, STATS_QUANTITIES, TEXT_COLUMNS,  # noqa: E402
                           arrays, read_derived, read_details, read_emass, read_stats, row_columns)

__all__ = ["EmassTableError", "read_emass", "read_details", "read_derived", "read_stats", "arrays"]

# A file that is not of the form it was read as (or cannot be read): the
# package's ReadError (a ValueError; the scripts end it with status 2).
EmassTableError = ReadError
