"""`python3 -m emass.<tool>`: the Python scripts of tools/ run from the
package, with their command line, outputs and exit statuses (usage 64,
unreadable input 2, docs/exit-status.md) unchanged. The script is the one of
the installation the package belongs to (PREFIX/share/emass/tools), or of
the source tree of a build's or the source's package."""
import os
import runpy
import sys


def tools_folder():
    """The folder of the scripts that belong with this package, or None."""
    here = os.path.dirname(os.path.abspath(__file__))
    candidates = [os.path.join(here, os.pardir, os.pardir, os.pardir, os.pardir, "share", "emass", "tools"),
                  os.path.join(here, os.pardir, os.pardir, "tools")]
    try:
        from ._source_tree import TOOLS
        candidates.insert(1, TOOLS)
    except ImportError:
        pass
    for folder in candidates:
        if os.path.isfile(os.path.join(folder, "emass_files.py")):
            return os.path.normpath(folder)
    return None


def main(script):
    """Runs tools/`script` as its own command would, named `python3 -m emass.<tool>` in its messages."""
    folder = tools_folder()
    if folder is None:
        sys.stderr.write(f"emass: the script {script} is not installed with this emass "
                         f"({os.path.dirname(os.path.abspath(__file__))})\n")
        sys.exit(70)
    path = os.path.join(folder, script)
    sys.path.insert(0, folder)
    sys.argv[0] = path
    runpy.run_path(path, run_name="__main__")
