#!/usr/bin/env bash
# One story of the real OrvLmServiceTool and a status notifier host:
#   bus   on a private session bus with a watcher of the tests' own (test_watcher): a start
#         with neither display nor bus maps no X11 and no D-Bus library; one whose DISPLAY and
#         bus name none that opens keeps no X11 library and no presenter module (GLib's own
#         libraries are never unloaded); with the bus the icon
#         registers as an item whose properties carry every icon size, the tip and the menu;
#         Activate shows the control window; the menu reads "Show"/"Exit" while it is hidden
#         and "Hide"/"Exit" while it is shown; the watcher going away and coming back has the
#         item registered again, and so does a watcher that takes over the name; "Hide" clicked
#         hides the window, "Exit" clicked ends the tool with 0.
#   fallback  on an X display with trayer and the test watcher: the icon is an item, not
#         docked; the watcher going away docks it in the X tray, its return takes it out
#         again; the item's ContextMenu opens the program's menu on the display, and while
#         it is open a host's GetLayout and AboutToShow are answered at once with its items.
#   properties  a host that reads the layout once with only "type" and "children-display", and
#         the labels once by GetGroupProperties (GNOME Shell's AppIndicator extension does so):
#         with the window shown or hidden again, the next AboutToShow has the item send
#         ItemsPropertiesUpdated with the new label.
#   hostile  calls no host sends are refused and change nothing: positions off any screen,
#         an EventGroup of more events than a menu has items, calls larger than any host's;
#         what lies at the limits is still taken, and the tool goes on answering.
#   stalled  the session bus stops answering after the item registered: SIGTERM still ends the
#         tool at once with 0.
#   wayland  a Wayland session without any X server: the item registers, the tool says once,
#         in the trace and on standard error, that its windows cannot be shown, even when the
#         item asks for the window, and keeps watching; SIGTERM ends it with 0.
#   waybar  waybar's tray on a headless sway with XWayland, all run by a user of the story's
#         own (sway refuses root): the icon shows in the bar, the host's Activate shows the
#         control window through XWayland, and the menu's "Exit" ends the tool with 0.
#   xfce  xfce4-panel's status tray on Xvfb as the host: the icon shows in the panel, a click
#         shows the control window, the right button opens the program's menu in the panel,
#         and its "Exit" ends the tool with 0. Screenshots go to the artefacts.
# Usage: sni_story.sh STORY TOOL ARTIFACT_DIR TEST_WATCHER. Exits 77 (skip) without the tools.
set -euo pipefail
story=$1
tool=$2
artifacts=$3
watcher=$4

needed=(dbus-daemon gdbus)
[ "$story" = fallback ] && needed+=(Xvfb trayer xdotool xwininfo import)
[ "$story" = waybar ] && needed+=(sway swaymsg waybar grim Xwayland runuser useradd convert dbus-run-session)
[ "$story" = xfce ] && needed+=(Xvfb xfce4-panel xdotool xwininfo import convert dbus-run-session)
for program in "${needed[@]}"; do
    if ! command -v "$program" >/dev/null; then
        echo "SKIP: $program is not installed"
        exit 77
    fi
done

source "$(dirname "$0")/../support/tool_story.sh"

logged() { grep -q -- "$2" "$work/$1" 2>/dev/null; }

expect_tool_ends_with_code_0() {
    expect_exit_code_0
    traced "shell icon delete" || fail "the icon was not deleted"
}

# Whether the running tool has a library of this name mapped.
maps() { grep -q -- "$1" "/proc/$tool_pid/maps"; }

# --- A private session bus and the test watcher ---------------------------------------------

start_bus() {
    dbus-daemon --session --nofork --nopidfile --print-address=5 5>"$work/bus" \
        2>"$work/bus.log" &
    pids+=($!)
    wait_for "the bus names its address" test -s "$work/bus"
    export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
}

watcher_pid=""
start_watcher() {
    "$watcher" "${@:2}" >"$work/$1" 2>&1 &
    watcher_pid=$!
    pids+=("$watcher_pid")
    wait_for "the test watcher owns its name" logged "$1" '^watching'
}

