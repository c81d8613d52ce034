#!/usr/bin/env bash
# Installs dependencies, builds the test configuration and runs every test.
#   ./test.sh          AddressSanitizer + UndefinedBehaviorSanitizer (what CI runs)
#   ./test.sh tsan     ThreadSanitizer, by hand
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps
bash scripts/check-format
bash scripts/check-layers

mode=${1:-asan}
case "$mode" in
  asan) build=build/test; sanitize="address,undefined" ;;
  tsan) build=build/tsan; sanitize="thread" ;;
  *) echo "usage: ./test.sh [asan|tsan]" >&2; exit 2 ;;
esac
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON

export CCACHE_DIR=${CCACHE_DIR:-$PWD/.cache/ccache}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVRIN_BUILD_TESTS=ON -DTAVRIN_BUILD_BENCH=ON -DTAVRIN_BUILD_APP=ON \
  -DTAVRIN_SANITIZE="$sanitize" -DTAVRIN_WERROR="$werror" >/dev/null
jobs=${TAVRIN_JOBS:-$(nproc)}
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:suppressions=$PWD/tests/tsan.supp}
export QT_QPA_PLATFORM=offscreen
# Settings and data of tests never touch the user's own.
export TAVRIN_CONFIG_HOME="$PWD/$build/test-output/config"
export TAVRIN_DATA_HOME="$PWD/$build/test-output/data"
"$build/Tavrin/Tavrin" --version
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600

# The fuzz targets, built by clang (libFuzzer) with the same sanitizers: each
# replays its seed corpus once, without fuzzing time. Fuzz for real with
# scripts/fuzz.
if [ "$mode" = asan ]; then
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DTAVRIN_BUILD_FUZZ=ON -DTAVRIN_BUILD_APP=OFF \
    -DTAVRIN_SANITIZE=address,undefined -DTAVRIN_WERROR="$werror" >/dev/null
  cmake --build build/fuzz -j "$jobs"
  ctest --test-dir build/fuzz --output-on-failure -j "$jobs" --timeout 120
fi
