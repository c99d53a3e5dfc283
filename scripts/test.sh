#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite:
# the optimised build with all tests, then the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/check-format.sh
python3 scripts/check-includes.py

source scripts/build-env.sh

start=$(date +%s)

# Tests and benchmarks on even where run.sh configured build/ without them.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGL_BUILD_TESTS=ON -DGL_BUILD_BENCH=ON
cmake --build build -j "$jobs"
(cd build && ctest -j "$jobs" --output-on-failure --no-tests=error)

if [ "${GL_SKIP_SANITIZERS:-0}" != "1" ]; then
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGL_SANITIZE=ON -DGL_BUILD_BENCH=OFF
    cmake --build build-asan -j "$jobs"
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:detect_odr_violation=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    (cd build-asan && ctest -j "$jobs" --output-on-failure --no-tests=error -L unit -LE nosan)
fi

# The libFuzzer targets (clang) on their committed seed corpora. Each run is reproducible:
# a fixed seed and a fixed number of inputs (with a time cap as a guard), so a red run
# names an input that fails again on the same tree. New inputs go to a scratch corpus,
# findings to build-fuzz/ and fail the run. Longer random campaigns are run by hand.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DGL_BUILD_FUZZ=ON -DGL_BUILD_TESTS=OFF -DGL_BUILD_BENCH=OFF
cmake --build build-fuzz -j "$jobs" --target gl_fuzz_json gl_fuzz_state gl_fuzz_audio gl_fuzz_library
fuzz() { # name, binary, seed corpus, number of inputs, extra options
    local name=$1 binary=$2 seeds=$3 runs=$4
    shift 4
    rm -rf "build-fuzz/corpus-$name"
    mkdir -p "build-fuzz/corpus-$name"
    "build-fuzz/fuzz/$binary" -seed=1 -runs="$runs" -max_total_time=120 -timeout=10 -rss_limit_mb=2048 \
        "$@" -artifact_prefix=build-fuzz/ "build-fuzz/corpus-$name" "$seeds"
}
fuzz json online/gl_fuzz_json fuzz/online/corpus 200000
# Processor state and ".fx" text, with application folders of its own.
GRAMOLUX_DATA_ROOT="$PWD/build-fuzz/home-state" fuzz state state/gl_fuzz_state fuzz/state/corpus 80000
fuzz audio sampler/gl_fuzz_audio fuzz/sampler/corpus 50000 -max_len=65536
fuzz library library_model/gl_fuzz_library fuzz/library_model/corpus 100000

echo "Whole suite took $(( $(date +%s) - start )) s"
