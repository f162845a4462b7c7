#!/usr/bin/env bash
# The real OrvLmServiceTool in tint2's system tray (XEmbed) on Xvfb under openbox, the panel
# across the bottom of the screen with its tray only: the icon docks and shows at a size the
# tool draws, pixel for pixel; the right button opens the program's menu, "Show"/"Exit" while
# the window is hidden and "Hide"/"Exit" while it is shown; a double-click shows the control
# window, the menu's "Hide" hides it; tint2 ended and started again has the icon docked and
# shown again; the menu's "Exit" ends the tool with 0. Screenshots go to the artefacts.
# Usage: tint2_story.sh TOOL ARTIFACT_DIR. Exits 77 (skip) without tint2 or the display tools.
set -euo pipefail
story=tint2
tool=$1
artifacts=$2
needed=(tint2 openbox)
source "$(dirname "$0")/panel_story.sh"
# No session bus: a status notifier host of the desktop running the tests would take the icon.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus

strip=800x40+0+560
# The menu opens above the icon at the left; openbox puts the control window at the top left.
menu_area=400x300+0+260
write_tint2rc() {
    mkdir -p "$XDG_CONFIG_HOME/tint2"
    cat >"$XDG_CONFIG_HOME/tint2/tint2rc" <<'RC'
panel_items = S
panel_size = 100% 32
panel_position = bottom center horizontal
panel_layer = top
strut_policy = follow_size
systray_padding = 4 0 4
systray_icon_size = 0
RC
}

panel_pid=""
start_panel() {
    tint2 -c "$XDG_CONFIG_HOME/tint2/tint2rc" >>"$work/tint2.log" 2>&1 &
    panel_pid=$!
    pids+=("$panel_pid")
}

open_menu() { xdotool mousemove "$ix" "$iy" click 3; }

# The program's own menu, opened by the right button on the icon: its labels as traced.
tray_menu() {
    local expected=$1 before
    before=$(trace_count "x11 menu open")
    menu_shot "$2"
    wait_for "the menu holds the keyboard" traced_more_than "x11 menu open" "$before"
    grep "x11 menu \"" "$trace" | tail -n1 | grep -q "menu \"$expected\"" ||
        fail "the menu is not \"$expected\": $(grep "x11 menu \"" "$trace" | tail -n1)"
}

panel_home
write_tint2rc
start_screen 800x600
HOME=$work/home openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for "openbox manages the screen" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
start_panel
start_tool
wait_for "the icon docks in tint2" traced "x11 tray icon 1 of window .* docked"
expect_icon icon

tray_menu "Show|Exit" hidden
xdotool key Escape
wait_for "Escape closes the menu" traced "user menu 0x[0-9a-f]* ended with 0"

xdotool mousemove "$ix" "$iy" click --repeat 2 --delay 80 1
wait_for "a double-click shows the control window" traced "user window 0x[0-9a-f]* shown"
tray_menu "Hide|Exit" shown
xdotool key Down Return
wait_for "\"Hide\" hides the control window" traced "user window 0x[0-9a-f]* hidden"

stop_process "$panel_pid"
# tint2 gives its icons back as it ends, or the tool sees the tray's window go.
wait_for "the tool sees the tray go" \
    traced "icon 1 of window .* waits for a notification area\|the notification area went away"
start_panel
wait_for "the icon docks in the new tint2" traced_more_than "x11 tray icon 1 of window .* docked" 1
expect_icon icon_again

tray_menu "Show|Exit" exit
xdotool key Down Down Return
expect_exit_code_0
traced "x11 tray icon 1 of window .* undocked" || fail "the icon was not undocked"
echo "PASS"