item=""
# A call to the tool's item: bus_call PATH INTERFACE.METHOD ARGS...
bus_call() {
    gdbus call --session -d "$item" -o "$1" -m "$2" -- "${@:3}" || fail "call $2 failed"
}
item_property() {
    bus_call /StatusNotifierItem org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem "$1"
}
layout() { bus_call /MenuBar com.canonical.dbusmenu.GetLayout 0 -1 '[]'; }

expect_contains() {
    local what=$1 text=$2
    shift 2
    local part
    for part in "$@"; do
        [[ $text == *"$part"* ]] || fail "$what lacks $part: $text"
    done
}

story_bus() {
    # Neither display nor bus: headless, no presenter module and no X11 or D-Bus library.
    start_tool env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR
    wait_for "the headless tool watches" traced "change notification"
    for library in libX11 libgio libdbus device_x11_presenter device_sni_presenter; do
        maps "$library" && fail "a headless start maps $library"
    done
    stop_process "$tool_pid"
    # A display and a bus that are named but do not open: the modules that found nothing are
    # unmapped again, with the X libraries they brought (GLib's stay, as they always do).
    local none=9000 before
    while [ -e "/tmp/.X11-unix/X$none" ]; do none=$((none + 1)); done
    before=$(trace_count "change notification")
    start_tool env -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR DISPLAY=":$none" \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
    wait_for "the tool watches again" traced_more_than "change notification" "$before"
    # The presenters connect after the start-up, so their outcome may come after the watcher.
    wait_for "the display :$none tried" traced "cannot open display"
    wait_for "the bus tried" traced "no session bus at unix:path=$work/no-bus"
    unmapped() {
        ! maps libX11 && ! maps device_x11_presenter && ! maps device_sni_presenter
    }
    wait_for "the modules that found nothing unmapped" unmapped
    stop_process "$tool_pid"

    start_bus
    start_watcher watcher.log
    start_tool env -u DISPLAY -u WAYLAND_DISPLAY
    wait_for "the watcher records the item" logged watcher.log '^registered '
    wait_for "the tool traces its registration" traced "registered with the status notifier watcher"
    item=$(awk '/^registered/ {print $2; exit}' "$work/watcher.log")
    maps libgio || fail "the status notifier presenter is not mapped"
    maps libX11 && fail "a start without a display maps libX11"

    local pixmaps
    pixmaps=$(item_property IconPixmap)
    expect_contains "IconPixmap" "$pixmaps" "(16, 16," "(32, 32," "(48, 48,"
    expect_contains "ToolTip" "$(item_property ToolTip)" "'Orvane LM Tool'"
    expect_contains "Title" "$(item_property Title)" "'Orvane LM Tool'"
    expect_contains "Status" "$(item_property Status)" "'Active'"
    expect_contains "Id" "$(item_property Id)" "'OrvLmServiceTool-1'"
    expect_contains "Menu" "$(item_property Menu)" "objectpath '/MenuBar'"

    local menu
    menu=$(layout)
    expect_contains "the menu while hidden" "$menu" "'label': <'Show'>" "'label': <'Exit'>"
    [[ $menu != *Hide* ]] || fail "the menu offers Hide while the window is hidden: $menu"
    bus_call /StatusNotifierItem org.kde.StatusNotifierItem.Activate 0 0 >/dev/null
    wait_for "Activate shows the control window" traced "user window 0x[0-9a-f]* shown"
    expect_contains "AboutToShow" "$(bus_call /MenuBar com.canonical.dbusmenu.AboutToShow 0)" \
        "(true,)"
    menu=$(layout)
    expect_contains "the menu while shown" "$menu" "(1, {'label': <'Hide'>" \
        "(2, {'label': <'Exit'>"

    stop_process "$watcher_pid"
    wait_for "the tool sees the watcher go" traced "status notifier watcher went away"
    running "$tool_pid" || fail "the tool ended with its watcher"
    start_watcher watcher-again.log
    wait_for "the new watcher records the item" logged watcher-again.log '^registered '
    wait_for "the tool registers again" traced_more_than "registered with the status" 1
    item=$(awk '/^registered/ {print $2; exit}' "$work/watcher-again.log")

    # A watcher that takes the name over from the running one gets the item too.
    local first=$watcher_pid
    start_watcher watcher-replacing.log --replace
    wait_for "the replacing watcher records the item" logged watcher-replacing.log '^registered '
    wait_for "the replaced watcher ends" ended "$first"
    item=$(awk '/^registered/ {print $2; exit}' "$work/watcher-replacing.log")

    bus_call /MenuBar com.canonical.dbusmenu.Event 1 clicked '<0>' 0 >/dev/null
    wait_for "Hide clicked hides the window" traced "user window 0x[0-9a-f]* hidden"
    bus_call /MenuBar com.canonical.dbusmenu.Event 2 clicked '<0>' 0 >/dev/null
    expect_tool_ends_with_code_0
    echo "PASS"
}

