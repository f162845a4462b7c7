#!/usr/bin/env bash
# The real OrvLmServiceTool in GNOME Shell's top bar, the AppIndicator extension its status
# notifier host: the shell in X11 mode on Xvfb, run with the tool by a user of the story's own
# whose HOME and XDG folders are inside the story, on a private session bus and a private
# system bus (the shell does not start without one where the machine has seats). The icon
# shows at a size the tool draws, pixel for pixel (the extension drawing it opaque); a click
# opens the host's menu, which reads one way while the window is hidden, another once a
# double-click has shown it, and as before once its first item has hidden it again; the shell
# ended and started again shows the icon again; the menu's second item, "Exit", ends the tool
# with 0. The services the session's bus started are ended by their PIDs at the end.
# Screenshots go to the artefacts.
# Usage: gnome_story.sh TOOL ARTIFACT_DIR. Exits 77 (skip) without GNOME Shell, the extension
# or the display tools.
set -euo pipefail
story=gnome
tool=$1
artifacts=$2
needed=(gnome-shell gsettings setpriv useradd)
extension=ubuntu-appindicators@ubuntu.com
if [ ! -d "/usr/share/gnome-shell/extensions/$extension" ]; then
    echo "SKIP: the AppIndicator extension is not installed"
    exit 77
fi
source "$(dirname "$0")/panel_story.sh"

story_user=orvlm-gnome
id "$story_user" >/dev/null 2>&1 ||
    useradd --system --no-create-home --shell /usr/sbin/nologin "$story_user" ||
    fail "the story's user cannot be made"
# A command, not a function, so that a process started in the background is the program itself.
as_user=(setpriv --reuid="$story_user" --regid="$story_user" --clear-groups --)
"${as_user[@]}" test -x "$tool" || {
    echo "SKIP: the story's user cannot run $tool"
    exit 77
}
# The buses let in their own user only: the story's calls go as that user too.
gdbus() { "${as_user[@]}" gdbus "$@"; }

# What the session's bus started outlives it: each process of the story's user is ended by
# its PID once the story's own have ended.
end_user_processes() {
    local left
    for _ in $(seq 100); do
        left=$(ps -o pid= -u "$story_user" || true)
        [ -n "$left" ] || return 0
        for pid in $left; do kill "$pid" 2>/dev/null || true; done
        sleep 0.05
    done
    for pid in $(ps -o pid= -u "$story_user" || true); do kill -KILL "$pid" 2>/dev/null || true; done
}
trap 'story_end_processes; pids=(); end_user_processes; story_cleanup' EXIT

strip=1024x32+0+0
# The shell lights the whole button up and names the shown window in the bar.
icon_button="0,0 1023,31"
# Its menus open below the bar at the right; the control window shows in the middle.
menu_area=424x300+600+32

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

# The desktop's own blue where the overview has its search field.
overview_left() {
    shot "$work/now.png" || return 1
    local blue
    blue=$(convert "$work/now.png" -format '%[fx:int(255*p{400,62}.b - 255*p{400,62}.r)]' info:)
    ((blue > 60))
}

panel_pid=""
start_panel() {
    "${as_user[@]}" gnome-shell --x11 --replace >>"$work/shell.log" 2>&1 &
    panel_pid=$!
    pids+=("$panel_pid")
    wait_for "the extension owns the watcher's name" watcher_owned
    # The shell starts in the overview; Escape leaves it, once the shell takes keys.
    local deadline=$((SECONDS + 30))
    until overview_left; do
        ((SECONDS < deadline)) || fail "the shell did not leave the overview"
        xdotool key Escape
        sleep 0.5
    done
}

restart_panel() {
    stop_process "$panel_pid"
    wait_for "the tool sees the watcher go" traced "status notifier watcher went away"
    start_panel
    wait_for "the icon registers with the new shell" traced_more_than "registered with the status" 1
}

open_menu() { xdotool mousemove "$ix" "$iy" click 1; }
activate() { xdotool mousemove "$ix" "$iy" click --repeat 2 --delay 80 1; }
# The shell's menu takes no keys from the test's keyboard: item N of the two is clicked,
# the menu's rows between its 6 pixel margins.
choose_item() {
    local w h x y
    IFS=x+ read -r w h x y <<<"$mbox"
    xdotool mousemove $((x + w / 2)) $((y + 6 + (2 * $1 - 1) * (h - 12) / 4)) click 1
}

chmod 755 "$work"
panel_home
export XDG_RUNTIME_DIR=$work/run XDG_SESSION_TYPE=x11
mkdir -p "$XDG_RUNTIME_DIR" "$work/device-root/Hard Disk/ORVANE/LM40xxRemoteControl"
chmod 700 "$XDG_RUNTIME_DIR"
touch "$trace" "$work/power.log"
chown -R "$story_user" "$HOME" "$XDG_RUNTIME_DIR" "$work/device-root" "$trace" "$work/power.log"
start_screen 1024x768
start_buses
"${as_user[@]}" gsettings set org.gnome.shell enabled-extensions "['$extension']"
# The extension draws icons a little translucent unless told otherwise.
"${as_user[@]}" gsettings set org.gnome.shell.extensions.appindicator icon-opacity 255
status_notifier_story "${as_user[@]}" env -u WAYLAND_DISPLAY
