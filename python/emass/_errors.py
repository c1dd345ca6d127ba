"""The exception of a file that cannot be read or is damaged, raised by the
readers of the package (those in Python and those of the program, through
emass._emass) with the file and the line in its message."""


class ReadError(ValueError):
    """A file that cannot be read, or is not of the form it was read as."""
