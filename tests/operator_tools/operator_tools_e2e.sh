#!/usr/bin/env bash
# orvlm-send and orvlm-log as an operator uses them, against the real OrvLmServiceTool with
# StrellSim as the runtime and the reset only recorded. Usage: operator_tools_e2e.sh BIN CASE
set -euo pipefail
bin=$1 case=$2

story_files="*.out *.err"
. "$(dirname "$0")/../support/story.sh"

root="$work/root"
orvane="$root/Hard Disk/ORVANE"
commands="$orvane/LM40xxRemoteControl"
command_file="$commands/LM40xxRemoteControl.dev"
log="$orvane/OrvLm40xxRemoteControl.log"
mkdir -p "$commands"
export DEVICE_ROOT="$root" DEVICE_TRACE="$work/trace" DEVICE_POWER="record:$work/power"
export DEVICE_RUNTIME="$work/strell.sock"
unset DISPLAY

start_runtime() {
  "$bin/StrellSim" --socket "$DEVICE_RUNTIME" --record "$work/strell.record" "$@" \
    >"$work/strell.out" 2>&1 &
  pids+=($!)
  wait_for "StrellSim's socket" test -S "$DEVICE_RUNTIME"
}

start_tool() {
  "$bin/OrvLmServiceTool" >"$work/tool.out" 2>&1 &
  tool=$!
  pids+=("$tool")
  wait_for "the watcher" grep -qs "^$tool files change notification" "$work/trace"
}

# Runs orvlm-send; its status goes to $status, its output to send.out and send.err.
send() {
  status=0
  "$bin/orvlm-send" "$@" >"$work/send.out" 2>"$work/send.err" || status=$?
}

expect_status() {
  [ "$status" -eq "$1" ] || fail "orvlm-send $2: status $status, expected $1"
}

