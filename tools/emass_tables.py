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
  no energy below 100 MeV has Eth printed as 100: no result, so Eth and Mth
  are NaN. A field of asterisks (a value too large for its field) is NaN. An
  incomplete last row (a run stopped while writing it) is left out, with a
  warning. The shape columns the run did not vary are absent.
- the output of `emass derive`: empty fields (CSV), null (JSON) and "-"
  (text) are NaN.

Each DataFrame keeps what its file's header says in `df.attrs`: for
EMASS.DAT the set ("set"), "NDIM" and the header lines ("header"); for a
details file the set, NDIM and the fifteen values of the set ("parameters");
for derive's and stats' outputs their notes ("notes"). A file that is not of
the form asked for raises EmassTableError naming the file and the line.
"""

import csv as _csv
import json
import math
import os
import re
import warnings

import numpy as np
import pandas as pd

__all__ = ["EmassTableError", "read_emass", "read_details", "read_derived", "read_stats", "arrays"]

# The columns of EMASS.DAT are named by its column header: A, Z, the shape
# coefficients of the run (Beta...), then these, which this module uses.
ENERGY_COLUMNS = ["Esh", "Eexp", "Eth", "Mexp", "Mth"]
NO_ENERGY = 100.0  # Eth of a nucleus without a result


class EmassTableError(ValueError):
    """A file that is not of the form it was read as."""


def _read_text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError as e:
        raise EmassTableError(f"{path}: cannot read: {e.strerror}") from None


def _number(field, path, line):
    field = field.strip()
    if set(field) == {"*"}:
        warnings.warn(f"{path}:{line}: a field of asterisks (too large for its field), read as missing")
        return math.nan
    try:
        return float(field)
    except ValueError:
        raise EmassTableError(f"{path}:{line}: {field!r} is not a number") from None


def read_emass(path):
    """EMASS.DAT as a DataFrame: A, Z, N, the shape columns of the run's NDIM,
    Esh, Eexp, Eth, Mexp, Mth (MeV), with "not measured" and "no energy found"
    as NaN."""
    lines = _read_text(path).splitlines()
    header_at = next((i for i, l in enumerate(lines) if l.strip().startswith("A,")), None)
    if header_at is None:
        raise EmassTableError(f"{path}: not an EMASS.DAT (no column header 'A, Z, ...')")
    names = [n for n in re.split(r"[,\s]+", lines[header_at].strip()) if n]
    shape = names[2:-5]
    ndim = len(shape)
    if (names[:2] != ["A", "Z"] or names[-5:] != ENERGY_COLUMNS or not 1 <= ndim <= 4
            or not all(n.startswith("Beta") for n in shape)):
        raise EmassTableError(f"{path}:{header_at + 1}: not a column header of EMASS.DAT: {lines[header_at].strip()!r}")
    # One blank, A and Z in 6 columns each, every other value in 12.
    width = 13 + 12 * (ndim + 5)
    rows = []
    first = header_at + 1
    while first < len(lines) and not lines[first].strip().startswith("="):
        first += 1
    for number, text in enumerate(lines[first + 1:], start=first + 2):
        if not text.strip():
            continue
        if len(text.rstrip()) < width:
            if number == len(lines):
                warnings.warn(f"{path}:{number}: an incomplete last row (a run stopped while writing it?), left out")
                continue
            raise EmassTableError(f"{path}:{number}: a row shorter than the {width} characters of NDIM {ndim}")
        fields = [text[1:7], text[7:13]] + [text[13 + 12 * k:25 + 12 * k] for k in range(ndim + 5)]
        values = [_number(f, path, number) for f in fields]
        if math.isnan(values[0]) or math.isnan(values[1]):
            raise EmassTableError(f"{path}:{number}: A or Z is not a number")
        rows.append(values)
    df = pd.DataFrame(rows, columns=["A", "Z"] + shape + ENERGY_COLUMNS)
    df["A"] = df["A"].astype(np.int64)
    df["Z"] = df["Z"].astype(np.int64)
    df.insert(2, "N", df["A"] - df["Z"])
    not_measured = (df["Eexp"] == 0.0) & (df["Mexp"] == 0.0)
    df.loc[not_measured, ["Eexp", "Mexp"]] = math.nan
    no_energy = df["Eth"] >= NO_ENERGY
    df.loc[no_energy, ["Eth", "Mth"]] = math.nan
    df.attrs.update({"set": lines[0].strip() if lines else "", "NDIM": ndim,
                     "header": [l.rstrip() for l in lines[:header_at]], "file": os.fspath(path)})
    return df


def read_details(path):
    """A details file (`emass run --details FILE`) as a DataFrame of its named
    columns at full precision; its set, NDIM and parameter values (and the
    version and commit of the build that wrote it, where it names them) in
    attrs."""
    lines = _read_text(path).splitlines()
    if not lines or not lines[0].startswith("# emass details"):
        raise EmassTableError(f"{path}:1: not a details file (it starts with '# emass details')")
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
            attrs["NDIM"] = int(value)
        elif key in ("version", "commit", "emass"):
            attrs[key] = value  # provenance: the build that wrote the file
        elif value:
            try:
                parameters[key] = float(value)
            except ValueError:
                raise EmassTableError(f"{path}:{i + 1}: {value!r} is not the number of {key}") from None
    if names_at is None:
        raise EmassTableError(f"{path}: no column names after the '#' lines")
    names = lines[names_at].split()
    rows = []
    for number, text in enumerate(lines[names_at + 1:], start=names_at + 2):
        if not text.strip() or text.startswith("#"):
            continue
        fields = text.split()
        if len(fields) != len(names):
            if number == len(lines):
                warnings.warn(f"{path}:{number}: an incomplete last row, left out")
                continue
            raise EmassTableError(f"{path}:{number}: {len(fields)} values, the header names {len(names)}")
        rows.append([_number(f, path, number) for f in fields])
    df = pd.DataFrame(rows, columns=names)
    for c in ("A", "Z"):
        if c in df:
            df[c] = df[c].astype(np.int64)
    attrs["parameters"] = parameters
    df.attrs.update(attrs)
    return df


# The columns of `emass derive --levels` that hold text (labels), kept as
# strings (None where missing); every other column is a number.
TEXT_COLUMNS = frozenset(["Jpi_th", "spin_rule", "Omega_pi_n", "label_n", "nlj_n", "Omega_pi_p", "label_p", "nlj_p"])


def _from_json_table(doc, path):
    if not isinstance(doc, dict) or "columns" not in doc or "rows" not in doc:
        raise EmassTableError(f"{path}: not a table of emass (a JSON object with 'columns' and 'rows')")
    df = pd.DataFrame(doc["rows"], columns=doc["columns"])
    numeric = [c for c in df.columns if c not in TEXT_COLUMNS]
    df[numeric] = df[numeric].astype(float)
    df.attrs["notes"] = doc.get("notes", [])
    return df


def read_derived(path):
    """The output of `emass derive` (aligned text, --csv or --json, with or
    without --rows or --covariance) as a DataFrame; missing values NaN."""
    text = _read_text(path)
    stripped = text.lstrip()
    if stripped.startswith("{"):
        try:
            doc = json.loads(text)
        except json.JSONDecodeError as e:
            raise EmassTableError(f"{path}:{e.lineno}: not JSON: {e.msg}") from None
        df = _from_json_table(doc, path)
    else:
        notes = [l[1:].strip() for l in text.splitlines() if l.startswith("#")]
        body = [(i, l) for i, l in enumerate(text.splitlines(), start=1) if l.strip() and not l.startswith("#")]
        if not body:
            raise EmassTableError(f"{path}: no column names")
        csv = "," in body[0][1]
        # CSV quotes a label that holds a comma (1/2[11,0,1]).
        split = (lambda l: next(_csv.reader([l]))) if csv else (lambda l: l.split())
        names = [n.strip() for n in split(body[0][1])]
        text_column = [n in TEXT_COLUMNS for n in names]
        rows = []
        for number, l in body[1:]:
            fields = split(l)
            if len(fields) != len(names):
                raise EmassTableError(f"{path}:{number}: {len(fields)} values, the header names {len(names)}")
            rows.append([
                (None if f.strip() in ("", "-") else f.strip()) if is_text
                else math.nan if f.strip() in ("", "-") else _number(f, path, number)
                for f, is_text in zip(fields, text_column)
            ])
        df = pd.DataFrame(rows, columns=names)
        df.attrs["notes"] = notes
    for c in ("A", "Z", "N"):
        if c in df and df[c].notna().all():
            df[c] = df[c].astype(np.int64)
    df.attrs["file"] = os.fspath(path)
    return df


STATS_QUANTITIES = ("mass", "S2n", "Qalpha")


def _stats_from_json(doc, path):
    records = []
    for section in doc.get("sections", []):
        for region in section.get("regions", []):
            record = {"section": section.get("name"), "region": region.get("region")}
            for quantity in STATS_QUANTITIES:
                for key, value in (region.get(quantity) or {}).items():
                    record[f"{quantity}_{key}"] = math.nan if value is None else value
            records.append(record)
    return records, doc.get("notes", []), doc.get("worst", [])


def _stats_from_text(text, path):
    records, notes, worst = [], [], []
    section = None
    in_worst = False
    for number, line in enumerate(text.splitlines(), start=1):
        if line.startswith("#"):
            notes.append(line[1:].strip())
        elif not line.strip():
            continue
        elif line.startswith("the ten worst") or line.startswith("the worst"):
            in_worst = True
        elif in_worst:
            fields = line.split()
            if fields[0] == "A":
                names = fields
                continue
            worst.append(dict(zip(names, (_number(f, path, number) for f in fields))))
        elif "|" in line:
            # A region's name may itself hold "|beta2|": the last three cells
            # are the quantities.
            cells = line.rsplit("|", 3)
            if len(cells) != 4:
                raise EmassTableError(f"{path}:{number}: not a row of emass stats: {line.strip()!r}")
            name = cells[0].strip()
            values = [c.split() for c in cells[1:]]
            if name == "region":
                continue  # the column header of the section
            record = {"section": section, "region": name}
            for quantity, fields in zip(STATS_QUANTITIES, values):
                if len(fields) != 4:
                    raise EmassTableError(f"{path}:{number}: not a row of emass stats: {line.strip()!r}")
                for key, f in zip(("count", "rms", "mean", "sd"), fields):
                    record[f"{quantity}_{key}"] = math.nan if f == "-" else _number(f, path, number)
            records.append(record)
        else:
            section = line.strip()
    return records, notes, worst


def read_stats(path):
    """The output of `emass stats` (text or --json) as a DataFrame with one
    row per section and region and the count, rms, mean and sd of each
    quantity (columns mass_rms, S2n_count, ...); its notes in attrs["notes"],
    the worst nuclei as a DataFrame in attrs["worst"]."""
    text = _read_text(path)
    if text.lstrip().startswith("{"):
        try:
            doc = json.loads(text)
        except json.JSONDecodeError as e:
            raise EmassTableError(f"{path}:{e.lineno}: not the JSON of emass stats --json: {e.msg}") from None
        records, notes, worst = _stats_from_json(doc, path)
    else:
        records, notes, worst = _stats_from_text(text, path)
    if not records:
        raise EmassTableError(f"{path}: not an output of emass stats (no region rows)")
    df = pd.DataFrame(records)
    for quantity in STATS_QUANTITIES:
        df[f"{quantity}_count"] = df[f"{quantity}_count"].astype(np.int64)
    df.attrs.update({"notes": notes, "worst": pd.DataFrame(worst), "file": os.fspath(path)})
    return df


def arrays(df):
    """The columns of a DataFrame as a dict of numpy arrays (missing as NaN)."""
    return {c: df[c].to_numpy() for c in df.columns}
