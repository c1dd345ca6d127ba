"""What the Python tools share with the emass commands (docs/files.md,
docs/exit-status.md): the command line (ArgumentParser: a usage error is
status 64, an option given twice is refused, numbers in one decimal form),
inputs read with a bound (regular files and pipes only, UTF-8 text), numbers
that must be finite, outputs written by the one policy for every output and
committed only when the whole command succeeded, and failures ended as a
message naming the file and the line with the documented status, never a
traceback (run()).

    status 2  an input could not be read or is damaged
    status 4  an output (standard output included) could not be written or
              was refused
    status 64 a bad command line
    status 70 an internal failure
"""
import argparse
import json
import math
import os
import re
import signal
import stat
import sys
import tempfile
import warnings



def _package_folder():
    """The folder that holds the package emass whose readers the scripts use:
    python/ of the source tree the script is in, else the one of the
    installation the script is in (emass_location.py, written by the
    install, names it relative to the script's folder)."""
    here = os.path.dirname(os.path.abspath(__file__))
    source = os.path.join(here, os.pardir, "python")
    if os.path.isfile(os.path.join(source, "emass", "_tables.py")):
        return os.path.normpath(source)
    try:
        sys.path.insert(0, here)
        from emass_location import PYTHON
    except ImportError:
        return None
    return os.path.normpath(os.path.join(here, PYTHON))


_folder = _package_folder()
if _folder is not None and _folder not in sys.path:
    sys.path.insert(0, _folder)
try:
    from emass import _files, _layout  # noqa: E402
    from emass._errors import ReadError  # noqa: E402
except ImportError as _missing:
    # A script without its package (a copy taken out of its tree or
    # installation): one line, never a traceback.
    sys.stderr.write(f"{os.path.basename(sys.argv[0] or 'emass')}: the package emass of its readers is not found "
                     f"beside the script ({_missing}); run the script from its source tree or installation\n")
    raise SystemExit(70) from None

EX_INPUT = 2
EX_OUTPUT = 4
EX_USAGE = 64
EX_SOFTWARE = 70

# Mass excesses (MeV) of the 2020 evaluation, the ones `emass derive` forms
# S2n, S2p and Q-alpha with (src/analysis/derived_quantities.hpp, through
# the package's _layout).
M_NEUTRON = _layout.M_NEUTRON
M_HYDROGEN = _layout.M_HYDROGEN
M_HELIUM4 = _layout.M_HELIUM4
# The magic numbers the pictures mark.
MAGIC = (8, 20, 28, 50, 82, 126)

MAX_INPUT_BYTES = _files.MAX_INPUT_BYTES  # the limit of the emass readers of details and covariance files


class FormatError(Exception):
    """An input that cannot be read or is damaged: status 2."""


class OutputError(Exception):
    """An output that cannot be written or that the policy refuses: status 4."""


class UsageError(Exception):
    """Options that cannot be used together, found after parsing: status 64."""


def shown(text, limit=None):
    """`text` with its control characters written as \\xNN (a file name or a
    line in a message never reaches the terminal raw), cut to `limit`."""
    text = str(text)
    if limit is not None:
        text = text[:limit]
    return re.sub(r"[\x00-\x1f\x7f]", lambda m: f"\\x{ord(m.group()):02x}", text)


def read_bytes(path, what, limit=MAX_INPUT_BYTES):
    """The bytes of the input `path`, at most `limit`: a regular file or an
    anonymous pipe (`<(...)`); a folder, a device, a socket or a named FIFO
    (which may never have a writer) is refused, so a read always ends
    (emass._files)."""
    try:
        return _files.read_bytes(path, what, limit)
    except ReadError as e:
        raise FormatError(str(e)) from None


def read_text(path, what, limit=MAX_INPUT_BYTES):
    """The text of the input `path` (UTF-8, no NUL byte), read by read_bytes."""
    try:
        return _files.read_text(path, what, limit)
    except ReadError as e:
        raise FormatError(str(e)) from None


