# What the stories of the tool in a real panel share; sourced by each panel's story after
# `set -euo pipefail`, with `story` (the panel's name), `tool`, `artifacts` and `needed` (the
# programs the panel's story runs) set. Built on tool_story.sh ($work, `pids`, the trace,
# start_tool, fail, wait_for): a story skips with 77 when a program it needs is missing. Then:
#   start_screen WxH    an Xvfb display of its own (the server picks a free number)
#   start_bus           a private session bus
#   panel_home          HOME and the XDG folders inside the story, for the panel and what its
#                       bus starts
#   expect_icon NAME    the icon shows in the panel's strip (`strip`, a geometry) at a size the
#                       tool draws, pixel for pixel the tool's own image; a screenshot NAME
#   menu_shot NAME      the host's menu, opened by the story's open_menu, as it differs from the
#                       screen without it: $work/menu-NAME.png, and a screenshot NAME
#   same_menu A B / other_menu A B    two such menus read alike, or not
#   status_notifier_story ENV...      the story of a status notifier host, over the hooks the
#                       panel's story defines (see there); ENV... goes before the tool
for program in "${needed[@]}" Xvfb xdotool xwininfo xprop import convert compare dbus-daemon \
    gdbus; do
    if ! command -v "$program" >/dev/null; then
        echo "SKIP: $program is not installed"
        exit 77
    fi
done

source "$(dirname "${BASH_SOURCE[0]}")/../support/tool_story.sh"
icon_file=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../service_tool/resources" && pwd)/OrvLmServiceTool.ico

screen_w=0
screen_h=0
start_screen() {
    screen_w=${1%x*}
    screen_h=${1#*x}
    Xvfb -displayfd 5 -screen 0 "${1}x24" -nolisten tcp -noreset 5>"$work/display" \
        2>"$work/xvfb.log" &
    pids+=($!)
    wait_for "Xvfb names its display" test -s "$work/display"
    export DISPLAY=":$(head -n1 "$work/display")"
    wait_for "the display answers" sh -c 'xwininfo -root >/dev/null'
}

start_bus() {
    dbus-daemon --session --nofork --nopidfile --print-address=5 5>"$work/bus" \
        2>"$work/bus.log" &
    pids+=($!)
    wait_for "the bus names its address" test -s "$work/bus"
    export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
}

panel_home() {
    export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
    export XDG_DATA_HOME=$work/home/.local/share XDG_STATE_HOME=$work/home/.local/state
    export NO_AT_BRIDGE=1
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME"
}

shot() { import -window root "$1" 2>/dev/null; }

screenshot() {
    mkdir -p "$artifacts"
    cp "$1" "$artifacts/panels_${story}_$2.png" || fail "no screenshot $2"
}

# The icon's blue square in the strip: sets isize (the size the tool drew), ix iy (its
# centre) and ibox (its square on the screen). The square's blue part is 14, 26 and 40 pixels
# wide in the tool's 16, 32 and 48 pixel images; the largest blue patch is taken, as a panel's
# text may have blue fringes.
icon_square() {
    local box w h x y sx sy
    box=$(convert "$1" -crop "$strip" +repage -fuzz 10% -fill black +opaque '#1E5AA8' \
        -fill white -opaque '#1E5AA8' -define connected-components:verbose=true \
        -connected-components 8 null: 2>/dev/null |
        awk '/srgb\(255,255,255\)/ && $4 > most { most = $4; box = $2 } END { print box }')
    IFS=x+ read -r w h x y <<<"$box"
    IFS=x+ read -r _ _ sx sy <<<"$strip"
    [ -n "$box" ] && ((w >= 8 && h >= 8)) || return 1
    case "$w.$h" in
        14.14) isize=16 ;;
        26.26) isize=32 ;;
        40.40) isize=48 ;;
        *) isize="${w}x${h}" ;;
    esac
    ix=$((sx + x + w / 2))
    iy=$((sy + y + h / 2))
    local margin=$(((${isize%%x*} - w) / 2))
    ibox="${isize}x${isize}+$((sx + x - margin))+$((sy + y - margin))"
}

icon_in_strip() { shot "$work/screen.png" && icon_square "$work/screen.png"; }

# Sharp: drawn at a size the tool draws and, over the panel's background, no pixel away from
# the tool's own image of that size (a host that scales or smooths the icon is seen here).
expect_icon() {
    park_pointer
    wait_for "the icon shows in the panel" icon_in_strip
    # The host may fade the icon in.
    wait_for "the screen is still with the icon" screen_still
    cp "$work/closed.png" "$work/screen.png"
    icon_square "$work/screen.png" || fail "the icon went from the panel"
    screenshot "$work/screen.png" "$1"
    [[ $isize != *x* ]] || fail "the icon is drawn at $isize, not at a size the tool draws"
    local frame  # the icon file's 32-bit image of that size
    case $isize in
        16) frame=7 ;;
        32) frame=6 ;;
        48) frame=5 ;;
    esac
    convert "$work/screen.png" -crop "$ibox" +repage "$work/icon-shown.png"
    local background
    background=$(convert "$work/icon-shown.png" -format '%[pixel:p{0,0}]' info:)
    convert "${icon_file}[$frame]" -background "$background" -flatten "$work/icon-own.png"
    local error
    # compare's status says only whether the images differ at all.
    error=$({ compare -metric RMSE "$work/icon-own.png" "$work/icon-shown.png" null: 2>&1 || true; } |
        sed 's/.*(\(.*\))/\1/')
    awk -v e="$error" 'BEGIN { exit !(e < 0.02) }' ||
        fail "the icon at $ibox is not the tool's $isize pixel image (error $error)"
}