# The test watcher, the tool on the bus without a display, and its item's name in $item.
start_item() {
    start_bus
    start_watcher watcher.log
    start_tool env -u DISPLAY -u WAYLAND_DISPLAY
    wait_for "the item registers" traced "registered with the status notifier watcher"
    item=$(awk '/^registered/ {print $2; exit}' "$work/watcher.log")
}

story_properties() {
    start_item
    stdbuf -oL gdbus monitor --session --dest "$item" --object-path /MenuBar \
        >"$work/signals.log" 2>&1 &
    pids+=($!)
    # Its match rule is in place once the bus has answered what it asks after it.
    wait_for "the monitor watches the item" logged signals.log "is owned by"
    local menu
    menu=$(bus_call /MenuBar com.canonical.dbusmenu.GetLayout 0 -1 "['type', 'children-display']")
    [[ $menu != *label* ]] || fail "the layout carries labels it was not asked for: $menu"
    expect_contains "the labels read once" \
        "$(bus_call /MenuBar com.canonical.dbusmenu.GetGroupProperties '@ai []' '@as []')" \
        "(1, {'label': <'Show'>" "(2, {'label': <'Exit'>"
    bus_call /StatusNotifierItem org.kde.StatusNotifierItem.Activate 0 0 >/dev/null
    wait_for "Activate shows the control window" traced "user window 0x[0-9a-f]* shown"
    bus_call /MenuBar com.canonical.dbusmenu.AboutToShow 0 >/dev/null
    wait_for "the new label is told" logged signals.log \
        "ItemsPropertiesUpdated (\[(1, {'label': <'Hide'>})\]"
    grep "ItemsPropertiesUpdated" "$work/signals.log" | grep -q "Exit" &&
        fail "an unchanged label is told: $(grep ItemsPropertiesUpdated "$work/signals.log")"
    bus_call /MenuBar com.canonical.dbusmenu.Event 1 clicked '<0>' 0 >/dev/null
    wait_for "Hide clicked hides the window" traced "user window 0x[0-9a-f]* hidden"
    bus_call /MenuBar com.canonical.dbusmenu.AboutToShow 0 >/dev/null
    wait_for "the label is told again" logged signals.log \
        "ItemsPropertiesUpdated (\[(1, {'label': <'Show'>})\]"
    kill -TERM "$tool_pid"
    expect_tool_ends_with_code_0
    echo "PASS"
}

# A call that is to be refused: refused WHAT ERROR-NAME PATH METHOD ARGS...
refused() {
    local what=$1 error=$2 answer
    if answer=$(gdbus call --session -d "$item" -o "$3" -m "$4" -- "${@:5}" 2>&1); then
        fail "$what is taken: $answer"
    fi
    [[ $answer == *"$error"* ]] || fail "$what is refused with another error: $answer"
}

# An a(isvu) of N events on item ID with data of B bytes.
events() {
    local n=$1 id=$2 data group=""
    data=$(head -c "${3:-1}" /dev/zero | tr '\0' x)
    for ((i = 0; i < n; i++)); do group+="${group:+, }($id, 'hovered', <'$data'>, 0)"; done
    echo "[$group]"
}

