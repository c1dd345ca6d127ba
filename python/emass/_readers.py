"""One reader per format, each giving a DataFrame whose attrs["units"] names
the unit of every column. The files emass writes are read by the readers of
_tables (EMASS.DAT by the layout of the program's own table, exported into
_layout; the details file and the outputs of derive, correct and stats by
their named columns) and PES.DAT by its block layout (_layout), all in
Python; every mass table emass reads by the program's own reader
(emass._emass, loaded on first use); NUBASE by its format block."""
import io
import json
import math
import os

import numpy as np
import pandas as pd

from . import _layout, _tables
from ._errors import ReadError
from ._files import read_bytes, read_text

MEV = "MeV"
_ENERGY_WORDS = ("E", "M", "S", "Q")


def _units_by_name(columns):
    """MeV for energies, mass excesses, separation energies and Q values (and
    their _err, _exp, _diff); nothing for numbers of nucleons, shapes, flags
    and names."""
    units = {}
    for c in columns:
        name = str(c)
        energy = name.startswith(_ENERGY_WORDS) and name not in ("M_correction_classes",) or name == "ELD"
        units[c] = MEV if energy and not name.startswith("N_") else ""
    return units


def _finish(df, path, units=None):
    for c in ("A", "Z", "N"):
        if c in df and df[c].notna().all():
            df[c] = df[c].astype(np.int64)
    if "N" not in df and "A" in df and "Z" in df:
        df.insert(2, "N", df["A"] - df["Z"])
    df.attrs["source"] = os.fspath(path) if path is not None else None
    df.attrs["units"] = units if units is not None else _units_by_name(df.columns)
    return df


def read_emass(path):
    """EMASS.DAT (of any NDIM) as a DataFrame: A, Z, N, the shape columns of
    the run (Beta2, Beta4, ...), Esh, Eexp, Eth, Mexp, Mth in MeV. A nucleus
    the mass table has no value for has Eexp and Mexp NaN; one whose
    searches found no energy (Eth printed as NO_ENERGY) has Eth and Mth NaN.
    attrs: set, NDIM, header, warnings (an incomplete last row, fields of
    asterisks), lines (the line of each row)."""
    return _finish(_tables.read_emass(path), path)


def read_details(path):
    """A details file (emass run --details) at full precision: A, Z, N, beta2
    .. beta6, ELD, deformation, S, M, Esh, Eth (MeV); attrs: set, NDIM and
    the fifteen parameters of its set (and the version and commit of the
    build that wrote it, where it names them)."""
    return _finish(_tables.read_details(path), path)


def read_stats(path):
    """The output of emass stats (text or --json): one row per section and
    region, the count, rms, mean and sd of each quantity; attrs notes,
    worst (a DataFrame) and, with --peer, peers."""
    df = _tables.read_stats(path)
    df.attrs["source"] = os.fspath(path)
    df.attrs["units"] = {c: (MEV if c.rsplit("_", 1)[-1] in ("rms", "mean", "sd") else "") for c in df.columns}
    return df


