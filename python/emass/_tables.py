"""The tables emass writes, each read by one reader into a pandas DataFrame:
EMASS.DAT by the layout of the program's own table (_layout, exported from
the C++ field table of its rows), the details file and the outputs of
emass derive, correct and stats by their named columns. Pure Python: the
scripts of tools/ read through these without the compiled part of the
package.

What is missing is NaN, never 0:

- EMASS.DAT: a nucleus that was not in the run's mass table has Eexp and
  Mexp both printed as 0.0000: no measurement, so both are NaN (12C, whose
  mass excess is exactly 0, keeps its Eexp). A nucleus whose searches found
  no energy below NO_ENERGY has Eth printed as NO_ENERGY: no result, so Eth
  and Mth are NaN. A field of asterisks (a value too large for its field) is
  NaN. An incomplete last row (without its line end: a run stopped while
  writing it) is left out, with a warning; any other row of another length
  is refused, as the program's reader refuses it. The shape columns the run did not vary are absent.
- the output of `emass derive`: empty fields (CSV), null (JSON) and "-"
  (text) are NaN.

A file that is not of the form asked for raises ReadError naming the file
and the line: a field that is `nan` or `inf`, a nucleus twice, A < 1, Z < 0
or Z > A, bytes that are not UTF-8 text. Files are read with a bound
(256 MiB), and only regular files and pipes (_files).
"""
import csv as _csv
import json
import math
import os
import re
import warnings

import numpy as np
import pandas as pd

from . import _layout
from ._errors import ReadError
from ._files import read_text

# The columns of EMASS.DAT, named as its column header names them.
SHAPE_COLUMNS = tuple(name for name, _, _, _, slot in _layout.ROW_COLUMNS if slot >= 0)
ENERGY_COLUMNS = [name for name, _, _, _, slot in _layout.ROW_COLUMNS[2:] if slot < 0]
NO_ENERGY = _layout.NO_ENERGY  # Eth of a nucleus without a result


def _read_text(path, what):
    return read_text(path, what)


def _number(field, path, line, warn=None):
    field = field.strip()
    if field and set(field) == {"*"}:
        message = f"{path}:{line}: a field of asterisks (too large for its field), read as missing"
        if warn is None:
            warnings.warn(message, stacklevel=3)
        else:
            warn(message)
        return math.nan
    try:
        value = float(field)
    except ValueError:
        raise ReadError(f"{path}:{line}: {field[:40]!r} is not a number") from None
    if not math.isfinite(value):
        raise ReadError(f"{path}:{line}: {field[:40]!r} is not a finite number")
    return value


def _nuclei(df, numbers, path):
    """Refuses a row that is no nucleus (A < 1, Z < 0, Z > A, a fraction) and
    a nucleus that stands twice; `numbers` are the file's line numbers of
    the rows."""
    seen = {}
    for a, z, line in zip(df["A"], df["Z"], numbers):
        if a != int(a) or z != int(z) or a < 1 or z < 0 or z > a:
            raise ReadError(f"{_at(path, line)}: A = {a:g}, Z = {z:g} is no nucleus")
        key = (int(z), int(a))
        if key in seen:
            raise ReadError(f"{_at(path, line)}: the nucleus A = {int(a)}, Z = {int(z)} stands twice "
                                  f"(also {'on line ' if isinstance(seen[key], int) else 'as '}{seen[key]})")
        seen[key] = line


def _at(path, line):
    """FILE:LINE for a line number, "FILE: row K" for a row of a JSON table."""
    return f"{path}:{line}" if isinstance(line, int) else f"{path}: {line}"


def row_columns(ndim):
    """The columns (name, width, decimals) of a row of EMASS.DAT of NDIM, in
    order: the program's table (_layout.ROW_COLUMNS)."""
    return [(name, width, decimals) for name, width, decimals, from_ndim, slot in _layout.ROW_COLUMNS
            if slot < 0 or ndim >= from_ndim]


def _header_ndim(names):
    """The NDIM whose column header has the words `names`, or None."""
    for ndim in range(1, len(SHAPE_COLUMNS) + 1):
        if names == [c[0] for c in row_columns(ndim)]:
            return ndim
    return None


