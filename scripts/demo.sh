#!/usr/bin/env bash
# The main job: sets up, builds, and demonstrates the programs on an embedded default.
#
# The service tool runs in a device root of its own (a temporary directory) with StrellSim as
# the PLC runtime and the device reset recorded to a file, never carried out. A command file
# holding "restartsl" is processed, the log is shown decoded, and the tool is ended the orderly
# way (SIGTERM) with its exit code shown. On a desktop the tool's tray icon appears meanwhile.
#
# Environment: BUILD_DIR (default build/), DEMO_SECONDS (how long the tool stays up after the
# command was processed, default 2).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
bin=$build/bin

work=$(mktemp -d -t orvlm-demo.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

say() { printf '\n== %s\n' "$*"; }

# Polls for up to 30 s until the command succeeds.
wait_for() {
  local what=$1; shift
  for _ in $(seq 300); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  echo "demo: timed out waiting for $what" >&2
  exit 1
}

setup_and_build() {
  say "Setting up (missing Debian packages are installed)"
  "$top/scripts/install-deps.sh"
  say "Building in $build"
  cmake -S "$top" -B "$build" -G Ninja >/dev/null
  cmake --build "$build" --target "$@"
}

demo_service_tool() {
  local root="$work/service-tool-root"
  local orvane="$root/Hard Disk/ORVANE"
  local command_file="$orvane/LM40xxRemoteControl/LM40xxRemoteControl.dev"
  local log="$orvane/OrvLm40xxRemoteControl.log"
  local trace="$work/service-tool.trace"
  mkdir -p "$orvane/LM40xxRemoteControl"

  say "OrvLmServiceTool: device root $root"
  "$bin/StrellSim" --socket "$work/strell.sock" --record "$work/strell.record" \
    >"$work/strell.out" 2>&1 &
  local strell=$!
  pids+=("$strell")
  wait_for "StrellSim" test -S "$work/strell.sock"
  echo "StrellSim runs the PLC runtime's endpoint at $work/strell.sock"

  DEVICE_ROOT="$root" DEVICE_TRACE="$trace" DEVICE_POWER="record:$work/power.record" \
    DEVICE_RUNTIME="$work/strell.sock" "$bin/OrvLmServiceTool" &
  local tool=$!
  pids+=("$tool")
  wait_for "the tray icon" grep -qs "shell icon add" "$trace"
  wait_for "the watcher" grep -qs "files change notification" "$trace"
  echo "The tool runs (pid $tool) with its tray icon \"Orvane LM Tool\" and no window:"
  grep "shell icon add" "$trace" | sed 's/^/  trace: /'

  say "Writing \"restartsl\" (UTF-16LE) into the command file"
  printf 'restartsl' | iconv -f UTF-8 -t UTF-16LE >"$command_file"
  wait_for "the runtime start" sh -c "iconv -f UTF-16LE -t UTF-8 '$log' 2>/dev/null |
    grep -q 'Starting Strell successful\|Error: Starting Strell'"
  sleep "${DEMO_SECONDS:-2}"

  say "The event log, decoded from UTF-16LE"
  iconv -f UTF-16LE -t UTF-8 "$log" | sed 's/^/  /'
  say "The command file now holds"
  printf '  %s\n' "$(iconv -f UTF-16LE -t UTF-8 "$command_file")"
  say "What StrellSim was asked"
  sed 's/^/  /' "$work/strell.record"

  say "Ending the tool with SIGTERM"
  local status=0
  kill -TERM "$tool"
  wait "$tool" || status=$?
  grep "shell icon delete" "$trace" | sed 's/^/  trace: /'
  echo "OrvLmServiceTool exit code: $status"
  kill -TERM "$strell" && wait "$strell" 2>/dev/null || true
  [ "$status" -eq 0 ]
}

# Melorin plays a short generated sound to the default audio sink (with no sound card the sink
# falls back to a silent one in real time), then an endless one that a second Melorin stops.
demo_audio_player() {
  local sound="$work/chime.mp3" trace="$work/melorin.trace"
  local player_env=(DEVICE_TRACE="$trace" DEVICE_POWER="record:$work/power.record")
  gst-launch-1.0 -q audiotestsrc wave=sine freq=660 num-buffers=43 \
    ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! lamemp3enc ! filesink location="$sound"

  say "Melorin: a one-second sound at volume 90 to the default audio sink"
  local status=0
  env "${player_env[@]}" "$bin/Melorin" --audio "$sound" --volume 90 || status=$?
  echo "Melorin exit code: $status"
  [ "$status" -eq 0 ]

  say "Melorin: the same sound endless with reference id 4711, stopped by Melorin --refid 4711"
  env "${player_env[@]}" "$bin/Melorin" --audio "$sound" --endless --refid 4711 &
  local player=$!
  pids+=("$player")
  wait_for "the player" grep -q "^$player media run" "$trace"
  wait_for "a second round" sh -c "[ \$(grep -c '^$player media seek to 0' '$trace') -ge 2 ]"
  env "${player_env[@]}" "$bin/Melorin" --refid 4711 || status=$?
  echo "Stopper exit code: $status"
  wait "$player" || status=$?
  echo "The player began the sound $(($(grep -c "^$player media seek to 0" "$trace") + 1)) times," \
    "then stopped; exit code: $status"
  [ "$status" -eq 0 ]
}

main() {
  local targets=(OrvLmServiceTool StrellSim)
  if declare -F demo_audio_player >/dev/null; then targets+=(Melorin); fi
  setup_and_build "${targets[@]}"
  demo_service_tool
  if declare -F demo_audio_player >/dev/null; then demo_audio_player; fi
  say "Demonstration finished"
}

main "$@"
