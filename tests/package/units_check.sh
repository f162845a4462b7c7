#!/usr/bin/env bash
# The systemd units as `cmake --install` puts them in place: both pass `systemd-analyze
# verify` (with the staged program and manual pages in place of the installed ones), and the
# system unit keeps its sandbox. Usage: units_check.sh BUILD_DIR
set -euo pipefail
build=$1
command -v systemd-analyze >/dev/null || { echo "SKIP: systemd-analyze is missing"; exit 77; }
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

DESTDIR=$stage cmake --install "$build" >"$stage/install.log" || fail "cmake --install failed"
system=$(find "$stage" -path '*/lib/systemd/system/orvlm-service-tool.service')
user=$(find "$stage" -path '*/lib/systemd/user/orvlm-service-tool.service')
[ -n "$system" ] || fail "no system unit installed"
[ -n "$user" ] || fail "no user unit installed"
man=$(dirname "$(dirname "$(find "$stage" -path '*/man1/OrvLmServiceTool.1')")")

# systemd-analyze checks that ExecStart exists and that each Documentation page opens. It
# only warns about a misspelt setting, and still ends with 0: any warning fails here.
check() {
  local unit=$1 folder; shift
  folder=$(mktemp -d -p "$stage")
  sed "s|^ExecStart=|ExecStart=$stage|" "$unit" >"$folder/orvlm-service-tool.service"
  [ -x "$(sed -n "s|^ExecStart=||p" "$folder/orvlm-service-tool.service")" ] ||
    fail "ExecStart of $unit is not the installed program"
  local said
  said=$(MANPATH=$man XDG_RUNTIME_DIR=$folder systemd-analyze "$@" verify \
    "$folder/orvlm-service-tool.service" 2>&1) || fail "$unit does not verify: $said"
  [ -z "$said" ] || fail "systemd-analyze warns about $unit: $said"
}
check "$system"
check "$user" --user

for setting in NoNewPrivileges=yes ProtectSystem=strict ReadWritePaths=/var/lib/orvlm-device \
               "CapabilityBoundingSet=CAP_SYS_BOOT CAP_LEASE" DEVICE_ROOT=/var/lib/orvlm-device; do
  grep -qF "$setting" "$system" || fail "the system unit lacks $setting"
done
echo "PASS"