def read_emass(path, text=None):
    """EMASS.DAT (of any NDIM) as a DataFrame: A, Z, N, the shape columns of
    the run (Beta2, Beta4, ...), Esh, Eexp, Eth, Mexp, Mth (MeV). A nucleus
    the run's mass table has no value for (Eexp and Mexp both printed as 0)
    has Eexp and Mexp NaN; one whose searches found no energy (Eth printed
    as NO_ENERGY) has Eth and Mth NaN (its row and printed shape stay). A
    field of asterisks is NaN, with a warning; an incomplete last row (one
    without its line end: a run stopped while writing it) is left out, with a
    warning, as the program's reader does. attrs: set, NDIM,
    header, warnings, lines (the line of each row), file. `text` is the
    file's text when it has been read already."""
    if text is None:
        text = _read_text(path, "an EMASS.DAT")
    lines = text.splitlines()
    noted = []

    def warn(message):
        noted.append(message)
        warnings.warn(message, stacklevel=3)

    header_at = next((i for i, l in enumerate(lines) if l.strip().startswith("A,")), None)
    if header_at is None:
        raise ReadError(f"{path}: not an EMASS.DAT file (no column header 'A, Z, ...')")
    names = [n for n in re.split(r"[,\s]+", lines[header_at].strip()) if n]
    ndim = _header_ndim(names)
    if ndim is None:
        raise ReadError(f"{path}:{header_at + 1}: not a column header of EMASS.DAT: {lines[header_at].strip()!r}")
    columns = row_columns(ndim)
    width = _layout.ROW_LEADING_BLANKS + sum(c[1] for c in columns)
    rows, numbers = [], []
    first = header_at + 1
    while first < len(lines) and not lines[first].strip():
        first += 1
    if first >= len(lines) or set(lines[first].strip()) != {"="}:
        raise ReadError(f"{path}:{first + 1}: the rule under the column header is missing")
    for number, line in enumerate(lines[first + 1:], start=first + 2):
        if not line.strip():
            continue
        if len(line) != width:
            # The program's rule (analysis/emass_file): only a last row
            # without its line end is a row cut short by a run that stopped
            # while writing it; any other row of another length is damage
            # (or a row of another NDIM, whose columns would be read as
            # others).
            if number == len(lines) and not text.endswith("\n"):
                warn(f"{path}:{number}: an incomplete last row (a run stopped while writing it?), left out")
                continue
            raise ReadError(f"{path}:{number}: not a row of NDIM {ndim} ({width} characters: A, Z and "
                            f"{len(columns) - 2} fields), but {len(line)} characters")
        values, at = [], _layout.ROW_LEADING_BLANKS
        for name, w, decimals in columns:
            values.append(_number(line[at:at + w], path, number, warn))
            at += w
        if math.isnan(values[0]) or math.isnan(values[1]) or values[0] != int(values[0]) or values[1] != int(values[1]):
            raise ReadError(f"{path}:{number}: A and Z of the row are not whole numbers: {line[:40]!r}")
        rows.append(values)
        numbers.append(number)
    df = pd.DataFrame(rows, columns=names)
    _nuclei(df, numbers, path)
    df["A"] = df["A"].astype(np.int64)
    df["Z"] = df["Z"].astype(np.int64)
    df.insert(2, "N", df["A"] - df["Z"])
    not_measured = (df["Eexp"] == 0.0) & (df["Mexp"] == 0.0)
    df.loc[not_measured, ["Eexp", "Mexp"]] = math.nan
    no_energy = df["Eth"] >= NO_ENERGY
    df.loc[no_energy, ["Eth", "Mth"]] = math.nan
    df.attrs.update({"set": lines[0].strip() if lines else "", "NDIM": ndim,
                     "header": [l.rstrip() for l in lines[:header_at]], "warnings": noted, "lines": numbers,
                     "file": os.fspath(path)})
    return df


