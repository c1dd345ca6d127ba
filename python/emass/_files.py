"""Inputs read with a bound: regular files and anonymous pipes only (a
folder, a device, a socket or a named FIFO, which may never have a writer,
is refused, so a read always ends), at most a limit of bytes, as text that
is UTF-8 without NUL bytes. The readers of the package and the scripts of
tools/ read every input through these."""
import os
import stat

from ._errors import ReadError

MAX_INPUT_BYTES = 256 << 20  # the limit of the emass readers of details and covariance files


def _pipe_device():
    """The device of anonymous pipes (a `<(...)` or a pipe on standard input)."""
    r, w = os.pipe()
    try:
        return os.fstat(r).st_dev
    finally:
        os.close(r)
        os.close(w)


def kind(mode):
    """What a file of `mode` that is not a regular file is, for a message."""
    if stat.S_ISDIR(mode):
        return "a folder"
    if stat.S_ISFIFO(mode):
        return "a FIFO"
    if stat.S_ISCHR(mode) or stat.S_ISBLK(mode):
        return "a device"
    if stat.S_ISSOCK(mode):
        return "a socket"
    return "a special file"


def read_bytes(path, what, limit=MAX_INPUT_BYTES):
    """The bytes of the input `path`, at most `limit`: a regular file or an
    anonymous pipe (`<(...)`); anything else raises ReadError."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY | os.O_CLOEXEC)
    except OSError as e:
        raise ReadError(f"{path}: cannot be read ({e.strerror})") from None
    try:
        st = os.fstat(fd)
        if not stat.S_ISREG(st.st_mode):
            if not (stat.S_ISFIFO(st.st_mode) and st.st_dev == _pipe_device()):
                raise ReadError(f"{path}: is {kind(st.st_mode)}, not {what}")
            os.set_blocking(fd, True)
        chunks, size = [], 0
        while size <= limit:
            chunk = os.read(fd, min(1 << 20, limit + 1 - size))
            if not chunk:
                break
            chunks.append(chunk)
            size += len(chunk)
    except IsADirectoryError:
        raise ReadError(f"{path}: is a folder, not {what}") from None
    except OSError as e:
        raise ReadError(f"{path}: cannot be read ({e.strerror})") from None
    finally:
        os.close(fd)
    if size > limit:
        raise ReadError(f"{path}: is larger than {limit >> 20} MiB, the limit of {what}")
    return b"".join(chunks)


def read_text(path, what, limit=MAX_INPUT_BYTES):
    """The text of the input `path` (UTF-8, no NUL byte), read by read_bytes."""
    data = read_bytes(path, what, limit)
    nul = data.find(b"\0")
    if nul >= 0:
        line = data.count(b"\n", 0, nul) + 1
        raise ReadError(f"{path}:{line}: a NUL byte: not {what} (binary content)")
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError as e:
        line = data.count(b"\n", 0, e.start) + 1
        raise ReadError(f"{path}:{line}: bytes that are not UTF-8 text ({data[e.start:e.start + 1]!r}): "
                        f"not {what}") from None
