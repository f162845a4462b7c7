#!/usr/bin/env bash
# `cmake --install` of the build into a scratch root: the autostart entry lands where desktop
# sessions look, names the installed program, and that program finds its libraries.
# Usage: install_check.sh BUILD_DIR
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

DESTDIR=$stage cmake --install "$build" >"$stage/install.log" || {
    cat "$stage/install.log"
    fail "cmake --install failed"
}
autostart=$(grep -oE '/[^ ]*/xdg/autostart/OrvLmServiceTool.desktop' "$stage/install.log" | head -n1)
[ -n "$autostart" ] || fail "no autostart entry was installed"
entry=$stage${autostart#"$stage"}
[ -f "$entry" ] || fail "the autostart entry is missing at $autostart"
grep -qx 'Type=Application' "$entry" || fail "the entry is not an application"
exec_path=$(sed -n 's/^Exec=//p' "$entry")
[ -x "$stage$exec_path" ] || fail "Exec=$exec_path is not the installed program"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "the desktop entry does not validate"
fi
if ldd "$stage$exec_path" | grep -q 'not found'; then
    ldd "$stage$exec_path"
    fail "the installed program does not find its libraries"
fi
# Another prefix keeps the entry below itself, whatever prefix the build was configured with.
other=$stage/other
DESTDIR=$other cmake --install "$build" --prefix /opt/orvlm >"$stage/other.log" || {
    cat "$stage/other.log"
    fail "cmake --install --prefix /opt/orvlm failed"
}
[ -f "$other/opt/orvlm/etc/xdg/autostart/OrvLmServiceTool.desktop" ] ||
    fail "an install below /opt/orvlm put no autostart entry below it"
[ ! -e "$other/etc" ] || fail "an install below /opt/orvlm put files in /etc"
grep -qx 'Exec=/opt/orvlm/bin/OrvLmServiceTool' \
    "$other/opt/orvlm/etc/xdg/autostart/OrvLmServiceTool.desktop" ||
    fail "the entry below /opt/orvlm does not name the program there"
for page in OrvLmServiceTool.1 Melorin.1 StrellSim.1; do
    find "$stage" -path "*/man1/$page" | grep -q . || fail "man page $page is not installed"
done
echo "PASS"