def read_details(path):
    """A details file (`emass run --details FILE`) as a DataFrame of its named
    columns at full precision; its set, NDIM and parameter values (and the
    version and commit of the build that wrote it, where it names them) in
    attrs."""
    lines = _read_text(path, "a details file").splitlines()
    if not lines or not lines[0].startswith("# emass details"):
        raise ReadError(f"{path}:1: not a details file (it starts with '# emass details')")
    parameters = {}
    attrs = {"file": os.fspath(path)}
    names_at = None
    for i, l in enumerate(lines[1:], start=1):
        if not l.startswith("#"):
            names_at = i
            break
        key, _, value = l[1:].strip().partition(" ")
        if key == "set":
            attrs["set"] = value
        elif key == "NDIM":
            if not re.fullmatch(r"[1-4]", value.strip()):
                raise ReadError(f"{path}:{i + 1}: NDIM {value.strip()[:40]!r} is not 1, 2, 3 or 4")
            attrs["NDIM"] = int(value)
        elif key in ("version", "commit", "emass"):
            attrs[key] = value  # provenance: the build that wrote the file
        elif value:
            try:
                parameters[key] = float(value)
            except ValueError:
                raise ReadError(f"{path}:{i + 1}: {value!r} is not the number of {key}") from None
    if names_at is None:
        raise ReadError(f"{path}: no column names after the '#' lines")
    names = lines[names_at].split()
    if len(set(names)) != len(names):
        raise ReadError(f"{path}:{names_at + 1}: a column name stands twice: {lines[names_at][:40]!r}")
    rows, numbers = [], []
    for number, text in enumerate(lines[names_at + 1:], start=names_at + 2):
        if not text.strip() or text.startswith("#"):
            continue
        fields = text.split()
        if len(fields) != len(names):
            if number == len(lines):
                warnings.warn(f"{path}:{number}: an incomplete last row, left out")
                continue
            raise ReadError(f"{path}:{number}: {len(fields)} values, the header names {len(names)}")
        rows.append([_number(f, path, number) for f in fields])
        numbers.append(number)
    df = pd.DataFrame(rows, columns=names)
    if "A" in df and "Z" in df:
        if df[["A", "Z"]].isna().any().any():
            raise ReadError(f"{path}: A or Z is not a number")
        _nuclei(df, numbers, path)
    for c in ("A", "Z"):
        if c in df:
            df[c] = df[c].astype(np.int64)
    attrs["parameters"] = parameters
    df.attrs.update(attrs)
    return df


def _json_value(value, where):
    """A cell of a JSON table: a finite number, or null (missing)."""
    if value is None:
        return math.nan
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise ReadError(f"{where}: {shown_json(value)} is not a number")
    if not math.isfinite(value):
        raise ReadError(f"{where}: {value} is not a finite number")
    return float(value)


def _json_text(value, where):
    """A text cell of a JSON table (a label): a string, or null (missing)."""
    if value is None:
        return None
    if not isinstance(value, str):
        raise ReadError(f"{where}: {shown_json(value)} is not a text")
    return value


def shown_json(value):
    return json.dumps(value)[:40]


def _load_json(text, path, what):
    def refuse(token):
        raise ReadError(f"{path}: {token} is not a finite number")
    try:
        return json.loads(text, parse_constant=refuse)
    except json.JSONDecodeError as e:
        raise ReadError(f"{path}:{e.lineno}: not {what}: {e.msg}") from None
    except RecursionError:
        raise ReadError(f"{path}: not {what}: nested too deeply") from None


# The columns of `emass derive --levels` that hold text (labels), kept as
# strings (None where missing); every other column is a number.
TEXT_COLUMNS = frozenset(["Jpi_th", "spin_rule", "Omega_pi_n", "label_n", "nlj_n", "Omega_pi_p", "label_p", "nlj_p"])


