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
for page in OrvLmServiceTool.1 Melorin.1 StrellSim.1; do
    find "$stage" -path "*/man1/$page" | grep -q . || fail "man page $page is not installed"
done
echo "PASS"
