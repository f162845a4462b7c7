#!/usr/bin/env bash
# The real OrvLmServiceTool in Plasma's system tray on Xvfb: kded5 with its status notifier
# watcher (loaded by a call, as no session manager loads it here), then plasmashell, whose tray
# is the host, run with the tool by a user of the story's own on private buses. The panel is
# set to 48 pixels with the tray's icons scaled to fit, so that they are drawn at 32 pixels:
# the icon shows at that size, pixel for pixel; the right button opens the host's menu, which
# reads one way while the window is hidden, another once a click on the icon has shown it,
# and as before once its first item has hidden it again; plasmashell ended and started again
# (the watcher stays with kded5) shows the icon again; the menu's second item, "Exit", ends the
# tool with 0. Screenshots go to the artefacts.
# Usage: plasma_story.sh TOOL ARTIFACT_DIR. Exits 77 (skip) without Plasma or the display tools.
set -euo pipefail
story=plasma
tool=$1
artifacts=$2
needed=(plasmashell kded5 setpriv useradd)
if [ ! -d /usr/share/plasma/shells/org.kde.plasma.desktop ]; then
    echo "SKIP: Plasma's desktop shell is not installed"
    exit 77
fi
source "$(dirname "$0")/panel_story.sh"
story_user=orvlm-plasma
source "$(dirname "$0")/story_user.sh"

strip=1024x48+0+720
# Its menus open above the icon at the right; the control window shows at the top left. The
# panel lights up the tray's cell under the pointer.
menu_area=500x400+524+328
icon_button="0,720 1023,767"

kded_on_bus() {
    gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.NameHasOwner org.kde.kded5 2>/dev/null | grep -q true
}
watcher_loaded() {
    gdbus call --session -d org.kde.kded5 -o /kded -m org.kde.kded5.loadModule \
        statusnotifierwatcher 2>/dev/null | grep -q true
}
# kded5's watcher says a host is registered even once plasmashell has gone: the shell's own
# name on the bus tells.
shell_on_bus() {
    gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.NameHasOwner org.kde.plasmashell 2>/dev/null | grep -q true
}
shell_gone() { ! shell_on_bus; }

panel_pid=""
start_panel() {
    "${as_user[@]}" plasmashell >>"$work/plasmashell.log" 2>&1 &
    panel_pid=$!
    pids+=("$panel_pid")
    wait_for "plasmashell is on the bus" shell_on_bus
    wait_for "plasmashell's tray registers as the host" watcher_owned
}

# The panel's layout is made at the first start, with the tray; its thickness and the tray's
# icon size are set through the shell's scripting, written to the user's configuration and
# read at the next start.
shell_script() {
    gdbus call --session -d org.kde.plasmashell -o /PlasmaShell \
        -m org.kde.PlasmaShell.evaluateScript "$1" 2>&1
}
configured() {
    grep -q '^scaleIconsToFit=true' "$XDG_CONFIG_HOME/plasma-org.kde.plasma.desktop-appletsrc" &&
        grep -q '^thickness=48' "$XDG_CONFIG_HOME/plasmashellrc"
} 2>/dev/null
set_up_panel() {
    start_panel
    local said
    said=$(shell_script '
        var panel = panels()[0];
        panel.height = 48;
        var tray = panel.widgets("org.kde.plasma.systemtray")[0];
        var icons = desktopById(tray.readConfig("SystrayContainmentId"));
        icons.currentConfigGroup = ["General"];
        icons.writeConfig("scaleIconsToFit", true);
        print("set up");')
    [[ $said == *"set up"* ]] || fail "the panel cannot be set up: $said"
    wait_for "plasmashell writes the panel's settings" configured
    stop_process "$panel_pid"
    wait_for "plasmashell leaves the bus" shell_gone
}

restart_panel() {
    stop_process "$panel_pid"
    wait_for "plasmashell leaves the bus" shell_gone
    running "$tool_pid" || fail "the tool ended with the panel"
    start_panel
}

open_menu() { xdotool mousemove "$ix" "$iy" click 3; }
activate() { xdotool mousemove "$ix" "$iy" click 1; }

user_session
start_screen 1024x768
start_buses
set_up_started=$SECONDS
"${as_user[@]}" kded5 >"$work/kded5.log" 2>&1 &
pids+=($!)
# The call waits for the kded5 started here: made earlier, it would have the bus start another.
wait_for "kded5 is on the bus" kded_on_bus
wait_for "kded5 loads the status notifier watcher" watcher_loaded
set_up_panel
echo "Plasma set up in $((SECONDS - set_up_started)) s"
status_notifier_story "${as_user[@]}" env -u WAYLAND_DISPLAY