def _from_json_table(doc, path):
    if (not isinstance(doc, dict) or not isinstance(doc.get("columns"), list)
            or not isinstance(doc.get("rows"), list)):
        raise ReadError(f"{path}: not a table of emass (a JSON object with 'columns' and 'rows')")
    columns = doc["columns"]
    if not all(isinstance(c, str) for c in columns) or len(set(columns)) != len(columns):
        raise ReadError(f"{path}: the columns are not distinct names")
    rows = []
    for k, r in enumerate(doc["rows"], start=1):
        if isinstance(r, dict):
            r = [r.get(c) for c in columns]
        if not isinstance(r, list) or len(r) != len(columns):
            raise ReadError(f"{path}: row {k} does not hold the {len(columns)} values of the columns")
        rows.append([_json_text(v, f"{path}: row {k}, {c}") if c in TEXT_COLUMNS
                     else _json_value(v, f"{path}: row {k}, {c}") for v, c in zip(r, columns)])
    df = pd.DataFrame(rows, columns=columns)
    numeric = [c for c in df.columns if c not in TEXT_COLUMNS]
    df[numeric] = df[numeric].astype(float)
    notes = doc.get("notes", [])
    df.attrs["notes"] = notes if isinstance(notes, list) else [notes]
    return df, [f"row {k}" for k in range(1, len(rows) + 1)]


def read_derived(path, text=None):
    """The output of `emass derive` or `emass correct` (aligned text, --csv or
    --json, with or without --rows or --covariance) as a DataFrame; missing
    values NaN, the text columns of --levels as strings (None missing); its
    notes in attrs["notes"]. `text` is the output when it is not a file."""
    if text is None:
        text = _read_text(path, "an output of emass derive")
    stripped = text.lstrip()
    if stripped.startswith("{"):
        df, numbers = _from_json_table(_load_json(text, path, "JSON"), path)
    else:
        notes = [l[1:].strip() for l in text.splitlines() if l.startswith("#")]
        body = [(i, l) for i, l in enumerate(text.splitlines(), start=1) if l.strip() and not l.startswith("#")]
        if not body:
            raise ReadError(f"{path}: no column names")
        csv = "," in body[0][1]
        # CSV quotes a label that holds a comma (1/2[11,0,1]).
        split = (lambda l: next(_csv.reader([l]))) if csv else (lambda l: l.split())
        names = [n.strip() for n in split(body[0][1])]
        if len(set(names)) != len(names):
            raise ReadError(f"{path}:{body[0][0]}: a column name stands twice")
        text_column = [n in TEXT_COLUMNS for n in names]
        rows, numbers = [], []
        for number, l in body[1:]:
            fields = split(l)
            if len(fields) != len(names):
                raise ReadError(f"{path}:{number}: {len(fields)} values, the header names {len(names)}")
            rows.append([
                (None if f.strip() in ("", "-") else f.strip()) if is_text
                else math.nan if f.strip() in ("", "-") else _number(f, path, number)
                for f, is_text in zip(fields, text_column)
            ])
            numbers.append(number)
        df = pd.DataFrame(rows, columns=names)
        numeric = [c for c, is_text in zip(names, text_column) if not is_text]
        df[numeric] = df[numeric].astype(float)
        df.attrs["notes"] = notes
    if "A" in df and "Z" in df:
        if df[["A", "Z"]].isna().any().any():
            raise ReadError(f"{path}: a row without A or Z")
        if "N" in df and ((df["A"] - df["Z"]) != df["N"]).any():
            k = int(((df["A"] - df["Z"]) != df["N"]).to_numpy().argmax())
            raise ReadError(f"{_at(path, numbers[k])}: N is not A - Z")
        _nuclei(df, numbers, path)
    for c in ("A", "Z", "N"):
        if c in df and df[c].notna().all():
            df[c] = df[c].astype(np.int64)
    df.attrs["file"] = os.fspath(path)
    return df


STATS_QUANTITIES = ("mass", "S2n", "Qalpha")


def _stats_from_json(doc, path):
    def refuse(what):
        raise ReadError(f"{path}: not the JSON of emass stats --json ({what})")
    if not isinstance(doc, dict) or not isinstance(doc.get("sections", []), list):
        refuse("no list of sections")
    records = []
    for i, section in enumerate(doc.get("sections", []), start=1):
        if not isinstance(section, dict) or not isinstance(section.get("regions", []), list):
            refuse(f"section {i} is not an object with a list of regions")
        for k, region in enumerate(section.get("regions", []), start=1):
            if not isinstance(region, dict):
                refuse(f"region {k} of section {i} is not an object")
            record = {"section": section.get("name"), "region": region.get("region")}
            for quantity in STATS_QUANTITIES:
                values = region.get(quantity) or {}
                if not isinstance(values, dict):
                    refuse(f"{quantity} of region {k} of section {i} is not an object")
                for key in ("count", "rms", "mean", "sd"):
                    record[f"{quantity}_{key}"] = _json_value(
                        values.get(key, 0 if key == "count" else None),
                        f"{path}: section {i}, region {k}, {quantity} {key}")
            records.append(record)
    worst = doc.get("worst", [])
    if not isinstance(worst, list) or not all(isinstance(w, dict) for w in worst):
        refuse("the worst nuclei are not a list of objects")
    notes = doc.get("notes", [])
    return records, notes if isinstance(notes, list) else [notes], worst