# The screen with the menu open, compared with the screen just before: the pixels that
# changed, but for the icon's own (a host may light it up; a story may widen that part with
# `icon_button`, a rectangle "X0,Y0 X1,Y1"), are the menu; sets mbox (its place on the screen).
# A story names in `menu_area` (a geometry) where the host opens its menus, clear of the
# control window, whose frame changes as the menu takes the focus.
menu_differs() {
    shot "$work/open.png" || return 1
    convert "$work/closed.png" "$work/open.png" -compose difference -composite -separate \
        -evaluate-sequence max -threshold 2% -fill black -draw "rectangle $button" \
        "$work/mask.png"
    local box
    box=$(convert "$work/mask.png" -crop "${menu_area:-${screen_w}x${screen_h}+0+0}" -trim \
        -format '%wx%h%X%Y' info: 2>/dev/null) || return 1
    [[ $box =~ ^([0-9]+)x([0-9]+) ]] || return 1
    ((BASH_REMATCH[1] >= 30 && BASH_REMATCH[2] >= 20)) || return 1
    # The menu is drawn in full when two looks agree.
    [ "$box" = "${menu_seen:-}" ] && return 0
    menu_seen=$box
    return 1
}

# The pointer waits at the screen's left edge, so that the host neither lights the icon up
# nor shows its tip; it goes to the icon with the click that opens the menu.
park_pointer() {
    xdotool mousemove 4 $((screen_h / 2))
    rm -f "$work/before.png"
}

# Two looks at the screen agree: what the host or the window manager animates has ended.
screen_still() {
    shot "$work/closed.png" || return 1
    if [ -f "$work/before.png" ]; then
        local apart
        apart=$(compare -metric AE "$work/before.png" "$work/closed.png" null: 2>&1 || true)
        [ "${apart%%.*}" = 0 ] && return 0
    fi
    mv "$work/closed.png" "$work/before.png"
    return 1
}

menu_shot() {
    local x y w h
    IFS=x+ read -r w h x y <<<"$ibox"
    button=${icon_button:-"$((x - 8)),$((y - 8)) $((x + w + 7)),$((y + h + 7))"}
    park_pointer
    wait_for "the screen is still before the menu opens" screen_still
    menu_seen=""
    open_menu
    wait_for "the host's menu shows" menu_differs
    mbox=$menu_seen
    convert "$work/open.png" "$work/mask.png" -compose multiply -composite -crop "$mbox" \
        +repage "$work/menu-$1.png"
    mkdir -p "$artifacts"
    convert "$work/open.png" -crop "$mbox" +repage "$artifacts/panels_${story}_menu_$1.png"
}

# Two menus alike: the same size and fewer than 1 in 1000 of their pixels apart (one label
# for another moves some 200).
menus_alike() {
    local a=$work/menu-$1.png b=$work/menu-$2.png
    [ "$(identify -format '%wx%h' "$a")" = "$(identify -format '%wx%h' "$b")" ] || return 1
    local apart total
    apart=$(compare -fuzz 10% -metric AE "$a" "$b" null: 2>&1 || true)
    total=$(identify -format '%[fx:w*h]' "$a")
    ((${apart%%.*} * 1000 < total))
}
same_menu() { menus_alike "$1" "$2" || fail "the menu $2 does not read as the menu $1"; }
# The other label leaves the menu its size (the hosts make it wider than either label): a
# menu of another size is not the host's menu seen again.
other_menu() {
    [ "$(identify -format '%wx%h' "$work/menu-$1.png")" = \
        "$(identify -format '%wx%h' "$work/menu-$2.png")" ] ||
        fail "the menu $2 is not the size of the menu $1: is it the host's menu?"
    menus_alike "$1" "$2" && fail "the menu $2 reads as the menu $1" || true
}

# The panel's watcher owns its name and its host has registered with it.
watcher_owned() {
    gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
        -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
        IsStatusNotifierHostRegistered 2>/dev/null | grep -q true
}

# The menu's place on the screen is as it was before the menu opened.
menu_gone() {
    shot "$work/now.png" || return 1
    local apart
    apart=$(convert "$work/closed.png" "$work/now.png" -crop "$mbox" +repage miff:- |
        { compare -fuzz 2% -metric AE - null: 2>&1 || true; })
    [ "${apart%%.*}" = 0 ]
}

close_menu() {
    xdotool key Escape
    wait_for "Escape closes the host's menu" menu_gone
}

# The host's menu item N (from 1), by the keyboard; a story may choose otherwise.
choose_item() {
    local keys=()
    for _ in $(seq "$1"); do keys+=(Down); done
    xdotool key "${keys[@]}" Return
}

# A status notifier host's story, over what the panel's story defines: start_panel (its
# watcher owns the name when it returns), restart_panel (the item shown there again when it
# returns), open_menu and activate (at the icon's centre, ix iy).
status_notifier_story() {
    start_panel
    start_tool "$@"
    wait_for "the icon registers with the panel" traced "registered with the status notifier watcher"
    expect_icon icon

    menu_shot hidden
    close_menu
    activate
    wait_for "the host's activation shows the control window" traced "user window 0x[0-9a-f]* shown"
    menu_shot shown
    other_menu hidden shown
    choose_item 1
    wait_for "the host's first item, \"Hide\", hides the window" \
        traced "user window 0x[0-9a-f]* hidden"
    menu_shot hidden_again
    same_menu hidden hidden_again
    close_menu

    restart_panel
    expect_icon icon_again
    menu_shot exit
    same_menu hidden exit
    choose_item 2
    wait_for "the host's Exit reaches the program" traced "menu item 2 (command"
    expect_exit_code_0
    traced "shell icon delete" || fail "the icon was not deleted"
    echo "PASS"
}
