#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it (scripts/start-app.sh: a virtual
# X server without a display, a private dummy JACK server without a sound card).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
source scripts/build-env.sh
# A first configure leaves the tests and benchmarks out; a build folder configured before keeps
# the options its user set (only the application is built either way).
if [ -f build/CMakeCache.txt ]; then
    cmake -S . -B build
else
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGL_BUILD_TESTS=OFF -DGL_BUILD_BENCH=OFF
fi
cmake --build build -j "$jobs" --target GramoLux

exec bash scripts/start-app.sh build/src/app/GramoLux "$@"
