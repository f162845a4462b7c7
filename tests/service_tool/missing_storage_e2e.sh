#!/usr/bin/env bash
# The real OrvLmServiceTool on a device root that is missing in part: it says once, in the
# trace, which folder is missing, and on standard error too when that is a terminal; it runs
# on all the same. Usage: missing_storage_e2e.sh TOOL CASE
set -euo pipefail
tool=$1 case=$2

story_files="trace"
. "$(dirname "$0")/../support/story.sh"

root="$work/root"
export DEVICE_ROOT="$root" DEVICE_TRACE="$work/trace" DEVICE_POWER="record:$work/power"
export DEVICE_RUNTIME="$work/strell.sock"
unset DISPLAY

case $case in
  root)
    notice="files the device root $root does not exist (DEVICE_ROOT)"
    ;;
  log_directory)
    mkdir -p "$root/Hard Disk"
    notice="files the device folder \\Hard Disk\\ORVANE ($root/Hard Disk/ORVANE) does not exist"
    ;;
  command_directory)
    mkdir -p "$root/Hard Disk/ORVANE"
    notice="files the device folder \\Hard Disk\\ORVANE\\LM40xxRemoteControl ($root/Hard Disk/ORVANE/LM40xxRemoteControl) does not exist"
    ;;
  *)
    fail "unknown case"
    ;;
esac

# Standard error not a terminal: the notice is in the trace only, once.
"$tool" >"$work/tool.out" 2>&1 &
pid=$!
pids+=("$pid")
wait_for "the watcher's end" grep -qs "^$pid .*inotify_add_watch errno" "$work/trace"
wait_for "the notice" grep -qsF "$pid $notice" "$work/trace"
sleep 0.3
[ "$(grep -cF "$pid files the device " "$work/trace")" -eq 1 ] || fail "not exactly one notice"
[ ! -s "$work/tool.out" ] || fail "the tool wrote to a standard error that is no terminal"
kill -0 "$pid" || fail "the tool ended"
kill -TERM "$pid"
wait "$pid" || fail "exit status $? after SIGTERM"

# On a terminal the same notice shows there too, once.
script -qefc "timeout -s TERM 1.5 '$tool'" /dev/null >"$work/terminal.out" </dev/null || true
message=${notice#files }
[ "$(grep -cF "OrvLmServiceTool: $message" "$work/terminal.out")" -eq 1 ] ||
  fail "the terminal got: $(cat "$work/terminal.out")"
echo "PASS ($case)"
