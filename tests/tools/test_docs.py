#!/usr/bin/python3
"""The documentation runs as written: every command block of README.md and of docs/tutorials/ (```sh), page by
page and in order, in a fresh folder with data/, examples/, results/, tables/ and tools/, the build's emass on the
PATH and its Python module on PYTHONPATH; a block followed by an ```output block prints exactly that; blocks marked ```sh long-run (they take long) or
```sh not-run (they change the machine: set-up, install) are left out.
Every reference page holds the --help text of its command after <!-- help: COMMAND -->, as the command prints it.

EMASS_DOCS_UPDATE=1 writes the outputs and help texts into the pages instead of comparing them."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
EMASS = os.path.abspath(os.environ.get("EMASS_EXECUTABLE", os.path.join(TOP, "build", "emass")))
UPDATE = os.environ.get("EMASS_DOCS_UPDATE") == "1"
FENCE = re.compile(r"^```([^\n`]*)\n(.*?)^```[ \t]*$", re.S | re.M)
HELP = re.compile(r"^<!-- help: (.+?) -->\n```text\n(.*?)^```[ \t]*$", re.S | re.M)


def pages(*patterns):
    found = []
    for folder, prefix in patterns:
        path = os.path.join(TOP, folder)
        if os.path.isfile(path):
            found.append(path)
        elif os.path.isdir(path):
            found += sorted(os.path.join(path, f) for f in os.listdir(path) if f.endswith(prefix))
    return found


def command_blocks(text):
    """(info, code, output-or-None, span of the output block) of each ```sh block, in order."""
    blocks = list(FENCE.finditer(text))
    result = []
    for i, b in enumerate(blocks):
        info = b.group(1).split()
        if not info or info[0] != "sh":
            continue
        following = blocks[i + 1] if i + 1 < len(blocks) else None
        output = None
        if following and following.group(1).strip() == "output" and not text[b.end():following.start()].strip():
            output = following
        result.append((info[1:], b.group(2), output))
    return result


def environment(folder):
    bin_dir = os.path.join(folder, ".bin")
    os.makedirs(bin_dir, exist_ok=True)
    os.symlink(EMASS, os.path.join(bin_dir, "emass"))
    for name in ("data", "examples", "results", "tables", "tools"):
        os.symlink(os.path.join(TOP, name), os.path.join(folder, name))
    # The Python module of the same build (as the tutorial says to set it).
    env = dict(os.environ, PATH=f"{bin_dir}:/usr/bin:/bin", MPLBACKEND="Agg", EMASS=EMASS,
               PYTHONPATH=os.path.join(os.path.dirname(EMASS), "python"))
    env.pop("EMASS_EXECUTABLE", None)
    return env


def run_block(code, folder, env):
    """The block in bash -e with pipefail, from the page's folder; its standard output and the failure."""
    script = "set -eo pipefail\ncd " + folder + "\n" + code
    done = subprocess.run(["bash", "-c", script], capture_output=True, text=True, env=env)
    return done.stdout, done.returncode, done.stderr


@unittest.skipUnless(os.access(EMASS, os.X_OK), f"no executable {EMASS}")
class Documentation(unittest.TestCase):
    def test_every_command_block_runs_and_prints_what_the_page_says(self):
        for page in pages(("README.md", ""), ("docs/tutorials", ".md"), ("docs/tools/emass_tables.md", "")):
            with self.subTest(os.path.relpath(page, TOP)), tempfile.TemporaryDirectory() as tmp:
                env = environment(tmp)
                with open(page) as f:
                    text = f.read()
                updated = text
                for info, code, output in command_blocks(text):
                    if "long-run" in info or "not-run" in info:
                        continue
                    stdout, status, stderr = run_block(code, tmp, env)
                    self.assertEqual(status, 0, f"{os.path.relpath(page, TOP)}: the block\n{code}failed: {stderr}")
                    if output is None:
                        continue
                    if UPDATE:
                        updated = updated.replace(output.group(0), "```output\n" + stdout + "```", 1)
                    else:
                        self.assertEqual(stdout, output.group(2), f"{os.path.relpath(page, TOP)}: the block\n{code}")
                if UPDATE and updated != text:
                    with open(page, "w") as f:
                        f.write(updated)

    def test_every_reference_page_holds_the_help_its_command_prints(self):
        reference = pages(("docs/commands", ".md"), ("docs/tools", ".md"))
        self.assertTrue(reference)
        with tempfile.TemporaryDirectory() as tmp:
            env = environment(tmp)
            for page in reference:
                with open(page) as f:
                    text = f.read()
                helps = list(HELP.finditer(text))
                if os.path.basename(page) != "emass_tables.md":
                    self.assertTrue(helps, f"{page}: no <!-- help: COMMAND --> block")
                updated = text
                for h in helps:
                    with self.subTest(h.group(1)):
                        done = subprocess.run(["bash", "-c", f"cd {tmp} && {h.group(1)} 2>&1"], capture_output=True,
                                              text=True, env=env)
                        self.assertIn(done.returncode, (0, 2, 64), done.stdout)
                        if UPDATE:
                            updated = updated.replace(h.group(0), f"<!-- help: {h.group(1)} -->\n```text\n"
                                                      f"{done.stdout}```", 1)
                        else:
                            self.assertEqual(done.stdout, h.group(2), f"{page}: {h.group(1)}")
                if UPDATE and updated != text:
                    with open(page, "w") as f:
                        f.write(updated)


def slug(heading):
    """The anchor a Markdown renderer gives a heading: lower case, punctuation dropped, blanks as dashes."""
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


class Links(unittest.TestCase):
    def test_every_relative_link_names_a_file_and_heading_that_exist(self):
        files = [os.path.join(TOP, f) for f in ("README.md", "CHANGELOG.md", "results/README.md", "data/README.md")]
        for folder, _, names in os.walk(os.path.join(TOP, "docs")):
            files += [os.path.join(folder, n) for n in names if n.endswith(".md")]
        headings = {}
        for f in files:
            with open(f) as h:
                text = FENCE.sub("", h.read())
            headings[os.path.normpath(f)] = {slug(m) for m in re.findall(r"^#+ (.*)$", text, flags=re.M)}
        for f in files:
            with open(f) as h:
                text = FENCE.sub("", h.read())
            for link in re.findall(r"\]\(([^)\s]+)\)", text):
                if re.match(r"[a-z]+:", link):
                    continue
                path, _, anchor = link.partition("#")
                target = os.path.normpath(os.path.join(os.path.dirname(f), path)) if path else os.path.normpath(f)
                with self.subTest(page=os.path.relpath(f, TOP), link=link):
                    self.assertTrue(os.path.exists(target), target)
                    if anchor and target.endswith(".md"):
                        self.assertIn(anchor, headings.get(target, set()))


if __name__ == "__main__":
    unittest.main()
