#!/usr/bin/env python3
"""Checks the core's layering: each source file belongs to one layer, and a
file may include headers of its own layer or of the layers below it, never
above. Folders inside one layer must not include each other in a circle,
no file-level include cycle may exist anywhere, and no two units (a header
and its source) may include each other, directly or round a circle. Tests
and their fixtures are exempt: a test may build its fixture from any layer.

Run by the build (a failed check fails the build) and by ctest.
Usage: check_layers.py CORE_DIR [STAMP_FILE]
       check_layers.py --sources CORE_DIR LAYER   (the layer's non-test .cpp files, for CMake)
       check_layers.py --layers                   (the layer names, lowest first)
"""
import os
import re
import sys

# Lowest first. Each top-level folder of the core sits in exactly one layer.
LAYERS = [
    ("base", ["base"]),
    # The operating system's pieces, and the sockets and HTTP framing under platform/net.
    ("platform", ["platform"]),
    # The database, and where the program keeps its files and settings file.
    ("db", ["db", "app"]),
    ("rules", ["auth", "settings", "catalog", "sales", "cash", "branches"]),
    ("documents_sync", ["documents", "sync"]),
    # The commands, and the register-to-register client they probe main registers with.
    ("commands", ["commands"]),
    # What runs the process: the LAN server (network/), the page's web host and start-up (hosts/).
    ("hosts", ["network", "hosts"]),
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(path):
    folder = path.split("/", 1)[0]
    for index, (_, folders) in enumerate(LAYERS):
        if folder in folders:
            return index
    return None


def is_test_file(path):
    name = os.path.basename(path)
    return (name.endswith("_test.cpp") or name.endswith("test_support.h") or
            name.endswith("_fixture.h") or name.endswith("_test_support.h"))


def collect(core):
    files = {}
    for root, _, names in os.walk(core):
        for n in names:
            if n.endswith((".h", ".cpp")):
                full = os.path.join(root, n)
                rel = os.path.relpath(full, core).replace(os.sep, "/")
                with open(full, encoding="utf-8", errors="replace") as f:
                    files[rel] = INCLUDE.findall(f.read())
    return files


def unit_of(path):
    """The unit a file belongs to: its path without the extension."""
    return path.rsplit(".", 1)[0]


def find_cycle(graph):
    """A cycle in a {node: set(nodes)} graph as a list, or None."""
    state = {}
    stack = []

    def visit(n):
        state[n] = 1
        stack.append(n)
        for m in sorted(graph.get(n, ())):
            if state.get(m) == 1:
                return stack[stack.index(m):] + [m]
            if m not in state:
                found = visit(m)
                if found:
                    return found
        stack.pop()
        state[n] = 2
        return None

    for n in sorted(graph):
        if n not in state:
            found = visit(n)
            if found:
                return found
    return None


def check(core):
    files = collect(core)
    problems = []
    file_graph = {}
    unit_graph = {}  # a unit is a header and its source: sync/provisioning
    folder_graph = {}
    for path, includes in sorted(files.items()):
        if is_test_file(path):
            continue
        mine = layer_of(path)
        if mine is None:
            problems.append(f"{path}: belongs to no layer")
            continue
        for inc in includes:
            if inc not in files:
                continue  # a system or generated header
            theirs = layer_of(inc)
            if theirs is not None and theirs > mine:
                problems.append(f"{path} ({LAYERS[mine][0]}) includes {inc} ({LAYERS[theirs][0]})")
            if inc != path:
                file_graph.setdefault(path, set()).add(inc)
            unit, their_unit = unit_of(path), unit_of(inc)
            if unit != their_unit:
                unit_graph.setdefault(unit, set()).add(their_unit)
            a = path.split("/")[0]
            b = inc.split("/")[0]
            if a != b:
                folder_graph.setdefault(a, set()).add(b)
    cycle = find_cycle(file_graph)
    if cycle:
        problems.append("include cycle: " + " -> ".join(cycle))
    cycle = find_cycle(unit_graph)
    if cycle:
        problems.append("units that include each other: " + " -> ".join(cycle))
    cycle = find_cycle(folder_graph)
    if cycle:
        problems.append("folder cycle: " + " -> ".join(cycle))
    return problems


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "--layers":
        print(";".join(name for name, _ in LAYERS), end="")
        return 0
    if len(sys.argv) == 4 and sys.argv[1] == "--sources":
        core, wanted = sys.argv[2], sys.argv[3]
        index = [name for name, _ in LAYERS].index(wanted)
        paths = sorted(p for p in collect(core) if p.endswith(".cpp") and not is_test_file(p)
                       and layer_of(p) == index)
        print(";".join(paths), end="")
        return 0
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    problems = check(sys.argv[1])
    if problems:
        print("Layering check failed:", file=sys.stderr)
        for p in problems:
            print("  " + p, file=sys.stderr)
        return 1
    if len(sys.argv) > 2:
        with open(sys.argv[2], "w") as f:
            f.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
