#!/usr/bin/env bash
# A start with DISPLAY naming an absent X server prints the reason and exits with 1.
set -uo pipefail
app="$1"
out=$(timeout 60 "$app" 2>&1 >/dev/null)
rc=$?
echo "rc=$rc stderr=$out"
[ "$rc" = 1 ] && grep -qx "cannot open the display" <<< "$out"
