#!/usr/bin/env bash
# Checks that every include of a project header in src/ points down the
# layers: a file of src/<layer>/ may include "<layer>/..." and the headers of
# the layers below it, nothing else. The layers and what each may use come
# from the emass_add_layer(NAME ... [FOLDER ...] DEPS ...) lines of
# src/CMakeLists.txt, the same list the build links by; a layer with a
# FOLDER inside another layer's folder (runtime/mpi) owns the files and
# headers there. Prints every offending include as
# file:line and the arrow it draws, and exits 1 when there is one.
#
#   tools/check_layers.sh [source-folder]     (default: the src/ of this checkout)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
src=${1:-$top/src}
exec python3 - "$src" <<'PYTHON'
import os
import re
import sys

src = sys.argv[1]
cmake = os.path.join(src, "CMakeLists.txt")
text = re.sub(r"#[^\n]*", "", open(cmake, encoding="utf-8").read())

order = []    # the layers, bottom up
deps = {}     # layer -> the layers it names in DEPS
folders = {}  # layer -> its folder under src/
for call in re.finditer(r"^\s*emass_add_layer\s*\(([^)]*)\)", text, re.M):
    words = call.group(1).split()
    if "NAME" not in words or words.index("NAME") + 1 >= len(words):
        continue
    name = words[words.index("NAME") + 1]
    named = []
    if "DEPS" in words:
        for word in words[words.index("DEPS") + 1:]:
            if word in ("NAME", "FOLDER", "EXTRA"):
                break
            named.append(word)
    folder = name
    if "FOLDER" in words and words.index("FOLDER") + 1 < len(words):
        folder = words[words.index("FOLDER") + 1]
    order.append(name)
    deps[name] = named
    folders[name] = folder
if not order:
    sys.exit(f"{cmake}: no emass_add_layer(NAME ...) found")

problems = []
for layer, named in deps.items():
    for d in named:
        if d not in deps or order.index(d) >= order.index(layer):
            problems.append(f"{cmake}: layer {layer} names {d} in DEPS, which is not a layer below it")

# What each layer may include: itself and everything its DEPS reach.
allowed = {}
for layer in order:
    reach = {layer}
    for d in deps[layer]:
        reach |= allowed.get(d, {d})
    allowed[layer] = reach

def layerOf(path):
    """The layer whose folder holds `path` (relative to src/), the innermost one."""
    best = None
    for layer, folder in folders.items():
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(folders[best]):
                best = layer
    return best

include = re.compile(r'^\s*#\s*include\s*"([^"/]+/[^"]*)"')
for top in sorted(os.listdir(src)):
    path = os.path.join(src, top)
    if not os.path.isdir(path):
        continue
    if top not in folders.values():
        problems.append(f"{path}: folder is not a layer of {cmake}")
        continue
    for root, _, files in os.walk(path):
        for name in sorted(files):
            if not name.endswith((".hpp", ".cpp", ".h")):
                continue
            file = os.path.join(root, name)
            folder = layerOf(os.path.relpath(file, src))
            may = allowed[folder]
            if name == "main.cpp":
                # A program's entry is no part of its layer's library: it
                # may use the layers inside that layer's folder too (cli/mpi).
                inner = [l for l, f in folders.items() if f.startswith(folders[folder] + "/")]
                may = may.union(*(allowed[l] for l in inner))
            with open(file, encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    m = include.match(line)
                    if not m:
                        continue
                    target = layerOf(m.group(1)) or m.group(1).split("/")[0]
                    if target in may:
                        continue
                    if target not in deps:
                        why = "not a layer"
                    elif order.index(target) > order.index(folder):
                        why = "points up"
                    else:
                        why = "points sideways: not among the layers " + folder + " depends on"
                    problems.append(f"{os.path.relpath(file, os.path.dirname(src))}:{number}: "
                                    f"{folder} -> {target} ({why}): {line.strip()}")

for p in problems:
    print(p, file=sys.stderr)
if problems:
    print(f"check_layers: {len(problems)} include(s) against the layers "
          f"({' -> '.join(reversed(order))})", file=sys.stderr)
    sys.exit(1)
print(f"check_layers: every include points down ({' -> '.join(reversed(order))})")
PYTHON