def read_pes(path):
    """PES.DAT as one DataFrame: A, Z, N, then the four columns of every
    grid row (the shape coordinates BETA2 = x1 and BETA4 = x2, the energy
    ENERGY and its shell correction ESH, MeV), one row per grid point,
    blocks in file order. A block cut short (a run that stopped) keeps its
    rows; attrs["incomplete"] names it as (A, Z, rows)."""
    lines = read_text(path, "a PES.DAT file").splitlines()
    points = _layout.PES_GRID[0] * _layout.PES_GRID[1]
    names = list(_layout.PES_COLUMNS)
    rows, incomplete, seen = [], [], {}
    i = 0
    while i < len(lines):
        if not lines[i].strip():
            i += 1
            continue
        head = lines[i].strip()
        if not head.startswith(_layout.PES_HEADER):
            raise ReadError(f"{path}:{i + 1}: not a PES.DAT file: expected a block header "
                            f"'{_layout.PES_HEADER} ...', found {head[:40]!r}")
        parts = head[len(_layout.PES_HEADER):].split()
        try:
            a, z = int(parts[0]), int(parts[1])
        except (IndexError, ValueError):
            raise ReadError(f"{path}:{i + 1}: block header without A and Z") from None
        if a < 1 or z < 0 or z > a:
            raise ReadError(f"{path}:{i + 1}: A = {a}, Z = {z} is no nucleus")
        if (a, z) in seen:
            raise ReadError(f"{path}:{i + 1}: the block of A = {a}, Z = {z} stands twice "
                            f"(also on line {seen[(a, z)]})")
        seen[(a, z)] = i + 1
        caption = [w for w in lines[i + 2].replace(",", " ").split()] if i + 2 < len(lines) else []
        if i + 3 >= len(lines) or caption != names or lines[i + 3].strip() != _layout.PES_RULE:
            raise ReadError(f"{path}:{i + 1}: block of A={a}, Z={z} lacks its header records")
        i += 4
        count = 0
        while i < len(lines) and count < points and not lines[i].strip().startswith(_layout.PES_HEADER):
            fields = lines[i].split()
            if len(fields) != len(names):
                raise ReadError(f"{path}:{i + 1}: block of A={a}, Z={z}: expected {len(names)} numbers, "
                                f"found {lines[i].strip()[:60]!r}")
            values = []
            for f in fields:
                try:
                    v = float(f)
                except ValueError:
                    raise ReadError(f"{path}:{i + 1}: {f[:40]!r} is not a number") from None
                if not math.isfinite(v):
                    raise ReadError(f"{path}:{i + 1}: {f[:40]!r} is not a finite number")
                values.append(v)
            rows.append([a, z] + values)
            count += 1
            i += 1
        if count < points:
            incomplete.append((a, z, count))
    if not seen:
        raise ReadError(f"{path}: not a PES.DAT file: no nucleus block")
    df = pd.DataFrame(rows, columns=["A", "Z"] + names)
    df.attrs["incomplete"] = incomplete
    df.attrs["grid"] = tuple(_layout.PES_GRID)
    units = {c: (MEV if c in names[2:] else "") for c in ["A", "Z", "N"] + names}
    return _finish(df, path, units)


def _text(path, what):
    return read_text(path, what)


def read_table(path_or_buffer, name=None):
    """A table of the tools (emass derive, correct, stats --csv or --json, the
    prediction table's CSV): named columns, notes on '#' lines kept in
    attrs["notes"], "-" or empty for missing; aligned text is taken too."""
    if isinstance(path_or_buffer, io.StringIO):
        text, path = path_or_buffer.getvalue(), name
    else:
        path = os.fspath(path_or_buffer)
        text = _text(path, "a table")
    if text.lstrip().startswith("{"):
        try:
            doc = json.loads(text, parse_constant=lambda c: math.nan)
        except json.JSONDecodeError as e:
            raise ReadError(f"{path}:{e.lineno}: not JSON ({e.msg})") from None
        if not isinstance(doc, dict) or "columns" not in doc or "rows" not in doc:
            raise ReadError(f"{path}: not a table (a JSON object with columns and rows)")
        df = pd.DataFrame(doc["rows"], columns=doc["columns"])
        notes = doc.get("notes", [])
    else:
        lines = text.splitlines()
        notes = [l[1:].strip() for l in lines if l.startswith("#")]
        body = [l for l in lines if l.strip() and not l.startswith("#")]
        if not body:
            raise ReadError(f"{path}: no column names")
        csv = "," in body[0]
        try:
            df = pd.read_csv(io.StringIO("\n".join(body)), sep="," if csv else r"\s+", na_values=["-"],
                             keep_default_na=True)
        except (pd.errors.ParserError, ValueError) as e:
            raise ReadError(f"{path}: not a table of named columns ({e})") from None
    df.attrs["notes"] = notes
    return _finish(df, path)


