# What the stories of the real OrvLmServiceTool share, sourced by each story script after it
# has set `story` and `tool`; built on story.sh (the scratch folder $work, `pids`, fail and
# wait_for): the trace ($trace), the processes a story starts ended in reverse order when the
# script exits, a failure report with the trace and the logs, and the trace queries.
case=${case:-$story}
story_waiting=until
source "$(dirname "${BASH_SOURCE[0]}")/story.sh"
trace=$work/trace.log
tool_pid=""

running() { kill -0 "$1" 2>/dev/null; }
ended() { ! running "$1"; }

story_end_processes() {
    local pid
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid=${pids[i]}
        kill "$pid" 2>/dev/null || true
        # A process that does not end on the signal within a few seconds is killed outright,
        # so a failed story ends instead of waiting for it.
        for _ in $(seq 100); do running "$pid" || break; sleep 0.05; done
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}

# A process that has ended and been reaped leaves the list, so its number, which the system
# may give to another process, is never signalled.
forget() {
    local kept=() pid
    for pid in "${pids[@]}"; do
        [ "$pid" = "$1" ] || kept+=("$pid")
    done
    pids=("${kept[@]}")
}

stop_process() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
    forget "$1"
}

story_report() {
    if [ -f "$trace" ]; then
        echo "--- trace"
        grep -v ' watcher \| files ' "$trace" || true
    fi
    local log
    for log in "$work"/*.log "$work/tool.out"; do
        [ -s "$log" ] && [ "$log" != "$trace" ] || continue
        echo "--- ${log##*/}"
        tail -n 20 "$log"
    done
}

# Conditions that wait_for polls: each call reads the trace anew.
traced() { grep -q -- "$1" "$trace" 2>/dev/null; }
trace_count() { grep -c -- "$1" "$trace" 2>/dev/null || true; }
traced_more_than() { [ "$(trace_count "$1")" -gt "$2" ]; }

xvfb_pid=""
start_display() {
    # -noreset: the server would otherwise reset whenever its last client leaves, and refuse
    # a client that connects meanwhile.
    Xvfb -displayfd 5 -screen 0 800x600x24 -nolisten tcp -noreset 5>"$work/display" \
        2>"$work/xvfb.log" &
    xvfb_pid=$!
    pids+=("$xvfb_pid")
    wait_for "Xvfb names its display" test -s "$work/display"
    export DISPLAY=":$(head -n1 "$work/display")"
    wait_for "the display answers" sh -c 'xwininfo -root >/dev/null'
}

# Starts the tool in a device root of its own, under the trace, with a reset that is only
# recorded; the arguments go before the program (env with its settings, for instance).
start_tool() {
    mkdir -p "$work/device-root/Hard Disk/ORVANE/LM40xxRemoteControl"
    DEVICE_ROOT=$work/device-root DEVICE_POWER=record:$work/power.log DEVICE_TRACE=$trace \
        DEVICE_RUNTIME=$work/none.sock "$@" "$tool" >"$work/tool.out" 2>&1 &
    tool_pid=$!
    pids+=("$tool_pid")
}

# Waits for the tool to end and checks that its exit code is 0.
expect_exit_code_0() {
    wait_for "the tool ends" ended "$tool_pid"
    local status=0
    wait "$tool_pid" || status=$?
    forget "$tool_pid"
    [ "$status" -eq 0 ] || fail "the tool ended with exit code $status"
}
