#!/usr/bin/env python3
"""The include-direction check on small fake trees: clean trees pass, planted upward includes
fail naming file and line."""

import pathlib
import subprocess
import sys
import tempfile

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-includes.py"
ORDER = "foreach(dir\n        low mid mid/deep high)\n    add_subdirectory(${dir})\nendforeach()\n"

# name, files below src/, expected exit code, texts the output must hold
CASES = [
    ("downward and same-folder includes pass",
     {"low/A.h": "#pragma once\n", "mid/B.h": '#include "low/A.h"\n#include "C.h"\n', "mid/C.h": "",
      "high/D.cpp": '#include "mid/B.h"\n#include "mid/deep/E.h"\n', "mid/deep/E.h": '#include "mid/B.h"\n'},
     0, ["every folder"]),
    ("src-relative upward include",
     {"low/A.h": '#pragma once\n\n#include "high/D.h"\n', "high/D.h": ""},
     1, ["src/low/A.h:3:", "'high'"]),
    ("file-relative upward include",
     {"mid/B.cpp": '#include <vector>\n#include "../high/D.h"\n', "high/D.h": ""},
     1, ["src/mid/B.cpp:2:"]),
    ("a nested folder belongs to its own, longer entry",
     {"mid/B.h": '#include "mid/deep/E.h"\n', "mid/deep/E.h": ""},
     1, ["src/mid/B.h:1:", "'mid/deep'"]),
    ("every upward include is named",
     {"low/A.h": '#include "mid/B.h"\n', "mid/B.h": '#include "high/D.h"\n', "high/D.h": ""},
     1, ["src/low/A.h:1:", "src/mid/B.h:1:", "2 upward"]),
    ("headers of unlisted folders and missing files are ignored",
     {"low/A.h": '#include "generated/Fonts.h"\n#include "Missing.h"\n', "generated/Fonts.h": ""},
     0, ["every folder"]),
]


def run_case(files):
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        (root / "src").mkdir()
        (root / "src" / "CMakeLists.txt").write_text(ORDER)
        for name, text in files.items():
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
