#!/usr/bin/python3
"""NUBASE2020 (nubase_1.mas20) read into a pandas DataFrame.

    import sys; sys.path.insert(0, "tools")
    import nubase
    nb = nubase.read_nubase("nubase_1.mas20")            # every state
    gs = nb[nb.state == 0]                                 # ground states

The file is fixed-width (its '#' header gives the columns); one row per state:

    A, Z, N, state      state 0 the ground state, 1, 2, ... isomers and levels
    element             e.g. "Ho"
    mass_excess         keV (NaN where the file gives none); mass_estimated
                        True where it is from systematics ('#')
    half_life           seconds: inf for a stable state, NaN when unknown or
                        particle-unstable; half_life_estimated ('#'),
                        half_life_limit ('', '>', '<', '~', ...)
    jpi                 the spin-parity field as printed (e.g. "(7/2-)")
    jpi_class           'firm', 'tentative' (parentheses anywhere, or several
                        values), 'systematics' (any '#') or '' (none given)
    jpi_values          the candidates, a tuple of (twoJ, parity) with parity
                        +1, -1 or 0 (not given)
    decays              the decay-mode field as printed
    alpha_branch        the alpha branching ratio in %, where the file gives a
                        value ('A=x' or 'A~x'); NaN otherwise
    alpha_branch_limit  '=', '~', '<', '>', '?' or '' (no alpha branch)

A line that is not of this layout raises NubaseError naming the file and the
line.
"""

import math
import os
import re
import sys

import pandas as pd

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import emass_files  # noqa: E402,F401 - puts the package emass on the path
from emass._errors import ReadError  # noqa: E402
from emass._readers import nubase_records  # noqa: E402 - the one parse of NUBASE's layout

__all__ = ["NubaseError", "read_nubase", "parse_jpi", "half_life_seconds", "partial_alpha_half_life"]

# NUBASE's year: 365.2422 days.
_YEAR = 365.2422 * 86400.0
_UNITS = {
    "ys": 1e-24, "zs": 1e-21, "as": 1e-18, "fs": 1e-15, "ps": 1e-12, "ns": 1e-9, "us": 1e-6, "ms": 1e-3,
    "s": 1.0, "m": 60.0, "h": 3600.0, "d": 86400.0, "y": _YEAR, "ky": 1e3 * _YEAR, "My": 1e6 * _YEAR,
    "Gy": 1e9 * _YEAR, "Ty": 1e12 * _YEAR, "Py": 1e15 * _YEAR, "Ey": 1e18 * _YEAR, "Zy": 1e21 * _YEAR,
    "Yy": 1e24 * _YEAR,
}
_CANDIDATE = re.compile(r"^(\d+)(/2)?([+-]?)$")
_BRANCH = re.compile(r"^A\s*([=~<>]|\s\?|\?)\s*([0-9.eE+-]*)")


# A file that is not NUBASE's layout (or cannot be read): the package's
# ReadError, a ValueError.
NubaseError = ReadError


def parse_jpi(text):
    """(class, candidates) of a Jpi field: class 'firm', 'tentative',
    'systematics' or ''; candidates a tuple of (twoJ, parity)."""
    field = text.split("T=")[0].strip()
    if not field:
        return "", ()
    if "#" in field:
        cls = "systematics"
    elif "(" in field or "," in field:
        cls = "tentative"
    else:
        cls = "firm"
    bare = field.replace("#", "").replace("*", "").replace("&", "").replace("(", "").replace(")", "").strip()
    common = bare[-1] if bare and bare[-1] in "+-" else ""
    values = []
    for part in bare.split(","):
        part = part.strip()
        m = _CANDIDATE.match(part)
        if not m:
            # "high", "low", ranges and the like: no spin to compare with.
            return cls, ()
        twoJ = int(m.group(1)) * (1 if m.group(2) else 2)
        sign = m.group(3) or common
        values.append((twoJ, 1 if sign == "+" else -1 if sign == "-" else 0))
    return cls, tuple(values)


def half_life_seconds(value, unit):
    """(seconds, estimated, limit) of the half-life field and its unit."""
    v = value.strip()
    if v == "stbl":
        return math.inf, False, ""
    if not v or v == "p-unst" or v.startswith("R="):
        return math.nan, False, ""
    estimated = "#" in v
    v = v.replace("#", "")
    limit = ""
    while v and v[0] in "<>~=?":
        limit += v[0]
        v = v[1:]
    u = unit.strip()
    try:
        number = float(v)
    except ValueError:
        return math.nan, estimated, limit
    if u not in _UNITS:
        return math.nan, estimated, limit
    return number * _UNITS[u], estimated, limit


def _alpha_branch(decays):
    for mode in decays.split(";"):
        mode = mode.strip()
        if not mode.startswith("A") or mode.startswith("A2"):  # not "A" alone (no other mode starts so)
            continue
        rest = mode[1:].lstrip()
        if not rest or rest[0] not in "=~<>?":
            continue
        kind = rest[0]
        number = rest[1:].strip().split(" ")[0]
        try:
            return float(number), kind
        except ValueError:
            return math.nan, kind
    return math.nan, ""


def partial_alpha_half_life(half_life, branch_percent):
    """The partial alpha half-life (s): the half-life over the alpha branch."""
    if not (branch_percent > 0) or not math.isfinite(half_life):
        return math.nan
    return half_life / (branch_percent / 100.0)


def read_nubase(path):
    """Every state of the file as a DataFrame (see the module's text), from
    the records of the package's reader of NUBASE (emass nubase_records)."""
    rows = []
    for number, A, Z, state, f in nubase_records(path):
        element = re.sub(r"^\d+", "", f["name"].strip())
        mass_text = f["M"].strip()
        mass_estimated = "#" in mass_text
        try:
            mass = float(mass_text.replace("#", "")) if mass_text else math.nan
        except ValueError:
            raise NubaseError(f"{path}:{number}: the mass excess {mass_text!r} is not a number") from None
        t, t_est, t_limit = half_life_seconds(f["half_life"], f["half_life_unit"])
        jpi = f["Jpi"].strip()
        cls, values = parse_jpi(jpi)
        decays = f["decay"].strip()
        branch, branch_kind = _alpha_branch(decays)
        rows.append({
            "A": A, "Z": Z, "N": A - Z, "state": state, "element": element, "mass_excess": mass,
            "mass_estimated": mass_estimated, "half_life": t, "half_life_estimated": t_est,
            "half_life_limit": t_limit, "jpi": jpi, "jpi_class": cls, "jpi_values": values, "decays": decays,
            "alpha_branch": branch if branch_kind in ("=", "~") else math.nan, "alpha_branch_limit": branch_kind,
        })
    if not rows:
        raise NubaseError(f"{path}: no record")
    df = pd.DataFrame(rows)
    df.attrs["file"] = str(path)
    return df
