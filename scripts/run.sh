#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGL_BUILD_TESTS=OFF -DGL_BUILD_BENCH=OFF
cmake --build build -j "$(nproc)" --target GramoLux

app=build/src/app/GramoLux
if [ -z "${DISPLAY:-}" ]; then
    echo "No DISPLAY: starting under a virtual X server (xvfb-run)." >&2
    exec xvfb-run -a "$app" "$@"
fi
exec "$app" "$@"