story_hostile() {
    start_item
    local invalid=org.freedesktop.DBus.Error.InvalidArgs
    local limits=org.freedesktop.DBus.Error.LimitsExceeded
    local item_path=/StatusNotifierItem item_if=org.kde.StatusNotifierItem
    local menu_if=com.canonical.dbusmenu
    refused "ContextMenu at the least int" "$invalid" $item_path $item_if.ContextMenu 0 -2147483648
    refused "Activate at the most int" "$invalid" $item_path $item_if.Activate 2147483647 0
    refused "SecondaryActivate left of X's coordinates" "$invalid" \
        $item_path $item_if.SecondaryActivate -32769 0
    refused "ContextMenu below X's coordinates" "$invalid" $item_path $item_if.ContextMenu 0 32768
    refused "an EventGroup of 257 events" "$limits" /MenuBar $menu_if.EventGroup "$(events 257 1)"
    refused "an Event of 70000 bytes" "$limits" /MenuBar $menu_if.Event 1 hovered \
        "<'$(head -c 70000 /dev/zero | tr '\0' x)'>" 0
    refused "a GetLayout naming 70000 bytes of properties" "$limits" /MenuBar \
        $menu_if.GetLayout 0 -1 "['$(head -c 70000 /dev/zero | tr '\0' x)']"
    refused "an EventGroup of 256 events of 300 bytes" "$limits" /MenuBar $menu_if.EventGroup \
        "$(events 256 1 300)"
    # At the limits: taken.
    expect_contains "256 events on an unknown item" \
        "$(bus_call /MenuBar $menu_if.EventGroup "$(events 256 99)")" "([99, 99,"
    bus_call $item_path $item_if.SecondaryActivate -32768 32767 >/dev/null
    traced "refused" || fail "the refusals are not traced"
    running "$tool_pid" || fail "the tool ended"
    expect_contains "the menu after it all" "$(layout)" "'label': <'Show'>" "'label': <'Exit'>"
    kill -TERM "$tool_pid"
    expect_tool_ends_with_code_0
    echo "PASS"
}

story_stalled() {
    start_bus
    local bus_pid=${pids[-1]}
    start_watcher watcher.log
    start_tool env -u DISPLAY -u WAYLAND_DISPLAY
    wait_for "the item registers" traced "registered with the status notifier watcher"
    # The bus stops (as a dbus-daemon stopped in the debugger, or swapped out for good): the
    # tool's end does not wait for it.
    kill -STOP "$bus_pid"
    local started=$SECONDS
    kill -TERM "$tool_pid"
    expect_tool_ends_with_code_0
    ((SECONDS - started <= 3)) || fail "the end took $((SECONDS - started)) s"
    kill -CONT "$bus_pid"
    echo "PASS"
}

story_wayland() {
    start_bus
    start_watcher watcher.log
    start_tool env -u DISPLAY WAYLAND_DISPLAY=wayland-story
    wait_for "the item registers" traced "registered with the status notifier watcher"
    wait_for "the tool watches" traced "change notification"
    item=$(awk '/^registered/ {print $2; exit}' "$work/watcher.log")
    bus_call /StatusNotifierItem org.kde.StatusNotifierItem.Activate 0 0 >/dev/null
    wait_for "Activate reaches the program" traced "user window 0x[0-9a-f]* shown"
    local said
    said=$(grep -c "its windows cannot be shown; it keeps watching" "$work/tool.out" || true)
    [ "$said" -eq 1 ] || fail "standard error says $said times that the windows cannot be shown"
    [ "$(trace_count "the windows cannot be shown")" -eq 1 ] ||
        fail "the trace does not say once that the windows cannot be shown"
    kill -TERM "$tool_pid"
    expect_tool_ends_with_code_0
    echo "PASS"
}

