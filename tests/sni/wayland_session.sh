#!/usr/bin/env bash
# The Wayland half of the waybar story (sni_story.sh), run as the story's own user inside
# dbus-run-session: a headless sway with XWayland, waybar with its tray, and the tool started
# by sway, so that it has sway's WAYLAND_DISPLAY and DISPLAY. It drives the tool as a host
# does over the bus and takes screenshots; the story checks what it left in $D.
# Usage: wayland_session.sh (D, the story's folder, in the environment, with run/ 0700 and
# tool.sh, which starts the tool and writes its pid and exit status).
set -u
log() { echo "$*" >>"$D/session.log"; }
until_true() {
    local deadline=$((SECONDS + 30))
    until "$@"; do
        ((SECONDS < deadline)) || { log "timed out: $*"; return 1; }
        sleep 0.05
    done
}
traced() { grep -q -- "$1" "$D/trace.log" 2>/dev/null; }
has_socket() { ls "$XDG_RUNTIME_DIR" | grep -q '^wayland-[0-9]*$'; }
watcher_owned() {
    gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
        -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
        IsStatusNotifierHostRegistered 2>/dev/null | grep -q true
}

export XDG_RUNTIME_DIR=$D/run HOME=$D/run WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1
export WLR_RENDERER=pixman
printf 'output HEADLESS-1 resolution 800x600\nxwayland enable\n' >"$D/sway.conf"
printf '{"position": "bottom", "height": 30, "modules-right": ["tray"], "tray": {"icon-size": 22}}\n' \
    >"$D/waybar.json"
sway -c "$D/sway.conf" >"$D/sway.log" 2>&1 &
sway_pid=$!
until_true has_socket || exit 1
export WAYLAND_DISPLAY=$(ls "$XDG_RUNTIME_DIR" | grep -m1 '^wayland-[0-9]*$')
export SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock | head -n1)
waybar -c "$D/waybar.json" >"$D/waybar.log" 2>&1 &
waybar_pid=$!
if until_true watcher_owned; then
    swaymsg exec "sh $D/tool.sh" >/dev/null
    if until_true traced "registered with the status notifier watcher"; then
        item=$(gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
            -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
            RegisteredStatusNotifierItems | grep -o ':[0-9.]*' | head -n1)
        sleep 1  # waybar draws the new item
        grim "$D/panel.png"
        gdbus call --session -d "$item" -o /StatusNotifierItem \
            -m org.kde.StatusNotifierItem.Activate -- 0 0 >/dev/null
        if until_true traced "x11 window 0x[0-9a-f]* mapped"; then
            sleep 1  # XWayland and sway draw the window
            grim "$D/window.png"
        fi
        gdbus call --session -d "$item" -o /MenuBar -m com.canonical.dbusmenu.Event \
            -- 2 clicked '<0>' 0 >/dev/null
        until_true test -s "$D/tool.status"
    fi
fi
kill "$waybar_pid" "$sway_pid" 2>/dev/null
wait
