#!/usr/bin/env python3
"""Checks that the folders of src/ include each other without a cycle.

Every `#include "folder/file.h"` of a source in src/FOLDER/ is an edge from
FOLDER to folder (src/main.cpp counts as the folder "main"). The folders must
form a directed graph without a cycle, so that each room can be read, built
and tested on top of the rooms below it. With --code-map FILE it also checks
that the code map names every source file of src/ (on a line that speaks of
its folder, by name or as "stem.*") and that every include goes down the
folder order the code map draws (a line "main.cpp -> app -> ... -> platform").

Usage: include_graph.py SRC_DIR [--code-map FILE]
Prints the edges (with the number of includes) and any cycle found; exits 1
when there is one (or a file is missing from the code map).
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[^"]+"', re.M)


def folder_edges(src):
    edges = {}
    files = []
    for root, _, names in os.walk(src):
        for name in names:
            if not name.endswith((".cpp", ".h")):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, src)
            files.append(rel)
            here = rel.split(os.sep)[0] if os.sep in rel else "main"
            with open(path, encoding="utf-8", errors="replace") as f:
                for target in INCLUDE.findall(f.read()):
                    if target != here:
                        edges.setdefault(here, {}).setdefault(target, []).append(rel)
    return edges, sorted(files)


def named_in_map(rel, code_map):
    """True when a line of the code map that speaks of the file's folder
    names the file itself or its stem with ".*"."""
    if os.sep not in rel:
        return "src/" + rel in code_map
    folder, name = rel.split(os.sep, 1)
    stem = os.path.splitext(name)[0]
    for line in code_map.splitlines():
        if "src/" + folder + "/" not in line:
            continue
        if re.search(r"(?<![\w.])" + re.escape(name) + r"(?![\w])", line) or stem + ".*" in line:
            return True
    return False


def find_cycle(edges):
    """A list of folders that form a cycle, or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for nxt in sorted(edges.get(node, {})):
            if state.get(nxt) == "open":
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = "done"
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    src = argv[1]
    edges, files = folder_edges(src)
    for here in sorted(edges):
        for there in sorted(edges[here]):
            print(f"{here} -> {there} ({len(edges[here][there])})")
    status = 0
    cycle = find_cycle(edges)
    if cycle:
        print("FAIL: the folders of src/ form a cycle: " + " -> ".join(cycle))
        for a, b in zip(cycle, cycle[1:]):
            print(f"  {a} -> {b}: " + ", ".join(sorted(set(edges[a][b]))))
        status = 1
    if "--code-map" in argv:
        with open(argv[argv.index("--code-map") + 1], encoding="utf-8") as f:
            code_map = f.read()
        order = re.search(r"^\s*main\.cpp((?:\s*->\s*[a-z_]+)+)\s*$", code_map, re.M)
        if not order:
            print("FAIL: the code map draws no folder order (main.cpp -> app -> ... -> platform)")
            status = 1
        else:
            ranks = {"main": 0}
            for i, name in enumerate(re.findall(r"[a-z_]+", order.group(1)), 1):
                ranks[name] = i
            for here in sorted(edges):
                for there in sorted(edges[here]):
                    if here not in ranks or there not in ranks:
                        print(f"FAIL: the folder order of the code map leaves out {here if here not in ranks else there}")
                        status = 1
                    elif ranks[there] <= ranks[here]:
                        print(f"FAIL: {here} includes {there}, which the code map draws above it: "
                              + ", ".join(sorted(set(edges[here][there]))))
                        status = 1
        missing = [f for f in files if not named_in_map(f, code_map)]
        for f in missing:
            print(f"FAIL: the code map does not name src/{f}")
        if missing:
            status = 1
    if status == 0:
        print("ok: no folder cycle" + (", every include goes down the order of the code map, which names every file" if "--code-map" in argv else ""))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
