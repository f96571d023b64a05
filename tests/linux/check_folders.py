#!/usr/bin/env python3
"""Checks how the Linux platform's folders depend on each other: an include of another
folder's header may only run downward, so the folders' includes form no circle, and the
top folder (the entry point) is included by none of them. Each unit test lies in the folder
of tests/linux that mirrors the folder of the file it tests.

Usage: check_folders.py SOURCE_DIR   (the project's top folder)
"""

import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^#include "([^"]+)"', re.MULTILINE)
TOP = "."


def folder_of(path, platform):
    relative = path.relative_to(platform)
    return relative.parts[0] if len(relative.parts) > 1 else TOP


def folder_includes(platform):
    """Which folders each folder's files include, from the includes of every file."""
    edges = {}
    for path in sorted(platform.rglob("*")):
        if path.suffix not in (".cc", ".h"):
            continue
        source = folder_of(path, platform)
        edges.setdefault(source, set())
        for included in INCLUDE.findall(path.read_text()):
            target = platform / included
            if target.is_file() and folder_of(target, platform) != source:
                edges[source].add(folder_of(target, platform))
    return edges


def circle(edges):
    """A circle of folders that include each other, or None."""
    state = {}

    def visit(folder, path):
        state[folder] = "open"
        for target in sorted(edges.get(folder, ())):
            if state.get(target) == "open":
                return path[path.index(target):] + [target]
            if target not in state:
                found = visit(target, path + [target])
                if found:
                    return found
        state[folder] = "done"
        return None

    for folder in sorted(edges):
        if folder not in state:
            found = visit(folder, [folder])
            if found:
                return found
    return None


def misplaced_tests(project):
    platform = project / "src" / "linux"
    tests = project / "tests" / "linux"
    problems = []
    for test in sorted(tests.rglob("*_test.cc")):
        folder = test.parent.relative_to(tests)
        # A test is named after the file it tests: X_test.cc, or X_more_test.cc.
        sources = [source.stem for source in (platform / folder).glob("*.cc")]
        if not any(test.name.startswith(source + "_") for source in sources):
            problems.append(f"{test.relative_to(project)} tests no file of src/linux/{folder}/")
    return problems


def main(project):
    project = Path(project)
    edges = folder_includes(project / "src" / "linux")
    problems = misplaced_tests(project)
    found = circle(edges)
    if found:
        problems.append("the folders include each other in a circle: " + " -> ".join(found))
    for folder, targets in sorted(edges.items()):
        if folder != TOP and TOP in targets:
            problems.append(f"src/linux/{folder}/ includes the entry point's folder")
    for folder, targets in sorted(edges.items()):
        print(f"{folder}/ includes {', '.join(f'{t}/' for t in sorted(targets)) or 'no other folder'}")
    for problem in problems:
        print("error:", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
