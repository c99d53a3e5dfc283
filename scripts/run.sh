#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it (scripts/start-app.sh: a virtual
# X server without a display, a private dummy JACK server without a sound card).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
source scripts/build-env.sh
# A first configure leaves the tests and benchmarks out. A build folder configured before is not
# configured again: it keeps the options its user set, and the build re-runs CMake by itself when
# a CMakeLists.txt changed (a configure rewrites JUCE's binary-data input list, which regenerates
# the font data and relinks the application).
if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGL_BUILD_TESTS=OFF -DGL_BUILD_BENCH=OFF
fi
cmake --build build -j "$jobs" --target GramoLux

exec bash scripts/start-app.sh build/src/app/GramoLux "$@"
