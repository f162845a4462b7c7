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
source "$(dirname "$0")/story_user.sh"

strip=1024x32+0+0
# The shell lights the whole button up and names the shown window in the bar.
icon_button="0,0 1023,31"
# Its menus open below the bar at the right; the control window shows in the middle.
menu_area=424x300+600+32

overview() {
    gdbus call --session -d org.gnome.Shell -o /org/gnome/Shell \
        -m org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive 2>/dev/null |
        grep -q "$1"
}

panel_pid=""
start_panel() {
    "${as_user[@]}" gnome-shell --x11 --replace >>"$work/shell.log" 2>&1 &
    panel_pid=$!
    pids+=("$panel_pid")
    wait_for "the extension owns the watcher's name" watcher_owned
    # The shell starts in the overview; Escape leaves it, once the shell takes keys.
    wait_for "the shell shows its overview" overview true
    local deadline=$((SECONDS + 30))
    until overview false; do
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

# The menus are those of the desktop, not of the overview.
open_menu() {
    overview false || fail "the shell is in its overview"
    xdotool mousemove "$ix" "$iy" click 1
}
activate() { xdotool mousemove "$ix" "$iy" click --repeat 2 --delay 80 1; }
# The shell's menu takes no keys from the test's keyboard: item N of the two is clicked,
# the menu's rows between its 6 pixel margins.
choose_item() {
    local w h x y
    IFS=x+ read -r w h x y <<<"$mbox"
    xdotool mousemove $((x + w / 2)) $((y + 6 + (2 * $1 - 1) * (h - 12) / 4)) click 1
}

user_session
start_screen 1024x768
start_buses
"${as_user[@]}" gsettings set org.gnome.shell enabled-extensions "['$extension']"
# The extension draws icons a little translucent unless told otherwise.
"${as_user[@]}" gsettings set org.gnome.shell.extensions.appindicator icon-opacity 255
# The shell's own notices (such as no display manager to register with) stay out of the way.
"${as_user[@]}" gsettings set org.gnome.desktop.notifications show-banners false
status_notifier_story "${as_user[@]}" env -u WAYLAND_DISPLAY
