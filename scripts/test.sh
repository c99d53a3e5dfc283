#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite:
# the optimised build with all tests, then the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/check-format.sh
python3 scripts/check-includes.py

jobs=$(nproc)
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}" # hits across clones in other folders
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" # paths below the checkout hash as relative ones

start=$(date +%s)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
(cd build && ctest -j "$jobs" --output-on-failure --no-tests=error)

if [ "${GL_SKIP_SANITIZERS:-0}" != "1" ]; then
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGL_SANITIZE=ON -DGL_BUILD_BENCH=OFF
    cmake --build build-asan -j "$jobs"
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0:detect_odr_violation=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    (cd build-asan && ctest -j "$jobs" --output-on-failure --no-tests=error -L unit -LE nosan)
fi

# The libFuzzer targets (clang), each for a bounded time on its committed seed corpus; new
# inputs go to a scratch corpus, findings to build-fuzz/ and fail the run.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DGL_BUILD_FUZZ=ON -DGL_BUILD_TESTS=OFF -DGL_BUILD_BENCH=OFF
cmake --build build-fuzz -j "$jobs" --target gl_fuzz_json gl_fuzz_state gl_fuzz_audio gl_fuzz_library
mkdir -p build-fuzz/corpus-json build-fuzz/corpus-state build-fuzz/corpus-audio build-fuzz/corpus-library
build-fuzz/fuzz/online/gl_fuzz_json -max_total_time=60 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix=build-fuzz/ build-fuzz/corpus-json fuzz/online/corpus
# Processor state and ".fx" text, with application folders of its own.
GRAMOLUX_DATA_ROOT="$PWD/build-fuzz/home-state" \
    build-fuzz/fuzz/state/gl_fuzz_state -max_total_time=60 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix=build-fuzz/ build-fuzz/corpus-state fuzz/state/corpus
build-fuzz/fuzz/sampler/gl_fuzz_audio -max_total_time=60 -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix=build-fuzz/ build-fuzz/corpus-audio fuzz/sampler/corpus
build-fuzz/fuzz/library/gl_fuzz_library -max_total_time=60 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix=build-fuzz/ build-fuzz/corpus-library fuzz/library/corpus

echo "Whole suite took $(( $(date +%s) - start )) s"