story_fallback() {
    start_display
    trayer --edge bottom --align right --widthtype request --height 24 >"$work/trayer.log" 2>&1 &
    pids+=($!)
    wait_for "trayer is up" sh -c 'xwininfo -root -children | grep -q "\"trayer\""'
    start_bus
    start_watcher watcher.log
    start_tool env -u WAYLAND_DISPLAY
    wait_for "the item registers" traced "registered with the status notifier watcher"
    traced "tray icon 1 of window .* asked to dock" && fail "the icon asked trayer to dock it"

    stop_process "$watcher_pid"
    wait_for "the icon docks in the X tray" traced "x11 tray icon 1 of window .* docked"
    start_watcher watcher-again.log
    wait_for "the icon leaves the X tray" traced "x11 tray icon 1 of window .* undocked"
    wait_for "the item registers again" traced_more_than "registered with the status" 1
    item=$(awk '/^registered/ {print $2; exit}' "$work/watcher-again.log")

    # A host without menus of its own asks the item for its menu at the pointer.
    local before
    before=$(trace_count "x11 menu open")
    bus_call /StatusNotifierItem org.kde.StatusNotifierItem.ContextMenu 400 300 >/dev/null
    wait_for "the program's menu opens on the display" traced_more_than "x11 menu open" "$before"
    # While it is open, a host's requests are answered with its items, not after the bound.
    expect_contains "the layout while the menu is open" "$(layout)" "'label': <'Show'>" \
        "'label': <'Exit'>"
    bus_call /MenuBar com.canonical.dbusmenu.AboutToShow 0 >/dev/null
    traced "built no menu within" && fail "a host waited out the bound for the open menu"
    mkdir -p "$artifacts"
    import -window root -crop 240x140+380+180 +repage "$artifacts/sni_fallback_menu.png" || true
    xdotool key Escape
    wait_for "Escape closes the menu" traced "user menu 0x[0-9a-f]* ended with 0"
    kill -TERM "$tool_pid"
    expect_tool_ends_with_code_0
    echo "PASS"
}

# --- A real Wayland host: waybar on a headless sway ------------------------------------------

story_user=orvlm-story
icon_in() { # FILE GEOMETRY: the icon's blue in that part of a screenshot
    local box w h
    box=$(convert "$1" -crop "$2" +repage -fuzz 10% -fill black +opaque '#1E5AA8' -trim \
        -format '%w %h' info:) || return 1
    read -r w h <<<"$box"
    ((w >= 8 && h >= 8))
}

story_waybar() {
    id "$story_user" >/dev/null 2>&1 ||
        useradd --system --no-create-home --shell /usr/sbin/nologin "$story_user" ||
        fail "the story's user cannot be made"
    runuser -u "$story_user" -- test -x "$tool" || {
        echo "SKIP: the story's user cannot run $tool"
        exit 77
    }
    local d=$work/wayland
    mkdir -p "$d/run" "$d/device-root/Hard Disk/ORVANE/LM40xxRemoteControl"
    chmod 755 "$work"
    chmod 700 "$d/run"
    trace=$d/trace.log
    cat >"$d/tool.sh" <<TOOL
DEVICE_ROOT=$d/device-root DEVICE_TRACE=$trace DEVICE_POWER=record:$d/power.log \\
    DEVICE_RUNTIME=$d/none.sock "$tool" >"$d/tool.out" 2>&1 &
echo \$! >"$d/tool.pid"
wait \$!
echo \$? >"$d/tool.status"
TOOL
    chown -R "$story_user" "$d"
    # A clean environment, but for the sanitizers' settings of a sanitizer build.
    local keep=()
    for setting in ASAN_OPTIONS UBSAN_OPTIONS TSAN_OPTIONS; do
        [ -n "${!setting:-}" ] && keep+=("$setting=${!setting}")
    done
    runuser -u "$story_user" -- env -i PATH=/usr/local/bin:/usr/bin:/bin D="$d" "${keep[@]}" \
        dbus-run-session -- "$(dirname "$0")/wayland_session.sh" >"$work/session.log" 2>&1 &
    local session=$!
    pids+=("$session")
    wait_for "the Wayland session ends" ended "$session"
    forget "$session"
    [ -s "$d/session.log" ] && fail "the session: $(cat "$d/session.log")"
    mkdir -p "$artifacts"
    cp "$d/panel.png" "$artifacts/sni_waybar_panel.png" 2>/dev/null || true
    cp "$d/window.png" "$artifacts/sni_waybar_window.png" 2>/dev/null || true
    traced "x11 presenting on display" || fail "the tool did not present on XWayland"
    icon_in "$d/panel.png" 800x30+0+570 || fail "the icon is not in waybar's tray"
    traced "x11 window 0x[0-9a-f]* mapped" || fail "Activate did not show the control window"
    traced "menu item 2 (command" || fail "the menu's Exit did not reach the program"
    [ "$(cat "$d/tool.status" 2>/dev/null)" = 0 ] ||
        fail "the tool ended with $(cat "$d/tool.status" 2>/dev/null || echo nothing)"
    grep -q "cannot be shown" "$d/tool.out" && fail "the tool says it cannot show windows"
    echo "PASS"
}