def emass_executable():
    """The emass executable the scripts run, as tools/emass_executable.sh
    finds it for the shell scripts: $EMASS (or $EMASS_EXECUTABLE) when set;
    else build/emass of the source tree the script is in; else bin/emass of
    the installation it is in (PREFIX/share/emass/tools); else emass on the
    PATH."""
    for variable in ("EMASS", "EMASS_EXECUTABLE"):
        if os.environ.get(variable):
            return os.environ[variable]
    here = os.path.dirname(os.path.abspath(__file__))
    for candidate in (os.path.join(here, os.pardir, "build", "emass"),
                      os.path.join(here, os.pardir, os.pardir, os.pardir, "bin", "emass")):
        if os.access(candidate, os.X_OK) and os.path.isfile(candidate):
            return os.path.normpath(candidate)
    import shutil
    return shutil.which("emass") or os.path.normpath(os.path.join(here, os.pardir, "build", "emass"))


def emass_output(arguments, what):
    """The standard output of `emass ARGUMENTS...` (text): a command that
    cannot be run or fails with 2 (an input it cannot read) is an input
    error naming its own message, any other failure an internal one."""
    import subprocess
    program = emass_executable()
    try:
        done = subprocess.run([program, *arguments], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    except OSError as e:
        raise FormatError(f"{what}: {program} cannot be run ({e.strerror}); set EMASS to the emass executable")
    message = done.stderr.decode("utf-8", "backslashreplace").strip()
    if done.returncode == EX_INPUT:
        raise FormatError(message or f"{what}: emass {arguments[0]} could not read it")
    if done.returncode != 0:
        raise RuntimeError(f"emass {arguments[0]} ended with status {done.returncode}: {message}")
    return done.stdout.decode("utf-8", "backslashreplace")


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
        """Makes the folder `path` (and its missing parents). The path is
        taken component by component as the system resolves it, never
        shortened on paper: in `nosuch/../x` the folder nosuch is made, so
        that the outputs under it are compared with the inputs as the files
        they are."""
        parts = [q for q in path.split("/") if q not in ("", ".")]
        p = "/" if path.startswith("/") else ""
        for q in parts:
            p = os.path.join(p, q) if p else q
            if os.path.isdir(p):
                continue
            if os.path.lexists(p) and not os.path.islink(p):
                raise OutputError(f"{p}: is not a folder ({role})")
            try:
                os.mkdir(p)
            except FileExistsError:
                if not os.path.isdir(p):
                    raise OutputError(f"{p}: is not a folder ({role})")
                continue
            except OSError as e:
                raise OutputError(f"{p}: the folder cannot be created ({role}): {e.strerror}")
            self._made.append(p)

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
        # Written in the folder the name resolves to (through links and ".."
        # as the system resolves them), so that the rename stays in it.
        target = os.path.realpath(path)
        folder = os.path.dirname(target)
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


NUMBER = re.compile(r"[+-]?(\d+(\.\d*)?|\.\d+)([eEdD][+-]?\d+)?")
WHOLE = re.compile(r"[+-]?\d+")


def number(low=None, high=None, above=None):
    """An argparse type: a finite decimal number (the form of the emass
    commands: no nan, inf, hexadecimal or "1_0") in [low, high], or above
    `above`."""
    def convert(text):
        if not NUMBER.fullmatch(text.strip()):
            raise argparse.ArgumentTypeError(f"{shown(text, 40)!r} is not a decimal number")
        value = float(text.strip().replace("d", "e").replace("D", "e"))
        if not math.isfinite(value):
            raise argparse.ArgumentTypeError(f"{shown(text, 40)!r} is beyond the range of a number")
        _bounded(text, value, low, high, above)
        return value
    return convert


def whole(low=None, high=None):
    """An argparse type: a whole decimal number in [low, high]."""
    def convert(text):
        if not WHOLE.fullmatch(text.strip()):
            raise argparse.ArgumentTypeError(f"{shown(text, 40)!r} is not a whole number")
        value = int(text.strip())
        _bounded(text, value, low, high, None)
        return value
    return convert


def _bounded(text, value, low, high, above):
    if above is not None and not value > above:
        raise argparse.ArgumentTypeError(f"{shown(text, 40)} is not above {above:g}")
    if low is not None and value < low or high is not None and value > high:
        span = (f"from {low:g} to {high:g}" if low is not None and high is not None
                else f"of at least {low:g}" if low is not None else f"of at most {high:g}")
        raise argparse.ArgumentTypeError(f"{shown(text, 40)} is not {span}")


class ArgumentParser(argparse.ArgumentParser):
    """argparse with the command line of the emass commands
    (docs/exit-status.md): a usage error is "TOOL: MESSAGE", the synopsis and
    "(TOOL --help tells more)" on standard error with status 64; an option
    given twice is refused, also under another spelling; no abbreviations."""

    def __init__(self, *args, **kwargs):
        kwargs.setdefault("allow_abbrev", False)
        super().__init__(*args, **kwargs)

    def error(self, message):
        sys.stderr.write(f"{self.prog}: {shown(message)}\n")
        self.print_usage(sys.stderr)
        sys.stderr.write(f"({self.prog} --help tells more)\n")
        raise SystemExit(EX_USAGE)

    def parse_known_args(self, args=None, namespace=None):
        args = sys.argv[1:] if args is None else list(args)
        seen = {}
        for k, token in enumerate(args):
            if token == "--":
                break
            if not token.startswith("-") or token == "-":
                continue
            name, has_value, value = token.partition("=")
            action = self._option_string_actions.get(name)
            if action is None:
                continue
            if action.nargs != 0 and (value if has_value else (args[k + 1] if k + 1 < len(args) else None)) == "":
                self.error(f"{name} takes a value, not an empty one")
            if isinstance(action, (argparse._AppendAction, argparse._CountAction)):
                continue
            if action.dest in seen:
                self.error(f"{token.split('=', 1)[0]} is given twice (also as {seen[action.dest]})"
                           if seen[action.dest] != token.split("=", 1)[0]
                           else f"{seen[action.dest]} is given twice")
            seen[action.dest] = token.split("=", 1)[0]
        return super().parse_known_args(args, namespace)


def print_then_commit(outputs, lines):
    """Writes `lines` to standard output and makes sure they are out before
    the staged outputs take their names: a command whose standard output
    cannot be written (> /dev/full) changes none of its files."""
    for line in lines:
        print(line)
    sys.stdout.flush()
    outputs.commit()


def _silence_stdout():
    """Standard output onto /dev/null, so that what is still buffered for it
    is not reported again when the interpreter ends."""
    try:
        null = os.open(os.devnull, os.O_WRONLY)
        os.dup2(null, sys.stdout.fileno())
        os.close(null)
    except (OSError, ValueError):
        pass


class Stopped(BaseException):
    """A SIGTERM or SIGHUP: raised where the tool is, so that what it staged
    is removed on the way out; the tool then ends by the same signal."""

    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum


def _stop(signum, frame):
    raise Stopped(signum)


def run(tool, main, argv):
    """Runs main(argv) and turns the way it ends into the status and one line
    on standard error: an input error 2, an output error (standard output
    included) 4, a usage error 64, anything else an internal failure 70
    (never a traceback)."""
    for stream in (sys.stdout, sys.stderr):
        try:
            stream.reconfigure(errors="backslashreplace")
        except (AttributeError, ValueError):
            pass

    def say(message):
        try:
            print(f"{tool}: {shown(message)}", file=sys.stderr)
        except OSError:
            pass

    # A warning of a reader (a field of asterisks, an incomplete last row) is
    # one line naming the tool, never the line of code that gave it.
    warnings.showwarning = lambda message, *rest, **kw: say(f"warning: {message}")
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, _stop)
    try:
        try:
            status = main(argv)
        except SystemExit as e:  # argparse: --help (0) or a usage error (64)
            status = e.code if isinstance(e.code, int) else (0 if e.code is None else EX_USAGE)
        sys.stdout.flush()
        return status
    except (FormatError, ReadError) as e:  # ReadError: the package's readers
        say(e)
        return EX_INPUT
    except OutputError as e:
        say(f"write error: {e}")
        return EX_OUTPUT
    except UsageError as e:
        say(e)
        return EX_USAGE
    except BrokenPipeError:
        _silence_stdout()
        return 141
    except KeyboardInterrupt:
        return 130
    except Stopped as e:
        signal.signal(e.signum, signal.SIG_DFL)
        os.kill(os.getpid(), e.signum)
        return 128 + e.signum
    except OSError as e:
        # Standard output that cannot be written (a full disk, /dev/full).
        _silence_stdout()
        say(f"write error: {e.filename or 'standard output'}: {e.strerror}")
        return EX_OUTPUT
    except Exception as e:  # noqa: BLE001 - the one place that ends every failure
        say(f"internal error: {type(e).__name__}: {e}")
        return EX_SOFTWARE