# The times a process has been woken: its context switches, all threads.
switches() {
  cat /proc/"$1"/task/*/status | awk '/ctxt_switches/ { n += $2 } END { print n }'
}

file_text() { iconv -f UTF-16LE -t UTF-8 "$command_file"; }
log_text() { iconv -f UTF-16LE -t UTF-8 "$log"; }
utf16() { iconv -f UTF-8 -t UTF-16LE; }
logged_times() { [ "$(log_text 2>/dev/null | grep -c -- "$1")" -eq "$2" ]; }
file_reads() { [ "$(file_text 2>/dev/null)" = "$1" ]; }

# Stands in for the tool for one command, with log lines the story chooses: waits for KEYWORD
# in the file, then logs each line given, and rewrites the file in place where a line is
# "=standby", as the tool does ("=pause" waits a while, as a slow reset backend does, and
# "=emptied" shows a rewrite under way for a moment).
play_tool() {
  local keyword=$1
  shift
  wait_for "the command $keyword" file_reads "$keyword"
  for line in "$@"; do
    if [ "$line" = "=pause" ]; then
      sleep 2.5
    elif [ "$line" = "=emptied" ]; then
      : >"$command_file" && sleep 0.5
    elif [ "$line" = "=standby" ]; then
      printf 'standby\n' | utf16 >"$command_file"
    else
      printf '(01/02/2026 10:00:00): %s\n' "$line" | utf16 >>"$log"
    fi
  done
}

# orvlm-send (run by the command given before it, if any) in the background against
# play_tool; its status goes to $status.
send_to_player() {
  local keyword=$1
  shift
  ${sender_prefix:-} "$bin/orvlm-send" --timeout 5 "$keyword" >"$work/send.out" 2>"$work/send.err" &
  local sender=$!
  play_tool "$keyword" "$@"
  status=0
  wait "$sender" || status=$?
}

# Runs a command as a user that is not root (uid and group 64000 + N, and the groups of
# $groups_of_user), so that the rights of the files count.
as_user() {
  local id=$((64000 + $1))
  shift
  setpriv --reuid="$id" --regid="$id" --groups="${groups_of_user:-$id}" -- "$@"
}

json_field() {
  python3 -c 'import json, sys; print(eval("json.load(open(sys.argv[1]))" + sys.argv[2]))' "$@"
}

# The stories of rights and users act as other users and give files away.
case $case in
  unreadable_log | new_file_rights | finds_device_root)
    [ "$(id -u)" -eq 0 ] || { echo "SKIP ($case): needs root"; exit 77; }
    ;;
esac

case $case in
  each_keyword)
    start_runtime
    start_tool
    for keyword in restartsl configsl restartce standby; do
      send "$keyword"
      expect_status 0 "$keyword"
      grep -q "Config string found! Mode:$keyword$" "$work/send.out" ||
        fail "$keyword: the processing's lines were not printed"
      [ "$(file_text)" = standby ] || fail "$keyword: the file does not read standby"
    done
    grep -q "Error: Starting Strell successful.$" <(log_text) || fail "no runtime start"
    [ "$(grep -c state=5 "$work/strell.record")" -eq 1 ] || fail "expected one runtime request"
    [ "$(wc -l <"$work/power")" -eq 1 ] || fail "expected one recorded reset"
    ;;
  ten_in_a_row)
    # Each call returns only after the tool's report of its own rewrite, so the next command
    # is never folded into that report and skipped with it.
    start_runtime
    start_tool
    for i in $(seq 10); do
      send restartsl
      expect_status 0 "restartsl #$i"
    done
    [ "$(grep -c state=5 "$work/strell.record")" -eq 10 ] || fail "not ten runtime requests"
    [ "$(log_text | grep -c 'Error: Starting Strell successful.$')" -eq 10 ] ||
      fail "not ten runtime starts in the log"
    ;;
  busy_tool)
    # A run that began before the write is still probing the file (held open here) when the
    # command comes: that run reads it, and orvlm-send takes its outcome, not the next run's.
    start_runtime
    start_tool
    printf 'standby\n' | utf16 >"$command_file"
    wait_for "the first run" logged_times "Mode:standby$" 1
    exec 3<"$command_file"
    echo other >"$commands/other"
    wait_for "the busy run" logged_times "^(.*): Entering ExecuteStateCommand" 2
    "$bin/orvlm-send" configsl >"$work/send.out" 2>"$work/send.err" 3<&- &
    sender=$!
    wait_for "the command written" file_reads configsl
    exec 3<&-
    status=0
    wait "$sender" || status=$?
    expect_status 0 "configsl to a busy tool"
    grep -q "Config string found! Mode:configsl$" "$work/send.out" ||
      fail "the busy run's lines were not printed"
    ;;
  held_open)
    # The file is held open beyond the tool's five probes: the command fails, and it is
    # withdrawn, so that the next change of the directory does not carry it out after all.
    start_runtime
    start_tool
    printf 'standby\n' | utf16 >"$command_file"
    wait_for "the first run" logged_times "Mode:standby$" 1
    exec 3<"$command_file"
    send restartsl 3<&-
    exec 3<&-
    expect_status 1 "restartsl to a file held open"
    grep -q "could not open the command file.*; withdrawn" "$work/send.err" ||
      fail "not withdrawn: $(cat "$work/send.err")"
    file_reads standby || fail "the keyword stayed in the file"
    # The withdrawal's own run reads "standby", and so does the run of the next change. The
    # next change comes after the withdrawal's run, or both could fall into one report.
    wait_for "the withdrawal's run" logged_times "Mode:standby$" 2
    echo other >"$commands/other"
    wait_for "the run of the next change" logged_times "Mode:standby$" 3
    ! grep -q state=5 "$work/strell.record" || fail "the failed command was carried out later"
    ;;
  failed_reset)
    # The tool cannot write "standby" back (the preloaded shim refuses every write of the
    # file): the runtime starts, and the keyword left in the file is withdrawn, so that the
    # next change of the directory does not start it a second time.
    ORV_SHIM_FILE="$(realpath "$commands")/LM40xxRemoteControl.dev" ORV_SHIM_FAULT=nospace \
      ORV_SHIM_MARK="$work/mark" LD_PRELOAD="$bin/../lib/libtool_moment_shim.so" \
      ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" start_tool
    start_runtime
    send restartsl
    expect_status 0 "restartsl whose reset fails"
    grep -qx nospace "$work/mark" || fail "no write was refused"
    grep -q "could not reset the command file to standby; withdrawn" "$work/send.err" ||
      fail "not withdrawn: $(cat "$work/send.err")"
    file_reads standby || fail "the keyword stayed in the file"
    wait_for "the withdrawal's run" logged_times "Mode:standby$" 1
    echo other >"$commands/other"
    wait_for "the run of the next change" logged_times "Mode:standby$" 2
    [ "$(grep -c state=5 "$work/strell.record")" -eq 1 ] || fail "not one runtime start"
    ;;
  runtime_refuses)
    start_runtime --fail-write -7
    start_tool
    send restartsl
    expect_status 1 restartsl
    grep -q "Error: RdxSyncWriteControlReq: Code -7$" "$work/send.out" || fail "no cause printed"
    grep -q "restartsl failed" "$work/send.err" || fail "no failure on standard error"
    ;;
  no_tool)
    # Nobody takes it: status 2 after the time-out, and the keyword does not stay behind.
    start=$(date +%s%N)
    send --timeout 1 restartce
    elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
    expect_status 2 "restartce without a tool"
    [ "$elapsed_ms" -lt 5000 ] || fail "took $elapsed_ms ms for a 1 s time-out"
    grep -q "no tool took restartce within 1 s" "$work/send.err" || fail "no explanation"
    [ "$(file_text)" = standby ] || fail "the command was not withdrawn"
    send --timeout 0 restartsl
    expect_status 3 "--timeout 0"
    send restart
    expect_status 3 "an unknown keyword"
    send --help
    expect_status 0 --help
    grep -q "^Usage: orvlm-send" "$work/send.out" || fail "orvlm-send --help printed no usage"
    "$bin/orvlm-log" --help | grep -q "^Usage: orvlm-log" || fail "orvlm-log --help printed no usage"
    ;;
  missing_directory)
    rm -rf "$commands"
    send restartsl
    expect_status 1 "restartsl without a command directory"
    grep -q "the command directory $commands does not exist" "$work/send.err" ||
      fail "the missing command directory is not named"
    DEVICE_ROOT="$work/nowhere" send restartsl
    expect_status 1 "restartsl without a device root"
    grep -q "the device root $work/nowhere does not exist" "$work/send.err" ||
      fail "the missing device root is not named"
    ;;
  log_last_lines)
    # U+0A0A holds the byte 0A and the note's pair spans four bytes: no line may end there.
    printf '(01/02/2026 10:00:0%s): line %s \340\250\212 \360\237\216\265\n' 1 one 2 two 3 three |
      utf16 >"$log"
    printf '(01/02/2026 10:00:04): torn \360\237\216\265' | utf16 | head -c -1 >>"$log"
    out=$("$bin/orvlm-log" -n 2)
    expected=$'(01/02/2026 10:00:03): line three \340\250\212 \360\237\216\265\n(01/02/2026 10:00:04): torn '
    [ "$out" = "$expected" ] || fail "orvlm-log -n 2 printed: $out"
    [ "$("$bin/orvlm-log" | wc -l)" -eq 4 ] || fail "the default did not print all four lines"
    [ -z "$("$bin/orvlm-log" -n 0)" ] || fail "-n 0 printed something"
    "$bin/orvlm-log" | iconv -f UTF-8 -t UTF-8 >/dev/null || fail "the output is not UTF-8"
    rm "$log"
    status=0
    "$bin/orvlm-log" 2>"$work/log.err" || status=$?
    [ "$status" -eq 1 ] && grep -q "$log" "$work/log.err" || fail "a missing log was not reported"
    ;;
  follow_costs_no_line)
    # orvlm-log -f holds the log open all along: every line the tool writes meanwhile is in
    # the log and in what orvlm-log printed, whole. Then a log that is not there yet is
    # waited for.
    "$bin/write_log_probe" "line 0"
    "$bin/orvlm-log" -n 1 -f >"$work/follow.out" 2>"$work/follow.err" &
    follower=$!
    pids+=("$follower")
    wait_for "orvlm-log holding the log" grep -q "line 0" "$work/follow.out"
    for i in $(seq 200); do
      "$bin/write_log_probe" "line $i, fünf \U0001F3B5"
    done
    [ "$(log_text | wc -l)" -eq 201 ] || fail "the tool lost lines while the log was followed"
    wait_for "orvlm-log's lines" sh -c "[ \$(wc -l <'$work/follow.out') -ge 201 ]"
    diff <(log_text) "$work/follow.out" >/dev/null || fail "orvlm-log printed other lines"
    rm "$log"
    "$bin/orvlm-log" -n 0 -f >"$work/later.out" 2>"$work/later.err" &
    pids+=($!)
    wait_for "orvlm-log waiting for the log" grep -q "waiting for it" "$work/later.err"
    "$bin/write_log_probe" "a new log"
    wait_for "the new log's line" grep -q "a new log" "$work/later.out"
    ;;
  logged_outcomes)
    # What orvlm-send makes of each ending the tool can log, against log lines written here:
    # keyword, expected status, the file afterwards, then the tool's lines.
    changed="Watch dir has been changed." entering="Entering ExecuteStateCommand ..."
    opened="Error: Open file (\\Hard Disk\\ORVANE\\LM40xxRemoteControl\\LM40xxRemoteControl.dev)."
    : >"$log"
    while IFS='|' read -r keyword expected after lines; do
      IFS='|' read -r -a played <<<"${lines//;/|}"
      send_to_player "$keyword" "${played[@]}"
      [ "$status" -eq "$expected" ] ||
        fail "$keyword with $lines: status $status, expected $expected: $(cat "$work/send.err")"
      file_reads "$after" || fail "$keyword with $lines: the file reads $(file_text)"
      ! grep -q "no tool" "$work/send.err" || fail "$keyword: blamed on no tool: $(cat "$work/send.err")"
    done <<EOF
restartce|1|standby|$changed;$entering;Reading config file.;Config string found! Mode:restartce;=standby;Reset config settings to Mode:Standby;Reboot WindowsCE initiated.;Error: Reboot WindowsCE failed: Code 5;$changed
restartce|1|standby|$changed;$entering;Reading config file.;Config string found! Mode:restartce;=standby;Reset config settings to Mode:Standby;Reboot WindowsCE initiated.;=pause;Error: Reboot WindowsCE failed: Code 1460;$changed
restartce|1|standby|$changed;$entering;Reading config file.;Config string found! Mode:restartce;$opened;Error: Reboot WindowsCE not initiated, config file keeps the command.
restartsl|2|standby|$changed;$entering;Error: Tool ending, config file left unchanged.
restartce|2|standby|$changed;ERROR: Unhandled dwWaitStatus.
restartsl|4|standby|$changed;$entering;Reading config file.;Config string found! Mode:restartsl;=standby;Reset config settings to Mode:Standby;Starting Strell initiated.
EOF
    # The tool read the keyword just before orvlm-send withdrew it, and logs that read after
    # the withdrawal: the command went on, and its outcome counts.
    "$bin/orvlm-send" --timeout 1 restartsl >"$work/send.out" 2>"$work/send.err" &
    sender=$!
    play_tool restartsl "$changed" "$entering"
    wait_for "the withdrawal" file_reads standby
    # At once, as the tool logs its read: orvlm-send looks for it only for a moment.
    printf '(01/02/2026 10:00:00): %s\n' "Reading config file." \
      "Config string found! Mode:restartsl" | utf16 >>"$log"
    play_tool standby "Reset config settings to Mode:Standby" "Starting Strell initiated." \
      "Error: Starting Strell successful." "$changed"
    status=0
    wait "$sender" || status=$?
    expect_status 0 "restartsl read just before its withdrawal"
    grep -q "but the tool had read restartsl just before; following its processing" \
      "$work/send.err" || fail "the late read is not told: $(cat "$work/send.err")"
    # A program that holds the log open for writing costs the tool its lines: the file's
    # "standby" says the command was taken, and the message names that program.
    exec 4>>"$log"
    send_to_player restartsl =standby
    exec 4>&-
    expect_status 4 "restartsl while the log is held open for writing"
    grep -q "the log is held open for writing by pid $$ (" "$work/send.err" ||
      fail "the holder is not named: $(cat "$work/send.err")"
    ;;
  unreadable_log)
    # A log orvlm-send cannot read is said so, and the command file alone answers: "standby"
    # means taken. orvlm-log ends with 1 at once, also on a FIFO, which must not hang it.
    chmod 755 "$work" "$root" "$root/Hard Disk"
    chown -R 64001:64001 "$orvane"
    sender_prefix="as_user 1"
    for kind in directory fifo no_right; do
      rm -rf "$log"
      case $kind in
        directory) mkdir "$log" ;;
        fifo) mkfifo "$log" ;;
        no_right) : >"$log" && chown 0:0 "$log" && chmod 600 "$log" ;;
      esac
      send_to_player restartsl =standby
      expect_status 4 "restartsl with a log that is a $kind"
      grep -q "cannot read the log $log: " "$work/send.err" || fail "$kind: $(cat "$work/send.err")"
      ! grep -q "no tool" "$work/send.err" || fail "$kind: blamed on no tool"
      for follow in "" -f; do
        status=0
        as_user 1 timeout 10 "$bin/orvlm-log" $follow >/dev/null 2>"$work/log.err" || status=$?
        [ "$status" -eq 1 ] || fail "orvlm-log $follow on a $kind: status $status"
        grep -q "^orvlm-log: $log: " "$work/log.err" ||
          fail "orvlm-log $follow on a $kind said: $(cat "$work/log.err")"
      done
    done
    # configsl's action is the reset itself; a rewrite seen under way is not yet the answer.
    send_to_player configsl =emptied =standby
    expect_status 0 "configsl with a log it may not read"
    # Nothing takes it: not taken, withdrawn, and still no word of "no tool".
    status=0
    as_user 1 "$bin/orvlm-send" --timeout 1 restartce >"$work/send.out" 2>"$work/send.err" ||
      status=$?
    expect_status 2 "restartce nobody took, with a log it may not read"
    grep -q "still holds restartce, so it was not carried out; withdrawn" "$work/send.err" ||
      fail "not withdrawn: $(cat "$work/send.err")"
    ! grep -q "no tool" "$work/send.err" || fail "blamed on no tool"
    file_reads standby || fail "the keyword stayed in the file"
    # A folder closed to the user is there; the message names the missing right.
    chown 0:0 "$orvane"
    chmod 700 "$orvane"
    status=0
    as_user 1 "$bin/orvlm-send" --timeout 1 restartce >"$work/send.out" 2>"$work/send.err" ||
      status=$?
    expect_status 1 "restartce to a folder closed to the user"
    grep -q "cannot write the command file $command_file: Permission denied" "$work/send.err" ||
      fail "the missing right is not named: $(cat "$work/send.err")"
    ;;
  stopped_mid_command)
    # The tool is ended after it took the command and before it read it: the command was not
    # carried out, so it is withdrawn and the next start of the tool finds nothing to do.
    start_runtime
    start_tool
    "$bin/orvlm-send" --timeout 4 restartsl >"$work/send.out" 2>"$work/send.err" &
    sender=$!
    wait_for "the command taken" logged_times "Entering ExecuteStateCommand" 1
    kill -TERM "$tool"
    status=0
    wait "$sender" || status=$?
    expect_status 2 "restartsl to a tool ended before it read"
    grep -q "withdrawn" "$work/send.err" || fail "not withdrawn: $(cat "$work/send.err")"
    file_reads standby || fail "the keyword stayed in the file"
    start_tool
    echo other >"$commands/other"
    wait_for "the run of the next change" logged_times "Mode:standby$" 1
    ! grep -q state=5 "$work/strell.record" || fail "the withdrawn command was carried out"
    ;;
  new_file_rights)
    # A new command file is the directory's group's to rewrite, whoever made it; an existing
    # one keeps its owner and mode.
    chmod 755 "$work" "$root" "$root/Hard Disk" "$orvane"
    chown 64005:64002 "$commands"
    chmod 770 "$commands" # no set-group-id bit: the group must be set on purpose
    (umask 077 && "$bin/orvlm-send" --timeout 0.2 restartsl 2>"$work/send.err") || true
    [ "$(stat -c %u:%g:%a "$command_file")" = 64005:64002:660 ] ||
      fail "made by root: $(stat -c %u:%g:%a "$command_file")"
    rm "$command_file"
    (umask 077 && groups_of_user=64001,64002 as_user 1 "$bin/orvlm-send" --timeout 0.2 \
      restartsl 2>"$work/send.err") || true
    [ "$(stat -c %u:%g:%a "$command_file")" = 64001:64002:660 ] ||
      fail "made by a member: $(stat -c %u:%g:%a "$command_file"): $(cat "$work/send.err")"
    chown 64007:64008 "$command_file"
    chmod 606 "$command_file"
    inode=$(stat -c %i "$command_file")
    "$bin/orvlm-send" --timeout 0.2 configsl 2>"$work/send.err" || true
    [ "$(stat -c %i:%u:%g:%a "$command_file")" = "$inode:64007:64008:606" ] ||
      fail "rewritten: $(stat -c %i:%u:%g:%a "$command_file")"
    file_reads standby || fail "the existing file was not rewritten"
    ;;
  finds_device_root)
    # Without DEVICE_ROOT: the root of a running tool of the same user, else the per-user
    # default. The user is one of the story's own, so that no tool of another test counts.
    chmod 755 "$work"
    tool_root="$work/toolhome/.local/share/orvlm-device"
    mkdir -p "$work/home" "$tool_root/Hard Disk/ORVANE/LM40xxRemoteControl"
    chown -R 64003:64003 "$work/home" "$work/toolhome" "$root"
    # Any program under the tool's name stands for it; sleep keeps it running.
    cp "$(command -v sleep)" "$work/OrvLmServiceTool"
    unset DEVICE_ROOT
    run_as_user() {
      env -i HOME="$work/home" PATH="$PATH" "$@" setpriv --reuid=64003 --regid=64003 \
        --clear-groups -- "$bin/orvlm-send" --json --timeout 0.2 configsl \
        >"$work/send.json" 2>/dev/null || true
    }
    # Without a tool the system service's root would come before the default, where this
    # machine has one; nothing is sent to that.
    if [ ! -e /var/lib/orvlm-device ]; then
      run_as_user
      [ "$(json_field "$work/send.json" '["device_root"]')" = "$work/home/.local/share/orvlm-device" ] ||
        fail "without a tool: $(cat "$work/send.json")"
    fi
    # A tool without DEVICE_ROOT of its own works on its user's default.
    env -i HOME="$work/toolhome" setpriv --reuid=64003 --regid=64003 --clear-groups -- \
      "$work/OrvLmServiceTool" 60 &
    fake=$!
    pids+=("$fake")
    # Until env and setpriv have made way for it, the process is not the tool yet.
    stand_in_runs() { [ "$(readlink "/proc/$fake/exe" 2>/dev/null)" = "$work/OrvLmServiceTool" ]; }
    wait_for "the stand-in tool" stand_in_runs
    run_as_user
    [ "$(json_field "$work/send.json" '["device_root"]')" = "$tool_root" ] ||
      fail "with a tool: $(cat "$work/send.json")"
    [ "$(json_field "$work/send.json" '["tool_start"]["pid"]')" = "$fake" ] ||
      fail "the tool's pid: $(cat "$work/send.json")"
    [ -f "$tool_root/Hard Disk/ORVANE/LM40xxRemoteControl/LM40xxRemoteControl.dev" ] ||
      fail "the command was not written below the tool's root"
    # DEVICE_ROOT given to orvlm-send wins over the tool's.
    run_as_user DEVICE_ROOT="$root"
    [ "$(json_field "$work/send.json" '["device_root_from"]')" = DEVICE_ROOT ] ||
      fail "DEVICE_ROOT did not win: $(cat "$work/send.json")"
    # orvlm-log finds the same root.
    env -i HOME="$work/home" setpriv --reuid=64003 --regid=64003 --clear-groups -- \
      "$bin/orvlm-log" 2>"$work/log.err" || true
    grep -q "^orvlm-log: $tool_root/Hard Disk/ORVANE/OrvLm40xxRemoteControl.log: " \
      "$work/log.err" || fail "orvlm-log looked elsewhere: $(cat "$work/log.err")"
    ;;
  json_outcome)
    # One JSON object: the real tool's processing, then lines that need escaping.
    start_runtime
    start_tool
    status=0
    # The tool's root is named with a trailing slash here: the same root.
    DEVICE_ROOT="$root/" "$bin/orvlm-send" --json restartsl >"$work/send.json" 2>"$work/send.err" ||
      status=$?
    expect_status 0 "restartsl --json"
    python3 - "$work/send.json" "$tool" "$root" <<'EOF' || fail "the object: $(cat "$work/send.json")"
import json, sys
report = json.load(open(sys.argv[1]))
assert report["keyword"] == "restartsl" and report["status"] == 0, report
assert report["meaning"] == "carried", report
assert any(line.endswith("): Config string found! Mode:restartsl") for line in report["lines"])
assert report["lines"][-1].endswith("): Watch dir has been changed."), report["lines"]
assert report["device_root"] == sys.argv[3], report
start = report["tool_start"]
assert start["boot_id"] == open("/proc/sys/kernel/random/boot_id").read().strip(), start
assert start["pid"] == int(sys.argv[2]) and start["start_ticks"] > 0, start
EOF
    kill -TERM "$tool"
    wait "$tool" 2>/dev/null || true
    awkward=$'quote " backslash \\ tab \t bell \a f\u00fcnf \U0001F3B5'
    "$bin/orvlm-send" --json --timeout 5 restartce >"$work/send.json" 2>"$work/send.err" &
    sender=$!
    play_tool restartce "Watch dir has been changed." "$awkward" \
      "Error: Tool ending, config file left unchanged."
    status=0
    wait "$sender" || status=$?
    expect_status 2 "restartce --json to a tool ending"
    python3 - "$work/send.json" "$awkward" <<'EOF' || fail "the object: $(cat "$work/send.json")"
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
assert report["status"] == 2 and report["meaning"] == "not-taken", report
assert report["lines"][1] == "(01/02/2026 10:00:00): " + sys.argv[2], report["lines"]
assert any("withdrawn" in message for message in report["messages"]), report
assert report["tool_start"]["pid"] is None, report
EOF
    ;;
  log_lease_held)
    # The tool holds the log's lease while it appends a line; orvlm-log (and so orvlm-send)
    # opening the log in that moment waits for the lease to go instead of failing at once. A
    # holder of the lease that lets it go after 300 ms stands in for the tool's append.
    printf '(31/12/2026 10:00:00): Watch dir has been changed.\n' | utf16 >"$log"
    python3 - "$log" "$work/leased" <<'HOLD' &
import fcntl, os, signal, sys, time
signal.signal(signal.SIGIO, signal.SIG_IGN)  # the break's notice; the lease is let go below
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_APPEND)
fcntl.fcntl(fd, 1024, fcntl.F_WRLCK)  # F_SETLEASE
open(sys.argv[2], "w").close()
time.sleep(0.3)
fcntl.fcntl(fd, 1024, fcntl.F_UNLCK)
os.close(fd)
HOLD
    pids+=($!)
    wait_for "the lease" test -e "$work/leased"
    "$bin/orvlm-log" -n 1 >"$work/log.out" 2>"$work/log.err" || fail "orvlm-log: $(cat "$work/log.err")"
    grep -qx "(31/12/2026 10:00:00): Watch dir has been changed." "$work/log.out" ||
      fail "orvlm-log printed: $(cat "$work/log.out")"
    ;;
  idle_waits)
    # Waiting costs no wake-ups: orvlm-log -f on a log that does not change, and orvlm-send
    # for a tool that does not answer, sleep until something changes.
    printf '(01/02/2026 10:00:00): quiet\n' | utf16 >"$log"
    "$bin/orvlm-log" -f >"$work/follow.out" 2>"$work/follow.err" &
    follower=$!
    pids+=("$follower")
    "$bin/orvlm-send" --timeout 6 configsl >"$work/send.out" 2>"$work/send.err" &
    sender=$!
    pids+=("$sender")
    wait_for "orvlm-log's line" grep -q quiet "$work/follow.out"
    sleep 0.5
    before_log=$(switches "$follower") before_send=$(switches "$sender")
    sleep 2.5
    after_log=$(switches "$follower") after_send=$(switches "$sender")
    [ "$after_log" -eq "$before_log" ] ||
      fail "orvlm-log -f woke $((after_log - before_log)) times in 2.5 s of a quiet log"
    [ "$after_send" -eq "$before_send" ] ||
      fail "orvlm-send woke $((after_send - before_send)) times in 2.5 s without a tool"
    ;;
  *)
    fail "unknown case"
    ;;
esac
echo "PASS ($case)"
