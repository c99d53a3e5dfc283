#!/usr/bin/env python3
"""Checks the shape of src/ against the folder list of src/CMakeLists.txt and fails, naming
file and line, where it does not hold:
- every listed folder lies directly under src/ and defines the target named as the folder
  with the "gl_" prefix (the top folder "app" holds the executable, GramoLux);
- every folder under src/ that holds sources is listed, and no listed folder holds another
  library (a folder of its own with a CMakeLists.txt);
- no source includes a header of a folder listed after its own (a lower library may not
  include a higher one). Quoted include paths are taken relative to the including file's
  folder when such a file exists, else relative to src/.
Usage: check-includes.py [ROOT] (default: the checkout holding this script)."""

import pathlib
import re
import sys

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".c", ".mm"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
TARGET = re.compile(r"^\s*(?:gl_library|add_library|add_executable)\s*\(\s*([A-Za-z0-9_]+)", re.MULTILINE)
APPLICATION = ("app", "GramoLux")


def folder_order(cmake_file):
    """The folders of the first foreach(dir ...) list, bottom first; comments are skipped."""
    text = "\n".join(line.split("#", 1)[0] for line in cmake_file.read_text().splitlines())
    match = re.search(r"foreach\s*\(\s*dir\b([^)]*)\)", text)
    if match is None:
        raise SystemExit(f"{cmake_file}: no foreach(dir ...) folder list")
    return match.group(1).split()


def expected_target(folder):
    return APPLICATION[1] if folder == APPLICATION[0] else "gl_" + folder


def check_folders(root, order):
    """Problems with the list itself: nesting, targets named otherwise, unlisted source folders."""
    src = root / "src"
    listing = root / "src" / "CMakeLists.txt"
    problems = []
    for folder in order:
        if "/" in folder:
            problems.append(f"{listing.relative_to(root)}: '{folder}' is not directly under src/")
            continue
        cmake = src / folder / "CMakeLists.txt"
        if not cmake.is_file():
            problems.append(f"{listing.relative_to(root)}: '{folder}' has no {cmake.relative_to(root)}")
            continue
        targets = TARGET.findall(cmake.read_text())
        if expected_target(folder) not in targets:
            named = ", ".join(targets) or "nothing"
            problems.append(f"{cmake.relative_to(root)}: folder '{folder}' defines {named}, "
                            f"not {expected_target(folder)}")
    listed = set(order)
    for child in sorted(p for p in src.iterdir() if p.is_dir()):
        holds_sources = any(f.suffix in SOURCE_SUFFIXES and f.is_file() for f in child.rglob("*"))
        if holds_sources and child.name not in listed:
            problems.append(f"{child.relative_to(root).as_posix()}: holds sources but is not listed in "
                            f"{listing.relative_to(root)}")
        if child.name in listed:
            for nested in sorted(child.rglob("CMakeLists.txt")):
                if nested.parent != child:
                    problems.append(f"{nested.parent.relative_to(root).as_posix()}: a library inside "
                                    f"'{child.name}'; give it a folder of its own under src/")
    return problems


def owner(path, order):
    """Index in order of the listed folder holding path (relative to src), or None."""
    top = path.split("/", 1)[0]
    return order.index(top) if "/" in path and top in order else None


def check_includes(root, order):
    src = root / "src"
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
    order = folder_order(root / "src" / "CMakeLists.txt")
    folder_problems = check_folders(root, order)
    include_problems = check_includes(root, order)
    for p in folder_problems + include_problems:
        print(p)
    if folder_problems:
        print(f"Folder list: {len(folder_problems)} problem(s)")
    if include_problems:
        print(f"Include direction: {len(include_problems)} upward include(s)")
    if folder_problems or include_problems:
        return 1
    print("Folder list: every library has its own folder, named as its target")
    print("Include direction: every folder includes only folders listed before it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
