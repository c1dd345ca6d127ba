"""What the Python tools share with the emass commands (docs/files.md,
docs/exit-status.md): inputs read with a bound, numbers that must be finite,
pictures written by the one policy for every output, and failures ended as a
message naming the file and the line with the documented status, never a
traceback.

    status 2  an input could not be read or is damaged
    status 4  an output could not be written or was refused
    status 64 a bad command line (argparse)
    status 70 an internal failure
"""
import json
import math
import os
import stat
import sys
import tempfile

# Mass excesses (MeV) of the 2020 evaluation, the ones `emass derive` forms
# S2n, S2p and Q-alpha with (src/analysis/derived_quantities.hpp).
M_NEUTRON = 8.07131806   # 8071.31806 keV
M_HYDROGEN = 7.288971064  # the 1H atom
M_HELIUM4 = 2.42491587
# The magic numbers the pictures mark.
MAGIC = (8, 20, 28, 50, 82, 126)

MAX_INPUT_BYTES = 256 << 20  # the limit of the emass readers of details and covariance files


class FormatError(Exception):
    """An input that cannot be read or is damaged: status 2."""


class OutputError(Exception):
    """An output that cannot be written or that the policy refuses: status 4."""


def read_text(path, what):
    """The text of `path` (ASCII), at most MAX_INPUT_BYTES."""
    try:
        with open(path, "rb") as f:
            data = f.read(MAX_INPUT_BYTES + 1)
    except OSError as e:
        raise FormatError(f"{path}: cannot be read ({e.strerror})")
    if len(data) > MAX_INPUT_BYTES:
        raise FormatError(f"{path}: is larger than {MAX_INPUT_BYTES >> 20} MiB, the limit of {what}")
    try:
        return data.decode("ascii")
    except UnicodeDecodeError:
        raise FormatError(f"{path}: not {what} (binary content)")


def finite(text, where):
    """The number `text`, refused as emass derive refuses it when it is not a
    finite decimal number (nan, inf); `where` is "FILE:LINE"."""
    try:
        value = float(text)
    except ValueError:
        raise FormatError(f"{where}: {text.strip()[:40]!r} is not a number")
    if not math.isfinite(value):
        raise FormatError(f"{where}: {text.strip()[:40]!r} is not a finite number")
    return value


def json_finite(text, path, what):
    """The JSON `text`, refusing NaN and Infinity wherever they stand."""
    def refuse(token):
        raise FormatError(f"{path}: {what}: {token} is not a finite number")
    try:
        return json.loads(text, parse_constant=refuse)
    except json.JSONDecodeError as e:
        raise FormatError(f"{path}:{e.lineno}: not {what} ({e.msg})")


def _identity(path):
    try:
        st = os.stat(path)
        return (st.st_dev, st.st_ino, None), st
    except FileNotFoundError:
        folder = os.path.dirname(path) or "."
        try:
            st = os.stat(folder)
        except OSError:
            return None, None
        return (st.st_dev, st.st_ino, os.path.basename(path)), None


class Outputs:
    """The pictures (or other files) of one command: checked against its
    inputs and each other by device and inode, never in place of a special
    file, written beside their places and renamed onto them together by
    commit(); what is not committed is removed, so a failed command changes
    none of its outputs."""

    def __init__(self, inputs):
        self._inputs = {}
        for p in inputs:
            ident, _ = _identity(p)
            if ident is not None:
                self._inputs[ident] = p
        self._outputs = {}
        self._staged = []
        self._made = []

    def folder(self, path, role):
        """Makes the folder `path` (and its missing parents)."""
        missing = []
        p = os.path.normpath(path)
        while p and not os.path.exists(p):
            missing.append(p)
            parent = os.path.dirname(p)
            if parent == p:
                break
            p = parent
        if p and os.path.exists(p) and not os.path.isdir(p):
            raise OutputError(f"{p}: is not a folder ({role})")
        for m in reversed(missing):
            try:
                os.mkdir(m)
            except FileExistsError:
                pass
            except OSError as e:
                raise OutputError(f"{m}: the folder cannot be created ({role}): {e.strerror}")
            self._made.append(m)

    def stage(self, path, write):
        """Checks `path` and calls write(temporary_path) to write it beside."""
        ident, st = _identity(path)
        if st is not None and not stat.S_ISREG(st.st_mode):
            kind = ("a folder" if stat.S_ISDIR(st.st_mode) else "a FIFO" if stat.S_ISFIFO(st.st_mode)
                    else "a device" if stat.S_ISCHR(st.st_mode) or stat.S_ISBLK(st.st_mode) else "a special file")
            raise OutputError(f"{path}: is {kind}, not a regular file; never replaced")
        if ident in self._inputs:
            raise OutputError(f"{path}: is the same file as the input {self._inputs[ident]}")
        if ident in self._outputs:
            raise OutputError(f"{path}: is the same file as the output {self._outputs[ident]}")
        if ident is not None:
            self._outputs[ident] = path
        target = os.path.realpath(path) if os.path.islink(path) else path
        folder = os.path.dirname(target) or "."
        suffix = os.path.splitext(target)[1]
        try:
            fd, temporary = tempfile.mkstemp(prefix="." + os.path.basename(target) + ".", suffix=suffix, dir=folder)
            os.close(fd)
        except OSError as e:
            raise OutputError(f"{path}: cannot be written ({e.strerror})")
        self._staged.append((temporary, target))
        try:
            write(temporary)
            mode = (st.st_mode & 0o7777) if st is not None else (0o666 & ~_umask())
            os.chmod(temporary, mode)
        except OSError as e:
            raise OutputError(f"{path}: cannot be written ({e.strerror})")

    def commit(self):
        for temporary, target in self._staged:
            try:
                os.replace(temporary, target)
            except OSError as e:
                raise OutputError(f"{target}: cannot take its name ({e.strerror})")
        self._staged = []
        self._made = []

    def discard(self):
        for temporary, _ in self._staged:
            try:
                os.remove(temporary)
            except OSError:
                pass
        for m in reversed(self._made):
            try:
                os.rmdir(m)
            except OSError:
                pass
        self._staged = []


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def run(tool, main, argv):
    """Runs main(argv) and turns the way it ends into the status and one line
    on standard error: an input error 2, an output error 4, anything else an
    internal failure 70 (never a traceback)."""
    try:
        status = main(argv)
        sys.stdout.flush()
        return status
    except FormatError as e:
        print(f"{tool}: {e}", file=sys.stderr)
        return 2
    except OutputError as e:
        print(f"{tool}: write error: {e}", file=sys.stderr)
        return 4
    except BrokenPipeError:
        return 141
    except KeyboardInterrupt:
        return 130
    except OSError as e:
        # Standard output that cannot be written (a full disk).
        print(f"{tool}: write error: {e.filename or 'standard output'}: {e.strerror}", file=sys.stderr)
        return 4
    except Exception as e:  # noqa: BLE001 - the one place that ends every failure
        print(f"{tool}: internal error: {type(e).__name__}: {e}", file=sys.stderr)
        return 70
