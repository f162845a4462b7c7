#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, an AddressSanitizer and
# UndefinedBehaviorSanitizer build, the two-threaded parts under ThreadSanitizer, and a bounded
# run of each fuzz target (clang, libFuzzer, ASan and UBSan; see fuzz/README.md). After the
# normal build, scripts/check-boundary.sh checks that the programs keep to device/include; first,
# scripts/check-format.sh checks that the sources are in the house layout.
# Build folders: build/, build-asan/, build-tsan/, build-fuzz/ (override the prefix with
# BUILD_PREFIX).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
"$top/scripts/install-deps.sh"
prefix=${BUILD_PREFIX:-build}
jobs=$(nproc)

run_suite() {
  local dir=$1 label=$2; shift 2
  cmake -S . -B "$dir" -G Ninja -DORV_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  local args=(--test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300)
  [ -z "$label" ] || args+=(-L "$label")
  ctest "${args[@]}"
}

echo "== the house layout =="
"$top/scripts/check-format.sh"
echo "== normal build =="
run_suite "$prefix" ""
echo "== the programs' boundary =="
"$top/scripts/check-boundary.sh" "$prefix"
echo "== address and undefined-behaviour sanitizers =="
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite "$prefix-asan" "" -DORV_SANITIZE=address,undefined -DORV_BUILD_BENCH=OFF
echo "== thread sanitizer (two-threaded parts) =="
TSAN_OPTIONS="halt_on_error=1 suppressions=$top/tests/sni/tsan-glib.supp" \
  run_suite "$prefix-tsan" "^(kernel|remote|watcher|sni)$" -DORV_SANITIZE=thread -DORV_BUILD_BENCH=OFF
echo "== thread sanitizer (the player and its media graph) =="
# GStreamer and its plugins are not built with ThreadSanitizer: what they call is not watched,
# and their locks, which order the streaming threads' calls into the graph, are not seen.
TSAN_OPTIONS="halt_on_error=1 ignore_noninstrumented_modules=1" \
  run_suite "$prefix-tsan" "^(media|audio_player)$" -DORV_SANITIZE=thread -DORV_BUILD_BENCH=OFF
echo "== fuzz targets, a bounded run each =="
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite "$prefix-fuzz" "fuzz" -DORV_FUZZ=ON -DORV_BUILD_TESTS=OFF
echo "All tests passed."
