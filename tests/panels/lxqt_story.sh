#!/usr/bin/env bash
# The real OrvLmServiceTool in lxqt-panel's status notifier plugin (its watcher and host; Qt's
# menus from the item's dbusmenu) on Xvfb under openbox, with a panel.conf of the story's own:
# the icon shows at a size the tool draws, pixel for pixel; the host's menu reads one way
# while the window is hidden, another once a click on the icon has shown it, and as before
# once its first item has hidden it again; the panel ended and started again shows the icon
# again; the menu's second item, "Exit", ends the tool with 0. Screenshots go to the artefacts.
# Usage: lxqt_story.sh TOOL ARTIFACT_DIR. Exits 77 (skip) without lxqt-panel or the display tools.
set -euo pipefail
story=lxqt
tool=$1
artifacts=$2
needed=(lxqt-panel openbox)
source "$(dirname "$0")/panel_story.sh"

# The panel is 40 pixels high, so that its 32 pixel icons are drawn at that size.
strip=800x40+0+560
# Its menus open above the icon at the right; openbox puts the control window at the top left.
menu_area=400x300+400+260
write_panel_conf() {
    mkdir -p "$XDG_CONFIG_HOME/lxqt"
    cat >"$XDG_CONFIG_HOME/lxqt/panel.conf" <<'CONF'
panels=panel1

[panel1]
plugins=statusnotifier
position=Bottom
desktop=0
panelSize=40
iconSize=32
lineCount=1

[statusnotifier]
alignment=Right
type=statusnotifier
CONF
}

panel_pid=""
start_panel() {
    lxqt-panel >>"$work/panel.log" 2>&1 &
    panel_pid=$!
    pids+=("$panel_pid")
    wait_for "the panel's plugin owns the watcher's name" watcher_owned
}

restart_panel() {
    stop_process "$panel_pid"
    wait_for "the tool sees the watcher go" traced "status notifier watcher went away"
    start_panel
    wait_for "the icon registers with the new panel" traced_more_than "registered with the status" 1
}

open_menu() { xdotool mousemove "$ix" "$iy" click 3; }
activate() { xdotool mousemove "$ix" "$iy" click 1; }

panel_home
write_panel_conf
start_screen 800x600
start_bus
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for "openbox manages the screen" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
status_notifier_story env -u WAYLAND_DISPLAY
