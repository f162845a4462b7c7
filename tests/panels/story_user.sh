# A user of the story's own for a panel that will not run as root or whose session's services
# must not write into root's home; sourced by the panel's story after panel_story.sh, with
# `story_user` set. Makes the user if need be (skipping with 77 where it cannot run the tool):
#   as_user         the command prefix that runs a program as the user (a command, not a
#                   function, so that a process started in the background is the program)
#   user_session    HOME, the XDG folders and the runtime folder inside the story, the user's;
#                   the tool's device root and trace writable by the user
#   start_buses     a private session bus and a private system bus, the user's
# The buses let in their own user only: gdbus runs as the user too. Whatever the session's bus
# started outlives it: at the end each process of the user in this story's session is ended by
# its PID, once the story's own have ended.
id "$story_user" >/dev/null 2>&1 ||
    useradd --system --no-create-home --shell /usr/sbin/nologin "$story_user" ||
    fail "the story's user cannot be made"
as_user=(setpriv --reuid="$story_user" --regid="$story_user" --clear-groups --)
"${as_user[@]}" test -x "$tool" || {
    echo "SKIP: the story's user cannot run $tool"
    exit 77
}
gdbus() { "${as_user[@]}" gdbus "$@"; }

# The user's processes of this story: those with its runtime folder, as another run of the
# story may have processes of the same user.
session_processes() {
    local pid
    for pid in $(ps -o pid= -u "$story_user" || true); do
        tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$work/run" &&
            echo "$pid"
    done
    return 0
}
end_user_processes() {
    local left pid
    for _ in $(seq 100); do
        left=$(session_processes)
        [ -n "$left" ] || return 0
        for pid in $left; do kill "$pid" 2>/dev/null || true; done
        sleep 0.05
    done
    for pid in $(session_processes); do kill -KILL "$pid" 2>/dev/null || true; done
}
trap 'story_end_processes; pids=(); end_user_processes; story_cleanup' EXIT

user_session() {
    chmod 755 "$work"
    panel_home
    export XDG_RUNTIME_DIR=$work/run XDG_SESSION_TYPE=x11
    mkdir -p "$XDG_RUNTIME_DIR" "$work/device-root/Hard Disk/ORVANE/LM40xxRemoteControl"
    chmod 700 "$XDG_RUNTIME_DIR"
    touch "$trace" "$work/power.log"
    chown -R "$story_user" "$HOME" "$XDG_RUNTIME_DIR" "$work/device-root" "$trace" \
        "$work/power.log"
}

start_buses() {
    cat >"$work/system-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/run/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
CONF
    "${as_user[@]}" dbus-daemon --config-file="$work/system-bus.conf" --nofork --nopidfile \
        --print-address=5 5>"$work/system-bus" 2>"$work/system-bus.log" &
    pids+=($!)
    "${as_user[@]}" dbus-daemon --session --nofork --nopidfile --print-address=5 5>"$work/bus" \
        2>"$work/bus.log" &
    pids+=($!)
    wait_for "the system bus names its address" test -s "$work/system-bus"
    wait_for "the session bus names its address" test -s "$work/bus"
    export DBUS_SYSTEM_BUS_ADDRESS=$(head -n1 "$work/system-bus")
    export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
}
