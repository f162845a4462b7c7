#!/usr/bin/env bash
# The real OrvLmServiceTool without a display: a device root of its own, StrellSim as the
# runtime, the trace and the log. Usage: service_tool_e2e.sh TOOL STRELLSIM CASE [SHIM]
# SHIM: the library tests/service_tool/tool_moment_shim.c, for the cases that need it.
# A case that cannot run here exits with 77.
set -euo pipefail
tool=$1 strellsim=$2 case=$3 shim=${4:-}

# The mount cases run whole in a mount namespace of their own, whose mounts end with it.
case $case in
  watch_lost_mounted_over | watch_lost_parent_mounted_over)
    if [ -z "${ORV_PRIVATE_MOUNTS:-}" ]; then
      [ "$(id -u)" -eq 0 ] || { echo "SKIP ($case): mounts need root"; exit 77; }
      unshare -m --propagation private true 2>/dev/null ||
        { echo "SKIP ($case): no mount namespace of its own here"; exit 77; }
      ORV_PRIVATE_MOUNTS=1 exec unshare -m --propagation private "$0" "$@"
    fi
    ;;
esac

story_files="trace"
. "$(dirname "$0")/../support/story.sh"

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
log_messages() { log_text | sed 's/^([^)]*): //'; }
# Whether the log message SECOND directly follows the message FIRST.
message_follows() { [ "$(log_messages | grep -A1 -xF -- "$1" | sed -n 2p)" = "$2" ]; }

icon_deleted_by() { grep -q "^$1 shell icon delete .*uID=1 uFlags=0x0 .*result=1$" "$work/trace"; }
# Ends the tool with the signal and checks the orderly end: exit code 0, icon deleted.
end_tool() {
  local pid=$1 signal=$2 status=0
  kill "-$signal" "$pid"
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "exit code $status after SIG$signal"
  icon_deleted_by "$pid" || fail "icon of $pid not deleted"
}
# After the watch was lost: the watcher's final line is the last, and the tool ends by itself
# the orderly way with a status that is not 0.
tool_pid_exited() { ! kill -0 "$1" 2>/dev/null; }
expect_watch_lost_end() {
  local pid=$1 status=0
  wait_for "the tool's end" tool_pid_exited "$pid"
  wait "$pid" || status=$?
  [ "$status" -ne 0 ] || fail "exit code 0 after the watch was lost"
  icon_deleted_by "$pid" || fail "icon of $pid not deleted"
  log_messages | tail -n 1 | grep -q '^ERROR: ' || fail "no final line of the watcher last"
  ! log_text | grep -q 'Entering ExecuteStateCommand' || fail "a command was processed"
}

# The command file through the client's eyes.
command_file="$commands/LM40xxRemoteControl.dev"
utf16() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE; }
# Writes the command file as a client does, in one step: written beside it, then moved in.
write_command() { utf16 "$1" >"$work/command.new" && mv "$work/command.new" "$command_file"; }
# Swaps two directories in one step (renameat2's RENAME_EXCHANGE).
exchange() {
  python3 -c 'import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
if libc.renameat2(-100, os.fsencode(sys.argv[1]), -100, os.fsencode(sys.argv[2]), 2) != 0:
    sys.exit(os.strerror(ctypes.get_errno()))' "$1" "$2"
}
first_line() { iconv -f UTF-16LE -t UTF-8 "$command_file" 2>/dev/null | head -n 1; }
standby_bytes() { utf16 $'standby\n'; }
taken() { [ "$(first_line)" = standby ]; }
skip() { echo "SKIP ($case): $*"; exit 77; }
# The tool with the preloaded library doing FAULT (see tool_moment_shim.c) on the command file.
start_tool_with_fault() {
  local fault=$1
  export LD_PRELOAD="$shim" ORV_SHIM_FILE="$(realpath "$commands")/LM40xxRemoteControl.dev"
  export ORV_SHIM_FAULT="$fault" ORV_SHIM_MARK="$work/mark"
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
  start_tool a
  unset LD_PRELOAD ORV_SHIM_FILE ORV_SHIM_FAULT ORV_SHIM_MARK
  wait_for "the watcher" has_line "$tool_pid_a files change notification"
}

runtime_starts() { grep -c "state=5" "$work/strell.record" 2>/dev/null || true; }
runtime_started_since() { [ "$(runtime_starts)" -gt "$1" ]; }
# A peer that accepts connections at the socket and never answers (nor reads).
stalled_listener() {
  exec python3 -c 'import socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(16)
time.sleep(100000)' "$1"
}

