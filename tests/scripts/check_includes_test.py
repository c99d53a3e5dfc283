#!/usr/bin/env python3
"""The folder and include-direction check on small fake trees: clean trees pass; planted upward
includes, unlisted or nested library folders and folders whose target is named otherwise fail,
naming file and line."""

import pathlib
import subprocess
import sys
import tempfile

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-includes.py"
ORDER = ("foreach(dir\n        low   # the bottom, (with a parenthesis)\n        mid\n        high\n        app)\n"
         "    add_subdirectory(${dir})\nendforeach()\n")
# Each listed folder's CMakeLists.txt, unless a case writes its own.
TARGETS = {"low/CMakeLists.txt": "gl_library(gl_low SOURCES A.cpp)\n",
           "mid/CMakeLists.txt": "gl_library(gl_mid\n    SOURCES B.cpp)\n",
           "high/CMakeLists.txt": "gl_library(gl_high SOURCES D.cpp)\n",
           "app/CMakeLists.txt": "add_executable(GramoLux Main.cpp)\n"}

# name, files below src/, expected exit code, texts the output must hold
CASES = [
    ("downward and same-folder includes pass",
     {"low/A.h": "#pragma once\n", "mid/B.h": '#include "low/A.h"\n#include "C.h"\n', "mid/C.h": "",
      "high/D.cpp": '#include "mid/B.h"\n#include "mid/deep/E.h"\n', "mid/deep/E.h": '#include "mid/B.h"\n',
      "app/Main.cpp": '#include "high/D.h"\n'},
     0, ["every folder"]),
    ("src-relative upward include",
     {"low/A.h": '#pragma once\n\n#include "high/D.h"\n', "high/D.h": ""},
     1, ["src/low/A.h:3:", "'high'"]),
    ("file-relative upward include",
     {"mid/B.cpp": '#include <vector>\n#include "../high/D.h"\n', "high/D.h": ""},
     1, ["src/mid/B.cpp:2:"]),
    ("a library inside another's folder",
     {"mid/deep/CMakeLists.txt": "gl_library(gl_deep SOURCES E.cpp)\n", "mid/deep/E.cpp": ""},
     1, ["src/mid/deep: a library inside 'mid'"]),
    ("a folder with sources that is not listed",
     {"extra/F.cpp": "", "notes/readme.txt": ""},
     1, ["src/extra: holds sources but is not listed", "1 problem"]),
    ("a folder whose target is named otherwise",
     {"mid/CMakeLists.txt": "gl_library(gl_middle SOURCES B.cpp)\n", "app/CMakeLists.txt": "add_executable(App M.cpp)\n"},
     1, ["src/mid/CMakeLists.txt: folder 'mid' defines gl_middle, not gl_mid", "not GramoLux", "2 problem"]),
    ("a listed folder without its CMakeLists.txt",
     {"high/CMakeLists.txt": None},
     1, ["'high' has no src/high/CMakeLists.txt"]),
    ("every upward include is named",
     {"low/A.h": '#include "mid/B.h"\n', "mid/B.h": '#include "high/D.h"\n', "high/D.h": ""},
     1, ["src/low/A.h:1:", "src/mid/B.h:1:", "2 upward"]),
    ("headers outside the listed folders and missing files are ignored",
     {"low/A.h": '#include "Fonts.h"\n#include "Missing.h"\n', "Fonts.h": ""},
     0, ["every folder"]),
]


def run_case(files):
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        (root / "src").mkdir()
        (root / "src" / "CMakeLists.txt").write_text(ORDER)
        for name, text in {**TARGETS, **files}.items():
            if text is None:
                continue
            path = root / "src" / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        result = subprocess.run([sys.executable, str(SCRIPT), str(root)], capture_output=True, text=True)
        return result.returncode, result.stdout + result.stderr


def main():
    failures = 0
    for name, files, expected_code, texts in CASES:
        code, output = run_case(files)
        missing = [t for t in texts if t not in output]
        if code != expected_code or missing:
            failures += 1
            print(f"FAILED: {name}: exit {code} (expected {expected_code}), missing {missing}\n{output}")
    print(f"{len(CASES) - failures} of {len(CASES)} cases passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
