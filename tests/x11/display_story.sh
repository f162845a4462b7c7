#!/usr/bin/env bash
# One story of the real OrvLmServiceTool on an X display of its own:
#   tray_menu       the icon docks, named by its tip, no window shows, the control window's
#                   icon comes in every size; a double-click shows the control window;
#                   the tray menu, clear of the tray's strip, offers "Hide" or "Show" by the
#                   window's state, then "Exit";
#                   "Hide" hides, "Exit" ends the tool with code 0 and the icon undocked.
#   window_manager  under openbox: Ctrl+A opens the About box, its OK closes it; the "Hide"
#                   button hides the window, and so does the window manager's minimise; its
#                   close request ends the tool.
#   tray_appears    started with no notification area the icon waits, and docks when one
#                   appears, and again when the tray is replaced by a new one; Alt+Space opens the system menu and "About" opens the About box;
#                   SIGTERM ends the tool the orderly way.
#   display_lost    the X server goes away: the tool ends the orderly way with code 0.
#   menu_signal     SIGTERM while the tray menu is open ends the tool the orderly way: the
#                   menu goes, the icon is undocked and the exit code is 0.
#   modal_minimised under openbox: the About box minimised by the window manager (which takes
#                   its owner along) comes back with the control window on a double-click.
#   tray_replaced   a new notification area takes over from the running one: the icon moves
#                   to the new one, and stays there when the old one ends.
# Usage: display_story.sh STORY TOOL ARTIFACT_DIR REPLACING_TRAY. Exits 77 (skip) without the
# display tools.
set -euo pipefail
story=$1
tool=$2
artifacts=$3
replacing_tray=$4

for needed in Xvfb xdotool trayer xwininfo xprop import; do
    if ! command -v "$needed" >/dev/null; then
        echo "SKIP: $needed is not installed"
        exit 77
    fi
done
if [[ $story = window_manager || $story = modal_minimised ]] && ! command -v openbox >/dev/null; then
    echo "SKIP: openbox is not installed"
    exit 77
fi

source "$(dirname "$0")/../support/tool_story.sh"
# No session bus: a status notifier host of the desktop running the tests would take the icon
# from the story's tray.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus

# Conditions on the display that wait_for polls.
has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
visible() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
hidden() { ! visible "$1"; }
exists() { xdotool search --name "$1" >/dev/null 2>&1; }
gone() { ! exists "$1"; }

tray_pid=""
start_tray() {
    # A dock that reserves its strip of the screen, as panels do.
    trayer --edge bottom --align right --widthtype request --height 24 --SetDockType true \
        --SetPartialStrut true >>"$work/trayer.log" 2>&1 &
    tray_pid=$!
    pids+=("$tray_pid")
    wait_for "trayer is up" sh -c 'xwininfo -root -children | grep -q "\"trayer\""'
}

start_window_manager() {
    HOME=$work XDG_CONFIG_HOME=$work/config openbox --sm-disable >"$work/openbox.log" 2>&1 &
    pids+=($!)
    wait_for "openbox manages the screen" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
}

# Waits for the tool to end and checks its exit code and that the icon left the tray.
expect_tool_ends_with_code_0() {
    expect_exit_code_0
    traced "x11 tray icon 1 of window .* undocked" || fail "the icon was not undocked"
}

expect_tool_ends() {
    expect_tool_ends_with_code_0
    # The tray's own window no longer holds an embedded icon.
    if xwininfo -root -tree | grep -q '"OrvLmServiceTool"'; then
        fail "a window of the tool is still on the display"
    fi
}

# The windows of a name that are (embedded) or are not (plain) XEmbed clients: the icon's
# window is named by its tip, as its tooltip is.
embedded() {
    local w
    for w in $(xdotool search "${@:2}" --name "$1" 2>/dev/null); do
        xprop -id "$w" _XEMBED_INFO | grep -q ' = ' && echo "$w"
    done
}
plain() {
    local w
    for w in $(xdotool search "${@:2}" --name "$1" 2>/dev/null); do
        xprop -id "$w" _XEMBED_INFO | grep -q ' = ' || echo "$w"
    done
}
tip_visible() { [ -n "$(plain '^Orvane LM Tool$' --onlyvisible)" ]; }