case $case in
  stalled_peers)
    # A session bus and an X server that accept and never answer: the start-up is not held
    # up, a command is taken, SIGTERM ends the tool at once with 0 (before the presenter is
    # given up, and after), and the trace tells of the lost presenter.
    command -v python3 >/dev/null || skip "python3 is not installed"
    for peer in bus display; do
      if [ "$peer" = bus ]; then
        stalled_listener "$work/stalled.bus" &
        pids+=($!)
        wait_for "the stalled bus" test -S "$work/stalled.bus"
        DBUS_SESSION_BUS_ADDRESS="unix:path=$work/stalled.bus" "$tool" >"$work/tool.bus.out" 2>&1 &
        pid=$!
        given_up="user Sni presenter: the session bus did not answer within 5000 ms"
      else
        # An X server's socket in a mount and network namespace of the tool's own, so that no
        # real display is seen or disturbed.
        [ "$(id -u)" -eq 0 ] || skip "a namespace of its own needs root"
        unshare --mount --net true 2>/dev/null || skip "no mount and network namespace"
        export -f stalled_listener
        env -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR DISPLAY=:0 tool="$tool" work="$work" \
          unshare --mount --net bash -c 'mount -t tmpfs orvlm-x11 /tmp/.X11-unix &&
            { stalled_listener /tmp/.X11-unix/X0 & echo $! >"$work/listener.pid"; } &&
            for i in $(seq 100); do [ -S /tmp/.X11-unix/X0 ] && break; sleep 0.05; done &&
            exec "$tool"' >"$work/tool.display.out" 2>&1 &
        pid=$!
        wait_for "the stalled display" test -s "$work/listener.pid"
        pids+=("$(cat "$work/listener.pid")")
        given_up="user X11 presenter: the X display did not answer within 5000 ms"
      fi
      pids+=("$pid")
      wait_for "the watcher ($peer)" has_line "^$pid files change notification"
      starts=$(runtime_starts)
      write_command restartsl
      wait_for "the command taken ($peer)" taken
      wait_for "the runtime start ($peer)" runtime_started_since "$starts"
      # The bus is given up later, with the tool already ending; the display before the end.
      [ "$peer" = bus ] || wait_for "the trace of the given-up $peer" has_line "^$pid $given_up"
      started=$SECONDS
      end_tool "$pid" TERM
      ((SECONDS - started <= 3)) || fail "the end took $((SECONDS - started)) s ($peer)"
    done
    ;;
  ends_during_the_reset)
    # SIGTERM right after the tool's first change of the command file, in the middle of the
    # reset: an orderly end with 0, and the file still holds the command or "standby".
    # The file was reset, so the action is carried out before the tool ends.
    start_tool_with_fault term
    write_command restartsl
    status=0
    wait "$tool_pid_a" || status=$?
    [ "$status" -eq 0 ] || fail "exit code $status"
    grep -qx term "$work/mark" || fail "the tool never changed the command file"
    [ -s "$command_file" ] || fail "the command file was left empty"
    line=$(first_line)
    [ "$line" = standby ] || fail "the command file reads '$line'"
    grep -q "state=5" "$work/strell.record" || fail "the runtime was never asked"
    message_follows "Entering StartStopSL Function" "Error: Starting Strell successful." ||
      fail "the action's outcome was not logged"
    ;;
  ends_after_the_read)
    # SIGTERM once the tool has read the command, before its reset: the processing stops
    # there, the command stays whole in the file and nothing is carried out.
    start_tool_with_fault termread
    write_command restartsl
    status=0
    wait "$tool_pid_a" || status=$?
    [ "$status" -eq 0 ] || fail "exit code $status"
    grep -qx termread "$work/mark" || fail "the tool never read the command file"
    message_follows "Config string found! Mode:restartsl" \
      "Error: Tool ending, config file left unchanged." || fail "the end was not logged"
    cmp -s "$command_file" <(utf16 restartsl) || fail "the command file reads '$(first_line)'"
    ! grep -q "state=5" "$work/strell.record" || fail "the runtime was asked"
    ;;
  ends_during_a_slow_runtime_request)
    # An end while the runtime request waits for its answer: the request ends by its own
    # time-out, its outcome is logged, then the tool ends with 0.
    kill -TERM "${pids[0]}"
    wait "${pids[0]}" || true
    "$strellsim" --socket "$DEVICE_RUNTIME" --record "$work/strell.record" --hang \
      >"$work/strell.out" 2>&1 &
    pids+=($!)
    wait_for "StrellSim's socket" test -S "$DEVICE_RUNTIME"
    DEVICE_RUNTIME_TIMEOUT_MS=3000 start_tool a
    wait_for "the watcher" has_line "$tool_pid_a files change notification"
    write_command restartsl
    wait_for "the runtime request" log_has "Starting Strell initiated."
    end_tool "$tool_pid_a" TERM
    log_has "Error: Starting Strell failed." || fail "the tool ended before the request did"
    cmp -s "$command_file" <(standby_bytes) || fail "the command file reads '$(first_line)'"
    ;;
  failed_rewrite)
    # Writing the command file fails (as on a full copy-on-write file system): the file keeps
    # its command, the log says the write failed, the action runs once and only once.
    start_tool_with_fault nospace
    write_command restartsl
    wait_for "the runtime start" log_has "Error: Starting Strell successful."
    cmp -s "$command_file" <(utf16 restartsl) || fail "the command file lost its command"
    grep -qx nospace "$work/mark" || fail "no write was refused"
    message_follows "Config string found! Mode:restartsl" \
      'Error: Write file (\Hard Disk\ORVANE\LM40xxRemoteControl\LM40xxRemoteControl.dev).' ||
      fail "no write error after the keyword"
    ! log_has "Reset config settings to Mode:Standby" || fail "the log claims the reset"
    sleep 2  # the close of the rewrite that wrote nothing is no change: nothing runs again
    [ "$(log_text | grep -c 'Entering ExecuteStateCommand')" -eq 1 ] || fail "processed again"
    # A device reset whose command stays in the file is not requested, now or at a later,
    # unrelated change (it would fire again after every boot).
    write_command restartce
    wait_for "the refused reset" log_has "Error: Reboot WindowsCE not initiated, config file keeps the command."
    utf16 x >"$commands/other.txt"
    refusals() { [ "$(log_text | grep -c 'Error: Reboot WindowsCE not initiated')" -eq "$1" ]; }
    wait_for "the second look" refusals 2
    [ ! -e "$work/power" ] || fail "a reset was requested: $(cat "$work/power")"
    cmp -s "$command_file" <(utf16 restartce) || fail "the command file lost its command"
    end_tool "$tool_pid_a" TERM
    ;;
  failed_flush)
    # The rewrite reaches the file but cannot be forced to storage: it counts as failed, so a
    # device reset is not requested (after the boot the file might hold the command again).
    start_tool_with_fault nosync
    write_command restartce
    wait_for "the refused reset" log_has "Error: Reboot WindowsCE not initiated, config file keeps the command."
    grep -qx nosync "$work/mark" || fail "no flush was refused"
    message_follows "Config string found! Mode:restartce" \
      'Error: Write file (\Hard Disk\ORVANE\LM40xxRemoteControl\LM40xxRemoteControl.dev).' ||
      fail "no write error after the keyword"
    ! log_has "Reset config settings to Mode:Standby" || fail "the log claims the reset"
    [ ! -e "$work/power" ] || fail "a reset was requested: $(cat "$work/power")"
    cmp -s "$command_file" <(standby_bytes) || fail "the command file reads '$(first_line)'"
    end_tool "$tool_pid_a" TERM
    ;;
  full_storage)
    # The command directory and the log on a tmpfs with no room left, and a log whose last
    # page is full, so that every new log line needs room: the reset must not give its room away.
    [ "$(id -u)" -eq 0 ] || skip "a tmpfs of its own needs root"
    mount -t tmpfs -o size=256k,mode=0755 orvlm-full "$orvane" 2>/dev/null || skip "cannot mount a tmpfs"
    trap 'for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
          sleep 0.2; umount "$orvane" 2>/dev/null || umount -l "$orvane"; story_cleanup' EXIT
    mkdir -p "$commands"
    standby_bytes >"$command_file"
    { printf '(01/01/2026 00:00:00): '; head -c 2024 /dev/zero | tr '\0' x; echo; } |
      iconv -f UTF-8 -t UTF-16LE >"$log"
    start_tool a
    wait_for "the watcher" has_line "$tool_pid_a files change notification"
    dd if=/dev/zero of="$orvane/filler" bs=4k 2>/dev/null || true
    # The client's write reuses the room of the file's own content.
    utf16 restartsl >"$command_file"
    cmp -s "$command_file" <(utf16 restartsl) || fail "the client could not write its command"
    wait_for "the runtime start" grep -q "state=5" "$work/strell.record"
    cmp -s "$command_file" <(standby_bytes) || fail "the command file reads '$(first_line)', not standby"
    # With room again everything is logged as usual.
    rm "$orvane/filler"
    write_command configsl
    wait_for "the reset" message_follows "Config string found! Mode:configsl" \
      "Reset config settings to Mode:Standby"
    cmp -s "$command_file" <(standby_bytes) || fail "configsl: the file was not reset"
    end_tool "$tool_pid_a" TERM
    ;;
  huge_command_file)
    # Under a limit of 256 MiB of address space: a sparse 2 GiB file and an 80 MiB first line
    # with its keyword at the end are both processed.
    # ldd's whole output first: grep -q quitting early could end ldd by SIGPIPE, which
    # pipefail would take for no sanitizer.
    libraries=$(ldd "$tool")
    ! grep -q 'lib[at]san' <<<"$libraries" || skip "a sanitizer's address space exceeds any limit"
    prlimit --as=268435456 -- "$tool" >"$work/tool.a.out" 2>&1 &
    tool_pid_a=$!
    pids+=("$tool_pid_a")
    wait_for "the watcher" has_line "$tool_pid_a files change notification"
    truncate -s 2G "$work/command.new"
    mv "$work/command.new" "$command_file"
    wait_for "the sparse file" log_has "Config string found! Mode:"
    { head -c 83886080 /dev/zero | tr '\0' a; utf16 configsl; } >"$work/command.new"
    mv "$work/command.new" "$command_file"
    wait_for "the long line" log_has "Reset config settings to Mode:Standby"
    cmp -s "$command_file" <(standby_bytes) || fail "the long line's file was not reset"
    end_tool "$tool_pid_a" TERM
    ;;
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
    # tool ends at once all the same: the processing stops in its pause and leaves the command
    # whole in the file.
    start_tool a
    wait_for "the watcher" has_line "$tool_pid_a files change notification"
    printf 'restartsl' | iconv -f UTF-8 -t UTF-16LE >"$commands/LM40xxRemoteControl.dev"
    exec 3<"$commands/LM40xxRemoteControl.dev"
    wait_for "the processor" log_has "Entering ExecuteStateCommand ..."
    end_tool "$tool_pid_a" TERM
    exec 3<&-
    ! log_has "Error: Open file" || fail "the tool waited for the processor"
    ! log_has "Reading config file." || fail "the file was read while held"
    [ "$(log_messages | tail -n 1)" = "Error: Tool ending, config file left unchanged." ] ||
      fail "the end is not logged last"
    cmp -s "$command_file" <(utf16 restartsl) || fail "the command file lost its command"
    ;;
  watch_lost_*)
    # The command directory (still empty) ends after the start; a command written into the
    # directory as it is now is not taken.
    start_tool a
    wait_for "the watcher" has_line "$tool_pid_a files change notification"
    # MOUNT_POINT MOUNT_ARGUMENTS...: the mount goes again before the folder is removed.
    mount_over() {
      local point=$1
      shift
      mount "$@" "$point" || fail "cannot mount over $point"
      trap 'story_end_processes; umount -l "'"$point"'"; story_cleanup' EXIT
    }
    # The folders that take the place of the old ones (so that the log has a place).
    mkdir -p "$work/new/ORVANE/LM40xxRemoteControl"
    case $case in
      watch_lost_renamed) mv "$commands" "$orvane/old" && mkdir "$commands" ;;
      watch_lost_made_again) rm -rf "$commands" && mkdir "$commands" ;;
      watch_lost_replaced) mv -T "$work/new/ORVANE/LM40xxRemoteControl" "$commands" ;;
      watch_lost_parent_replaced) exchange "$work/new/ORVANE" "$orvane" ;;
      watch_lost_mounted_over) mount_over "$commands" -t tmpfs orvlm-over ;;
      watch_lost_parent_mounted_over) mount_over "$root/Hard Disk" --bind "$work/new" ;;
      *) fail "unknown case" ;;
    esac
    write_command restartsl
    expect_watch_lost_end "$tool_pid_a"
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