def read_derived(path, text=None):
    """The output of emass derive (aligned text, --csv or --json; with
    --rows, --covariance, --levels, --alpha) as a DataFrame, missing values
    NaN, the text columns of --levels as strings; `#` notes in
    attrs["notes"]. `text` is the output itself, when it is not a file."""
    return _finish(_tables.read_derived(path, text), path)


def read_corrected(path, text=None):
    """The output of emass correct (text, --csv or --json) as a DataFrame."""
    return _finish(_tables.read_derived(path, text), path)


def read_prediction(path):
    """The prediction table (tables/krstar-mas20/table.csv or table.json, or
    driplines.csv) as a DataFrame, MeV for every energy and mass excess."""
    return read_table(path)


def read_mass_table(path, estimates=True):
    """Any mass table emass reads (its own records as AME2003.dat, the files
    of the atomic-mass evaluations mass.mas20, mass16.txt, mass.mas12,
    mass.mas83, a "Z N M" table) by the program's reader: A, Z, N, M (the
    mass excess), dM (its uncertainty, NaN where the table gives none), in
    MeV, and `estimated` (the evaluation's '#' values, taken with
    estimates=True). attrs: form, estimates_left_out."""
    from . import _emass  # the program's reader (compiled)
    try:
        d = _emass.read_mass_table(os.fspath(path), bool(estimates))
    except ReadError as e:
        if "no format line" not in str(e):
            raise
        d = _read_1983_evaluation(path, bool(estimates))
    df = pd.DataFrame(d["columns"])
    df.attrs.update({"form": d["form"], "estimates_left_out": d["estimates_left_out"]})
    return _finish(df, path, {"A": "", "Z": "", "N": "", "M": MEV, "dM": MEV, "estimated": "", "line": ""})


def _read_1983_evaluation(path, estimates):
    """The 1983 evaluation's file (mass.mas83), whose header states no format:
    the control character, N-Z, N, Z, A (only on the first line of each A),
    the element and the origin, then the mass excess and its uncertainty in
    keV (columns 29-39 and 40-48), '#' for estimates and '*' where no value
    can be given."""
    columns = {"A": [], "Z": [], "M": [], "dM": [], "estimated": [], "line": []}
    left_out = 0
    for number, line in enumerate(_text(path, "a mass table").splitlines(), start=1):
        if len(line) < 40 or line[0] not in " 0":
            continue
        try:
            N, Z = int(line[4:9]), int(line[9:14])
        except ValueError:
            continue  # the header and the captions of every page
        fields = [line[28:39].strip(), line[39:48].strip()]  # the widths of the 1983 records
        if not fields[0] or fields[0] == "*" or N < 0:
            continue  # no mass can be given (or a pion)
        estimated = "#" in fields[0]
        if estimated and not estimates:
            left_out += 1
            continue
        try:
            M, dM = (float(f.replace("#", "")) / 1000.0 for f in fields[:2])
        except ValueError:
            raise ReadError(f"{path}:{number}: {fields[0]!r} {fields[1]!r} is not a mass excess and its "
                                   "uncertainty") from None
        for key, value in (("A", N + Z), ("Z", Z), ("M", M), ("dM", dM), ("estimated", estimated),
                           ("line", number)):
            columns[key].append(value)
    if not columns["A"]:
        raise ReadError(f"{path}: no record of a mass")
    return {"columns": columns, "form": "atomic-mass evaluation of 1983", "estimates_left_out": left_out}


# NUBASE2020 (nubase_1.mas20): the columns of its format block (1-based,
# inclusive), the only file emass reads that the program itself does not;
# the decay field runs to the end of the record.
_NUBASE = (("A", 1, 3), ("ZZZi", 5, 8), ("name", 12, 16), ("state", 17, 17), ("M", 19, 31), ("dM", 32, 42),
           ("Ex", 43, 54), ("dEx", 55, 65), ("origin", 66, 67), ("half_life", 70, 78), ("half_life_unit", 79, 80),
           ("half_life_err", 82, 88), ("Jpi", 89, 102), ("ensdf_year", 103, 104), ("discovery", 115, 118),
           ("decay", 120, None))