control=""
icon=""
find_windows() {
    control=$(xdotool search --name '^Orvane LM Service Tool$' | head -n1)
    icon=$(embedded '^Orvane LM Tool$' | head -n1)
    [ -n "$control" ] && [ -n "$icon" ]
}

# Geometry of a window on the screen: sets gx gy gw gh.
geometry() {
    local info
    info=$(xwininfo -id "$1")
    gx=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
    gy=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
    gw=$(awk '/Width:/ {print $2}' <<<"$info")
    gh=$(awk '/Height:/ {print $2}' <<<"$info")
}

# A screenshot of a screen area into the artefacts, clamped to the screen.
screenshot() {
    local name=$1 x=$2 y=$3 w=$4 h=$5
    ((x < 0)) && { w=$((w + x)); x=0; }
    ((y < 0)) && { h=$((h + y)); y=0; }
    ((x + w > 800)) && w=$((800 - x))
    ((y + h > 600)) && h=$((600 - y))
    mkdir -p "$artifacts"
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$artifacts/$name.png" ||
        fail "no screenshot $name"
}

# A framed window with its frame (from _NET_FRAME_EXTENTS) and a margin.
screenshot_window() {
    local name=$1 window=$2 left=0 right=0 top=0 bottom=0 extents
    geometry "$window"
    extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | grep -o '[0-9]*, [0-9]*, [0-9]*, [0-9]*' || true)
    if [ -n "$extents" ]; then
        IFS=', ' read -r left right top bottom <<<"$extents"
    fi
    screenshot "$name" $((gx - left - 8)) $((gy - top - 8)) $((gw + left + right + 16)) \
        $((gh + top + bottom + 16))
}

# Real pointer motion, then clicks, so the server's timestamps decide the double-click.
click_icon() {
    geometry "$icon"
    xdotool mousemove $((gx + gw / 2)) $((gy + gh / 2))
    xdotool click "$@"
}

open_tray_menu() {
    local expected=$1 before
    before=$(trace_count "x11 menu open")
    click_icon 3
    wait_for "the tray menu is open" visible '^menu$'
    # Keys sent before the menu holds the keyboard would go elsewhere.
    wait_for "the menu holds the keyboard" traced_more_than "x11 menu open" "$before"
    grep "x11 menu \"" "$trace" | tail -n1 | grep -q "menu \"$expected\"" ||
        fail "the tray menu is not \"$expected\": $(grep "x11 menu \"" "$trace" | tail -n1)"
}

expect_docked_and_hidden() {
    wait_for "the icon is docked" traced "x11 tray icon 1 of window .* docked"
    wait_for "the tool's windows exist" find_windows
    local parent
    parent=$(xwininfo -tree -id "$icon" | awk '/Parent window id/ {print $4}')
    [ "$parent" != "$(xwininfo -root | awk '/Window id/ {print $4}')" ] ||
        fail "the icon window is not embedded in the tray"
    hidden '^Orvane LM Service Tool$' || fail "the control window is shown at start"
}

# A double-click on the tray icon, and the control window is shown.
double_click_shows() {
    click_icon --repeat 2 --delay 80 1
    wait_for "$1" visible '^Orvane LM Service Tool$'
}

# The window manager activates the control window, and it has the keyboard.
activate_control() {
    xdotool windowactivate --sync "$control"
    wait_for "$1" has_focus "$control"
}

