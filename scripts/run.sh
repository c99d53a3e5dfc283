#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it (scripts/start-app.sh: a virtual
# X server without a display, a private dummy JACK server without a sound card).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGL_BUILD_TESTS=OFF -DGL_BUILD_BENCH=OFF
cmake --build build -j "$(nproc)" --target GramoLux

exec bash scripts/start-app.sh build/src/app/GramoLux "$@"