def nubase_records(path):
    """The records of a NUBASE file, one per state, in file order: (line
    number, A, Z, isomer, fields), `fields` the text of each field of the
    format block by its name (_NUBASE). The one parse of the layout, for
    read_nubase and tools/nubase.py. '#' lines and blank lines are passed
    over; a record too short for A, Z and the mass, or whose A and ZZZi are
    not numbers of a nucleus, raises ReadError naming the line."""
    text = read_bytes(path, "a NUBASE file").decode("latin-1")
    width = _NUBASE[-1][1] - 1  # every field before the decay modes, which run to the end
    found = False
    for number, line in enumerate(text.splitlines(), start=1):
        if not line.strip() or line.startswith("#"):
            continue
        if len(line) < 31:
            raise ReadError(f"{path}:{number}: a record of {len(line)} characters, too short for A, Z and the mass")
        line = line.ljust(width)
        try:
            A = int(line[0:3])
            Z, isomer = int(line[4:7]), int(line[7])
        except ValueError:
            raise ReadError(f"{path}:{number}: A and ZZZi ({line[0:8]!r}) are not numbers") from None
        if not 0 <= Z <= A:
            raise ReadError(f"{path}:{number}: Z = {Z} and A = {A}")
        found = True
        yield number, A, Z, isomer, {name: line[a - 1:b] for name, a, b in _NUBASE}
    if not found:
        raise ReadError(f"{path}: no record")


def _nubase_number(field, where):
    field = field.strip()
    if not field:
        return math.nan, False
    estimated = "#" in field
    try:
        return float(field.replace("#", "")), estimated
    except ValueError:
        raise ReadError(f"{where}: {field!r} is not a number") from None


def read_nubase(path, ground_states_only=False):
    """NUBASE2020 (nubase_1.mas20) as a DataFrame: A, Z, N, isomer (0 the
    ground state), name, state, M and dM (mass excess, MeV), Ex and dEx
    (excitation energy, MeV), estimated (a '#' value of M), the half-life
    as written with its unit, Jpi, discovery year and decay modes."""
    rows = []
    for number, A, Z, isomer, f in nubase_records(path):
        where = f"{path}:{number}"
        M, estimated = _nubase_number(f["M"], where)
        dM, _ = _nubase_number(f["dM"], where)
        Ex, _ = _nubase_number(f["Ex"], where) if f["Ex"].strip() not in ("", "non-exist") else (math.nan, False)
        dEx, _ = _nubase_number(f["dEx"], where) if f["Ex"].strip() not in ("", "non-exist") else (math.nan, False)
        rows.append((A, Z, A - Z, isomer, f["name"].strip(), f["state"].strip(), M / 1000.0, dM / 1000.0,
                     Ex / 1000.0, dEx / 1000.0, estimated, f["half_life"].strip(), f["half_life_unit"].strip(),
                     f["half_life_err"].strip(), f["Jpi"].strip(), f["discovery"].strip(), f["decay"].strip()))
    columns = ["A", "Z", "N", "isomer", "name", "state", "M", "dM", "Ex", "dEx", "estimated", "half_life",
               "half_life_unit", "half_life_err", "Jpi", "discovery", "decay"]
    df = pd.DataFrame(rows, columns=columns)
    if ground_states_only:
        df = df[df.isomer == 0].reset_index(drop=True)
    units = {c: "" for c in columns}
    units.update({"M": MEV, "dM": MEV, "Ex": MEV, "dEx": MEV, "half_life": "half_life_unit"})
    df.attrs["source"] = os.fspath(path)
    df.attrs["units"] = units
    return df