story_tray_menu() {
    start_display
    start_tray
    start_tool
    expect_docked_and_hidden
    # The control window offers the window manager every size of its icon.
    local sizes
    sizes=$(xprop -id "$control" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
    [ "$sizes" = "Icon (16 x 16) Icon (32 x 32) Icon (48 x 48) " ] ||
        fail "_NET_WM_ICON holds $sizes"

    # The tip shows while the pointer rests on the icon.
    geometry "$icon"
    xdotool mousemove $((gx + gw / 2)) $((gy + gh / 2))
    wait_for "the tip shows" tip_visible
    screenshot x11-tray-icon $((gx - 150)) $((gy - 40)) 180 $((gh + 48))

    double_click_shows "a double-click shows the control window"
    # Made before the display came, it is as large as its template (212 x 49 dialog units) in
    # the units of its font on this display.
    local units
    units=$(grep -o "made before the display came, .*; its font's here are [0-9]*x[0-9]*" "$trace" |
        head -n1 | grep -o '[0-9]*x[0-9]*$') || fail "no dialog units traced"
    geometry "$control"
    [ "$gw" -eq $((212 * ${units%x*} / 4)) ] && [ "$gh" -eq $((49 * ${units#*x} / 8)) ] ||
        fail "the control window is ${gw}x${gh} for dialog units $units"

    open_tray_menu "Hide|Exit"
    geometry "$(xdotool search --onlyvisible --name '^menu$' | head -n1)"
    ((gy + gh <= 600 - 24)) || fail "the menu (${gh} high at $gy) covers the tray's strip"
    screenshot x11-tray-menu $((gx - 12)) $((gy - 12)) $((gw + 60)) $((gh + 60))
    # "Hide" by a click on the first item.
    xdotool mousemove $((gx + gw / 2)) $((gy + 12))
    xdotool click 1
    wait_for "\"Hide\" hides the control window" hidden '^Orvane LM Service Tool$'
    wait_for "the menu is gone" hidden '^menu$'
    running "$tool_pid" || fail "the tool ended on \"Hide\""

    # A click outside dismisses the menu and changes nothing.
    open_tray_menu "Show|Exit"
    xdotool mousemove 100 100
    xdotool click 1
    wait_for "a click outside dismisses the menu" hidden '^menu$'
    hidden '^Orvane LM Service Tool$' || fail "dismissing the menu showed the window"

    # "Exit" by the keyboard.
    open_tray_menu "Show|Exit"
    xdotool key Down Down Return
    expect_tool_ends
}

story_window_manager() {
    start_display
    # The window manager first, so that it places the tray once and leaves it there.
    start_window_manager
    start_tray
    start_tool
    expect_docked_and_hidden

    double_click_shows "a double-click shows the control window"
    wait_for "openbox frames the window" sh -c "xprop -id $control _NET_FRAME_EXTENTS | grep -q ="
    activate_control "the control window has the focus"
    screenshot_window x11-control-window "$control"

    xdotool key ctrl+a
    wait_for "Ctrl+A opens the About box" visible '^About OrvLmServiceTool$'
    local about
    about=$(xdotool search --onlyvisible --name '^About OrvLmServiceTool$' | head -n1)
    wait_for "openbox frames the About box" sh -c "xprop -id $about _NET_FRAME_EXTENTS | grep -q ="
    screenshot_window x11-about-box "$about"
    geometry "$(xdotool search --onlyvisible --name '^OK$' | head -n1)"
    xdotool mousemove $((gx + gw / 2)) $((gy + gh / 2))
    xdotool click 1
    wait_for "OK closes the About box" gone '^About OrvLmServiceTool$'
    visible '^Orvane LM Service Tool$' || fail "closing the About box hid the control window"

    # A click on the "Hide" push button, the left one of the two, hides the window.
    local button
    button=$(xwininfo -children -id "$control" | awk '/^ +0x/ {split($NF, at, "+"); print at[2], $1}' |
        sort -n | head -n1 | cut -d' ' -f2)
    [ -n "$button" ] || fail "the control window has no buttons"
    geometry "$button"
    xdotool mousemove $((gx + gw / 2)) $((gy + gh / 2))
    xdotool click 1
    wait_for "the \"Hide\" button hides the window" hidden '^Orvane LM Service Tool$'
    double_click_shows "a double-click shows the window again"

    # The window manager's minimise hides the window instead.
    local withdrawn
    withdrawn=$(trace_count "x11 window .* withdrawn")
    xdotool windowminimize "$control"
    wait_for "the minimise is seen" traced "x11 window .* minimised by the window manager"
    wait_for "the minimise hides the window" \
        traced_more_than "x11 window .* withdrawn" "$withdrawn"
    hidden '^Orvane LM Service Tool$' || fail "the minimised window is still shown"
    running "$tool_pid" || fail "the tool ended on a minimise"

    double_click_shows "a double-click shows the window again"
    wait_for "openbox maps the frame again" sh -c "xprop -id $control WM_STATE | grep -q Normal"
    activate_control "the control window has the focus again"
    # Alt+F4 is openbox's close: the close request ends the whole tool.
    xdotool key alt+F4
    wait_for "the close request arrives" traced "x11 close request for window"
    expect_tool_ends
}

story_tray_appears() {
    start_display
    start_tool
    wait_for "the icon waits for a notification area" \
        traced "no notification area on the display; tray icon 1 waits"
    start_tray
    wait_for "the icon docks when the tray appears" traced "x11 tray icon 1 of window .* docked"
    wait_for "the tool's windows exist" find_windows

    # A tray that ends and a new one that starts: the icon waits, then docks with the new one.
    stop_process "$tray_pid"
    wait_for "the icon sees the tray go" traced "x11 tray icon 1 of window .* waits for a notification area"
    start_tray
    wait_for "the icon docks with the new tray" \
        traced_more_than "x11 tray icon 1 of window .* docked" 1

    double_click_shows "a double-click shows the control window"
    # Shown, the window is active: it has the keyboard with no window manager to give it.
    wait_for "the shown window has the keyboard" has_focus "$control"
    xdotool key alt+space
    wait_for "Alt+Space opens the system menu" traced "x11 system menu of window .* open"
    grep "x11 menu \"" "$trace" | tail -n1 | grep -q 'About"' ||
        fail "the system menu has no \"About\": $(grep "x11 menu \"" "$trace" | tail -n1)"
    geometry "$(xdotool search --onlyvisible --name '^menu$' | head -n1)"
    screenshot x11-system-menu $((gx - 12)) $((gy - 12)) $((gw + 60)) $((gh + 60))
    # "About" is the last item.
    xdotool key Up Return
    wait_for "\"About\" opens the About box" visible '^About OrvLmServiceTool$'
    traced "x11 system menu of window .*: 40002 chosen" || fail "the choice was not 40002"

    kill -TERM "$tool_pid"
    expect_tool_ends
}

story_menu_signal() {
    start_display
    start_tray
    start_tool
    expect_docked_and_hidden
    open_tray_menu "Show|Exit"
    kill -TERM "$tool_pid"
    expect_tool_ends
    hidden '^menu$' || fail "the menu is still on the display"
}

story_modal_minimised() {
    start_display
    start_window_manager
    start_tray
    start_tool
    expect_docked_and_hidden
    double_click_shows "a double-click shows the control window"
    activate_control "the control window has the focus"
    xdotool key ctrl+a
    wait_for "Ctrl+A opens the About box" visible '^About OrvLmServiceTool$'
    local about
    about=$(xdotool search --onlyvisible --name '^About OrvLmServiceTool$' | head -n1)
    xdotool windowminimize "$about"
    wait_for "the About box is minimised" hidden '^About OrvLmServiceTool$'
    wait_for "its owner goes with it" hidden '^Orvane LM Service Tool$'
    double_click_shows "the control window is back"
    wait_for "the About box is back with it" visible '^About OrvLmServiceTool$'
    xdotool key Escape
    wait_for "Escape closes the About box" gone '^About OrvLmServiceTool$'
    kill -TERM "$tool_pid"
    expect_tool_ends
}

story_tray_replaced() {
    start_display
    start_tray
    start_tool
    expect_docked_and_hidden
    "$replacing_tray" >"$work/replacing-tray.out" 2>&1 &
    pids+=($!)
    local icon_id new_tray parent
    icon_id=$(printf '0x%x' "$icon")
    wait_for "the new notification area embeds the icon" \
        grep -q "^embedded $icon_id$" "$work/replacing-tray.out"
    new_tray=$(awk '/^tray / {print $2}' "$work/replacing-tray.out")
    parent=$(xwininfo -tree -id "$icon" | awk '/Parent window id/ {print $4}')
    [ "$parent" = "$new_tray" ] || fail "the icon is in $parent, not in the new area $new_tray"
    stop_process "$tray_pid"
    parent=$(xwininfo -tree -id "$icon" | awk '/Parent window id/ {print $4}')
    [ "$parent" = "$new_tray" ] || fail "the icon left the new area when the old one ended"
    kill -TERM "$tool_pid"
    expect_tool_ends
}

story_display_lost() {
    start_display
    start_tray
    start_tool
    expect_docked_and_hidden
    stop_process "$xvfb_pid"
    expect_tool_ends_with_code_0
    grep -q "The X display connection was lost." "$work/tool.out" ||
        fail "the tool did not say that the display was lost"
}

"story_$story"
echo "PASS ($story)"
