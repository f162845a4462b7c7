#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build, an AddressSanitizer and
# UndefinedBehaviorSanitizer build, the two-threaded parts under ThreadSanitizer, and a bounded
# run of each fuzz target (clang, libFuzzer, ASan and UBSan; see fuzz/README.md), all with
# GStreamer's plugins less the libav, bad and ugly sets, then the playback tests and the media
# fuzz target with those sets too (scripts/gst-plugin-set.sh). After the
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

# The runs below see GStreamer's plugins as a system without the libav, bad and ugly sets (a
# folder of links to the others), and the last step runs the playback tests and the media fuzz
# target with every plugin installed, as on most desktops. Each set has a registry of its own.
extra_gst_sets=(gstreamer1.0-libav gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly)
mkdir -p "$prefix"
registries=$(cd "$prefix" && pwd)
GST_PLUGIN_SYSTEM_PATH_1_0=$("$top/scripts/gst-plugin-set.sh" "$prefix/gst-plugins-without-extra-sets" \
  "${extra_gst_sets[@]}")
GST_REGISTRY="$registries/gst-registry-without-extra-sets.bin"
export GST_PLUGIN_SYSTEM_PATH_1_0 GST_REGISTRY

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
  run_suite "$prefix-tsan" "^(kernel|remote|watcher|sni|x11)$" -DORV_SANITIZE=thread -DORV_BUILD_BENCH=OFF
echo "== thread sanitizer (the player and its media graph) =="
# GStreamer and its plugins are not built with ThreadSanitizer: what they call is not watched,
# and their locks, which order the streaming threads' calls into the graph, are not seen.
TSAN_OPTIONS="halt_on_error=1 ignore_noninstrumented_modules=1" \
  run_suite "$prefix-tsan" "^(media|audio_player)$" -DORV_SANITIZE=thread -DORV_BUILD_BENCH=OFF
echo "== fuzz targets, a bounded run each =="
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite "$prefix-fuzz" "fuzz" -DORV_FUZZ=ON -DORV_BUILD_TESTS=OFF
echo "== playback tests and the media fuzz target with GStreamer's libav, bad and ugly sets =="
(
  unset GST_PLUGIN_SYSTEM_PATH_1_0
  export GST_REGISTRY="$registries/gst-registry-with-extra-sets.bin"
  for element in avdec_mp3 mpeg2dec mpegtsmux; do
    gst-inspect-1.0 --exists "$element" ||
      { echo "the extra plugin sets are not installed: no $element" >&2; exit 1; }
  done
  ctest --test-dir "$prefix" --output-on-failure -j "$jobs" --timeout 300 -L '^(media|audio_player)$'
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$prefix-fuzz" --output-on-failure --timeout 300 -R '^fuzz_media_render$'
)
echo "All tests passed."
