#!/usr/bin/env bash
# Fails, naming the files, when a tracked C++ source does not match the root .clang-format.
set -uo pipefail
cd "$(dirname "$0")/.."

bad=()
while IFS= read -r f; do
    clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done < <(git ls-files '*.cpp' '*.h')

if [ ${#bad[@]} -ne 0 ]; then
    echo "Not formatted (run clang-format -i on them):"
    printf '  %s\n' "${bad[@]}"
    exit 1
fi
echo "Format check: every tracked source matches .clang-format"