def _stats_from_text(text, path):
    records, notes, worst, peers = [], [], [], []
    section = None
    in_worst = in_peers = False
    names = None
    for number, line in enumerate(text.splitlines(), start=1):
        if line.startswith("#"):
            notes.append(line[1:].strip())
        elif in_peers:
            peers.append(line.rstrip())  # with --peer: the models on the same nuclei, as printed
        elif not line.strip():
            in_worst = in_worst and names is None  # a blank line ends the list of the worst nuclei
            continue
        elif line.startswith("models on the same nuclei"):
            in_worst, in_peers = False, True
            peers.append(line.rstrip())
        elif line.startswith("the ten worst") or line.startswith("the worst"):
            in_worst = True
        elif in_worst:
            fields = line.split()
            if fields[0] == "A":
                names = fields
                continue
            if names is None:
                raise ReadError(f"{path}:{number}: a row of the worst nuclei before their column names")
            if len(fields) != len(names):
                raise ReadError(f"{path}:{number}: {len(fields)} values, the header names {len(names)}")
            worst.append(dict(zip(names, (_number(f, path, number) for f in fields))))
        elif "|" in line:
            # A region's name may itself hold "|beta2|": the last three cells
            # are the quantities.
            cells = line.rsplit("|", 3)
            if len(cells) != 4:
                raise ReadError(f"{path}:{number}: not a row of emass stats: {line.strip()!r}")
            name = cells[0].strip()
            values = [c.split() for c in cells[1:]]
            if name == "region":
                continue  # the column header of the section
            record = {"section": section, "region": name}
            for quantity, fields in zip(STATS_QUANTITIES, values):
                if len(fields) != 4:
                    raise ReadError(f"{path}:{number}: not a row of emass stats: {line.strip()!r}")
                for key, f in zip(("count", "rms", "mean", "sd"), fields):
                    record[f"{quantity}_{key}"] = math.nan if f == "-" else _number(f, path, number)
            records.append(record)
        else:
            section = line.strip()
    return records, notes, worst, peers


def read_stats(path):
    """The output of `emass stats` (text or --json) as a DataFrame with one
    row per section and region and the count, rms, mean and sd of each
    quantity (columns mass_rms, S2n_count, ...); its notes in attrs["notes"],
    the worst nuclei as a DataFrame in attrs["worst"] and, with --peer, the
    lines of the comparison of the models as printed in attrs["peers"]."""
    text = _read_text(path, "an output of emass stats")
    if text.lstrip().startswith("{"):
        records, notes, worst = _stats_from_json(_load_json(text, path, "the JSON of emass stats --json"), path)
        peers = []
    else:
        records, notes, worst, peers = _stats_from_text(text, path)
    if not records:
        raise ReadError(f"{path}: not an output of emass stats (no region rows)")
    df = pd.DataFrame(records)
    for quantity in STATS_QUANTITIES:
        counts = df[f"{quantity}_count"]
        bad = counts.isna() | (counts < 0) | (counts != counts.round())
        if bad.any():
            r = records[int(bad.to_numpy().argmax())]
            raise ReadError(f"{path}: the {quantity} count of region {r['region']!r} is not a whole number")
        df[f"{quantity}_count"] = counts.astype(np.int64)
    df.attrs.update({"notes": notes, "worst": pd.DataFrame(worst), "file": os.fspath(path)})
    if peers:
        df.attrs["peers"] = peers
    return df


def arrays(df):
    """The columns of a DataFrame as a dict of numpy arrays (missing as NaN)."""
    return {c: df[c].to_numpy() for c in df.columns}
