#!/usr/bin/env bash
# The real OrvLmServiceTool without a display: a device root of its own, StrellSim as the
# runtime, the trace and the log. Usage: service_tool_e2e.sh TOOL STRELLSIM CASE
set -euo pipefail
tool=$1 strellsim=$2 case=$3

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL ($case): $*" >&2; [ -f "$work/trace" ] && sed 's/^/  trace: /' "$work/trace" >&2; exit 1; }

# Polls for up to 30 s until the command succeeds.
wait_for() {
  local what=$1; shift
  for _ in $(seq 300); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for $what"
}

root="$work/root"
orvane="$root/Hard Disk/ORVANE"
commands="$orvane/LM40xxRemoteControl"
log="$orvane/OrvLm40xxRemoteControl.log"
mkdir -p "$orvane"
[ "$case" = missing_directory ] || mkdir -p "$commands"

export DEVICE_ROOT="$root" DEVICE_TRACE="$work/trace" DEVICE_POWER="record:$work/power"
export DEVICE_RUNTIME="$work/strell.sock"
unset DISPLAY

"$strellsim" --socket "$DEVICE_RUNTIME" --record "$work/strell.record" >"$work/strell.out" 2>&1 &
pids+=($!)
wait_for "StrellSim's socket" test -S "$DEVICE_RUNTIME"

start_tool() {
  "$tool" >"$work/tool.$1.out" 2>&1 &
  local pid=$!
  pids+=("$pid")
  eval "tool_pid_$1=$pid"
}

count() { grep -c -- "$1" "$work/trace" 2>/dev/null || true; }
has_line() { grep -q -- "$1" "$work/trace" 2>/dev/null; }
icon_added_by() { grep -q "^$1 shell icon add cbSize=152 hWnd=0x[0-9a-f]* uID=1 uFlags=0x7 uCallbackMessage=0x8000 hIcon=image szTip=\"Orvane LM Tool\" result=1$" "$work/trace" 2>/dev/null; }
log_text() { [ -f "$log" ] && iconv -f UTF-16LE -t UTF-8 "$log" || true; }
log_has() { log_text | grep -qF -- "$1"; }

# Ends the tool with the signal and checks the orderly end: exit code 0, icon deleted.
end_tool() {
  local pid=$1 signal=$2 status=0
  kill "-$signal" "$pid"
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "exit code $status after SIG$signal"
  grep -q "^$pid shell icon delete .*uID=1 uFlags=0x0 .*result=1$" "$work/trace" ||
    fail "icon of $pid not deleted"
}

case $case in
  runs_hidden_and_processes_a_command)
    start_tool a
    wait_for "the tray icon" icon_added_by "$tool_pid_a"
    wait_for "the watcher" has_line "$tool_pid_a files change notification"
    printf 'restartsl' | iconv -f UTF-8 -t UTF-16LE >"$commands/LM40xxRemoteControl.dev"
    wait_for "the runtime start" log_has "Error: Starting Strell successful."
    wait_for "the command file reset" \
      sh -c "iconv -f UTF-16LE -t UTF-8 '$commands/LM40xxRemoteControl.dev' | grep -qx standby"
    grep -q "state=5" "$work/strell.record" || fail "no start request reached StrellSim"
    ! grep -q " shown$" "$work/trace" || fail "a window was shown"
    end_tool "$tool_pid_a" TERM
    ;;
  ends_on_each_signal)
    for signal in INT HUP TERM; do
      start_tool "$signal"
      pid_var="tool_pid_$signal"
      wait_for "the tray icon" icon_added_by "${!pid_var}"
      end_tool "${!pid_var}" "$signal"
    done
    ;;
  second_copy)
    start_tool a
    start_tool b
    wait_for "two icons" icon_added_by "$tool_pid_a"
    wait_for "two icons" icon_added_by "$tool_pid_b"
    for pid in "$tool_pid_a" "$tool_pid_b"; do
      wait_for "the watcher of $pid" has_line "^$pid files change notification .*LM40xxRemoteControl"
    done
    [ "$(count 'shell icon add')" -eq 2 ] || fail "expected two icons"
    end_tool "$tool_pid_a" TERM
    kill -0 "$tool_pid_b" || fail "the second copy ended with the first"
    end_tool "$tool_pid_b" TERM
    ;;
  ends_while_the_watcher_works)
    # A writer keeps the command file open, so the processor goes on probing for seconds; the
    # tool ends at once all the same and never waits for its watcher.
    start_tool a
    wait_for "the watcher" has_line "$tool_pid_a files change notification"
    printf 'restartsl' | iconv -f UTF-8 -t UTF-16LE >"$commands/LM40xxRemoteControl.dev"
    exec 3<"$commands/LM40xxRemoteControl.dev"
    wait_for "the processor" log_has "Entering ExecuteStateCommand ..."
    end_tool "$tool_pid_a" TERM
    exec 3<&-
    ! log_has "Error: Open file" || fail "the tool waited for the processor"
    ! log_has "Reading config file." || fail "the file was read while held"
    ;;
  missing_directory)
    start_tool a
    wait_for "the tray icon" icon_added_by "$tool_pid_a"
    wait_for "the watcher's log line" log_has "ERROR: FindFirstChangeNotification function failed."
    kill -0 "$tool_pid_a" || fail "the tool ended without its watched directory"
    end_tool "$tool_pid_a" TERM
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "PASS ($case)"
