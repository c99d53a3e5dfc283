#!/usr/bin/env bash
# Runs a command with a private X server (Xvfb), for tests that open real windows.
set -euo pipefail
if [ -n "${GL_KEEP_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" "$@"
