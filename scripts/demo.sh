#!/usr/bin/env bash
# The main job: sets up, builds, and demonstrates the programs on an embedded default.
#
# The service tool runs in a device root of its own (a temporary directory) with StrellSim as
# the PLC runtime and the device reset recorded to a file, never carried out. orvlm-send asks
# for "restartsl" and shows the processing, orvlm-log shows the log, and the tool is ended the
# orderly way (SIGTERM) with its exit code shown. On a desktop the tool's tray icon appears
# meanwhile; without one the demonstration says that it runs headless. The build's output goes
# to a file, shown only when the build fails.
#
# Environment: BUILD_DIR (default build/), DEMO_SECONDS (how long the tool stays up after the
# command was processed, default 2), KEEP=1 (keep the demonstration's folder with the log,
# the trace and the records, and say where it is).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
bin=$build/bin

work=$(mktemp -d -t orvlm-demo.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  if [ "${KEEP:-0}" = 1 ]; then
    echo "Kept the demonstration's folder: $work"
  else
    rm -rf "$work"
  fi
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
  mkdir -p "$build"
  local output="$build/demo-build.log"
  say "Building in $build (the build's output goes to $output)"
  if ! { cmake -S "$top" -B "$build" -G Ninja && cmake --build "$build" --target "$@"; } \
      >"$output" 2>&1; then
    tail -n 40 "$output"
    echo "demo: the build failed; its whole output is in $output" >&2
    exit 1
  fi
  echo "Built: $*"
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
  # The display is connected to once the tool has started, within a bound of 5 s.
  if [ -n "${DISPLAY:-}" ]; then
    for _ in $(seq 120); do
      grep -qsE " x11 (presenting on|cannot open) display| did not answer within" "$trace" && break
      sleep 0.05
    done
  fi
  if [ -z "${DISPLAY:-}" ] || ! grep -qs " x11 presenting on display" "$trace"; then
    local why="DISPLAY is not set"
    [ -z "${DISPLAY:-}" ] || why="DISPLAY=$DISPLAY cannot be opened"
    echo "No X display ($why):" \
      "the tool runs headless, with no tray icon and no windows; it watches and logs all the same."
  else
    echo "The tool's tray icon \"Orvane LM Tool\" is in the notification area of $DISPLAY."
  fi
  echo "The tool runs (pid $tool), its control window hidden:"
  grep "shell icon add" "$trace" | sed 's/^/  trace: /'

  say "orvlm-send restartsl: the keyword goes into the command file (UTF-16LE), and the"
  echo "   log lines of its processing come back as UTF-8"
  local status=0
  DEVICE_ROOT="$root" "$bin/orvlm-send" restartsl | sed 's/^/  /' || status=$?
  echo "orvlm-send exit code: $status (0: the runtime started)"
  [ "$status" -eq 0 ]
  sleep "${DEMO_SECONDS:-2}"

  say "The whole event log, with orvlm-log"
  DEVICE_ROOT="$root" "$bin/orvlm-log" -n 100 | sed 's/^/  /'
  say "The command file now holds"
  printf '  %s\n' "$(iconv -f UTF-16LE -t UTF-8 "$command_file")"
  say "What StrellSim was asked"
  sed 's/^/  /' "$work/strell.record"

  say "Ending the tool with SIGTERM"
  status=0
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

  if [ -n "${DEVICE_AUDIO_SINK:-}" ]; then
    say "Melorin plays to DEVICE_AUDIO_SINK=$DEVICE_AUDIO_SINK"
  elif gst-launch-1.0 -v audiotestsrc num-buffers=1 ! autoaudiosink 2>&1 |
      grep -q 'GstFakeSink'; then
    say "No sound card here: the default audio sink plays to a silent sink, in real time;"
    echo "   nothing can be heard (on a desktop with sound the same runs are audible)"
  else
    say "Melorin plays to the default audio sink: listen"
  fi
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
  local targets=(OrvLmServiceTool StrellSim orvlm-send orvlm-log)
  if declare -F demo_audio_player >/dev/null; then targets+=(Melorin); fi
  setup_and_build "${targets[@]}"
  demo_service_tool
  if declare -F demo_audio_player >/dev/null; then demo_audio_player; fi
  say "Demonstration finished"
}

main "$@"
