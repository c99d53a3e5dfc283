#!/usr/bin/env python3
"""Fails, naming file and line, when a source under src/ includes a header of a folder that
src/CMakeLists.txt lists after the file's own folder (a lower library may not include a higher
one). A file belongs to the longest listed folder that prefixes its path; quoted include paths
are taken relative to the including file's folder when such a file exists, else relative to
src/. Usage: check-includes.py [ROOT] (default: the checkout holding this script)."""

import pathlib
import re
import sys

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".c", ".mm"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def folder_order(cmake_file):
    """The folders of the first foreach(dir ...) list, bottom first."""
    text = cmake_file.read_text()
    match = re.search(r"foreach\s*\(\s*dir\b([^)]*)\)", text)
    if match is None:
        raise SystemExit(f"{cmake_file}: no foreach(dir ...) folder list")
    return match.group(1).split()


def owner(path, order):
    """Index in order of the longest listed folder prefixing path (relative to src), or None."""
    best = None
    for index, folder in enumerate(order):
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(order[best]):
                best = index
    return best


def check(root):
    src = root / "src"
    order = folder_order(src / "CMakeLists.txt")
    problems = []
    for file in sorted(src.rglob("*")):
        if file.suffix not in SOURCE_SUFFIXES or not file.is_file():
            continue
        own = owner(file.relative_to(src).as_posix(), order)
        if own is None:
            continue
        for number, line in enumerate(file.read_text(errors="replace").splitlines(), start=1):
            match = INCLUDE.match(line)
            if match is None:
                continue
            target = file.parent / match.group(1)
            if not target.exists():
                target = src / match.group(1)
            try:
                included = target.resolve().relative_to(src.resolve()).as_posix()
            except ValueError:
                continue
            other = owner(included, order)
            if other is not None and other > own:
                problems.append(f"{file.relative_to(root).as_posix()}:{number}: includes \"{match.group(1)}\" "
                                f"of '{order[other]}', listed after '{order[own]}'")
    return problems


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f"Include direction: {len(problems)} upward include(s)")
        return 1
    print("Include direction: every folder includes only folders listed before it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