# --- A real host: xfce4-panel's status tray on Xvfb -----------------------------------------

# A panel of its own with the status tray only, so that its first run asks nothing, across
# the bottom of the screen (the control window, with no window manager, shows at the top
# left); its settings daemon, started by the bus, reads them from here.
write_panel_settings() {
    local channel=$work/config/xfce4/xfconf/xfce-perchannel-xml
    mkdir -p "$channel"
    cat >"$channel/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=8;x=400;y=584"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
XML
    export HOME=$work XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
    export XDG_DATA_HOME=$work/data NO_AT_BRIDGE=1
}

# The panel's watcher owns its name and its host has registered with it.
watcher_owned() {
    gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
        -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
        IsStatusNotifierHostRegistered 2>/dev/null | grep -q true
}

# The icon's blue in the panel's strip: sets ix iy, its centre on the screen.
icon_shown() {
    local box
    box=$(import -window root -crop 800x40+0+560 +repage png:- 2>/dev/null |
        convert png:- -fuzz 10% -fill black +opaque '#1E5AA8' -trim -format '%w %h %X %Y' info:) ||
        return 1
    local w h x y
    read -r w h x y <<<"$box"
    # A trim of nothing leaves one pixel.
    ((w >= 8 && h >= 8)) || return 1
    ix=$((${x#+} + w / 2))
    iy=$((560 + ${y#+} + h / 2))
}

screenshot() {
    mkdir -p "$artifacts"
    import -window root -crop "$2" +repage "$artifacts/$1.png" || fail "no screenshot $1"
}

story_xfce() {
    start_display
    write_panel_settings
    start_bus
    xfce4-panel --disable-wm-check >"$work/panel.log" 2>&1 &
    pids+=($!)
    wait_for "the panel's status tray owns the watcher's name" watcher_owned
    start_tool env -u WAYLAND_DISPLAY
    wait_for "the icon registers with the panel" traced "registered with the status notifier watcher"
    wait_for "the panel reads the program's menu" traced "the program's menu taken"
    wait_for "the icon shows in the panel" icon_shown
    screenshot sni_xfce_icon 200x40+0+560

    xdotool mousemove "$ix" "$iy" click 1
    wait_for "a click on the icon shows the control window" traced "user window 0x[0-9a-f]* shown"
    local menus
    menus=$(trace_count "the program's menu taken")
    xdotool mousemove "$ix" "$iy" click 3
    wait_for "the right button has the program build its menu" \
        traced_more_than "the program's menu taken" "$menus"
    sleep 0.5  # the panel draws the menu with the new layout
    screenshot sni_xfce_menu 240x140+0+460
    # The menu reads "Hide", "Exit" now that the window is shown: down twice is "Exit".
    xdotool key Down Down Return
    wait_for "the host's Exit reaches the program" traced "menu item 2 (command"
    expect_tool_ends_with_code_0
    echo "PASS"
}

story_"$story"
