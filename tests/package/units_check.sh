#!/usr/bin/env bash
# The systemd units as `cmake --install` puts them in place: both pass `systemd-analyze
# verify` (with the staged program in place of the installed one) on a machine without man-db,
# the system unit keeps its sandbox and its security rating and leaves the device root's
# owners and modes alone, and the user unit starts without a desktop too.
# Usage: units_check.sh BUILD_DIR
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
analyze=$(command -v systemd-analyze)
mkdir "$stage/no-man"

# systemd-analyze checks that ExecStart exists and that each man: page of Documentation opens,
# which fails where man-db is missing: it runs here with a PATH that has no man. It only warns
# about a misspelt setting, and still ends with 0: any warning fails here.
check() {
  local unit=$1 folder; shift
  folder=$(mktemp -d -p "$stage")
  sed "s|^ExecStart=|ExecStart=$stage|" "$unit" >"$folder/orvlm-service-tool.service"
  [ -x "$(sed -n "s|^ExecStart=||p" "$folder/orvlm-service-tool.service")" ] ||
    fail "ExecStart of $unit is not the installed program"
  local said
  said=$(PATH=$stage/no-man XDG_RUNTIME_DIR=$folder "$analyze" "$@" verify \
    "$folder/orvlm-service-tool.service" 2>&1) || fail "$unit does not verify: $said"
  [ -z "$said" ] || fail "systemd-analyze warns about $unit: $said"
}
check "$system"
check "$user" --user

# has_setting UNIT KEY VALUE: the unit sets KEY to VALUE, as one of its lines says.
has_setting() { grep -qxF "$2=$3" "$1"; }
while read -r key value; do
  has_setting "$system" "$key" "$value" || fail "the system unit lacks $key=$value"
done <<'SETTINGS'
NoNewPrivileges yes
ProtectSystem strict
ProtectHome yes
BindPaths /var/lib/orvlm-device
CapabilityBoundingSet CAP_DAC_OVERRIDE CAP_LEASE CAP_SYS_BOOT
Environment DEVICE_ROOT=/var/lib/orvlm-device
UMask 0027
SETTINGS
# The device root's owners and modes are the package's (tmpfiles.d): a directory setting of
# the unit would set them back at each start and give the members' files to root.
! grep -qE '^(StateDirectory|StateDirectoryMode|RuntimeDirectory|User|Group|DynamicUser)=' "$system" ||
  fail "the system unit manages its directories or its user: $(grep -E '^(State|Runtime)Directory|^User=|^Group=' "$system")"
# With CAP_DAC_OVERRIDE the service could read any file it sees: what may hold secrets is
# hidden.
for hidden in /etc /var /run; do
  grep -qE "^TemporaryFileSystem=(.* )?$hidden:ro( |$)" "$system" || fail "the system unit does not hide $hidden"
done

# The rating with CAP_DAC_OVERRIDE: 1.2 (1.0 before it, which the right adds 0.2 to).
rating=$("$analyze" security --offline=yes "$system" 2>/dev/null |
  sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
[ -n "$rating" ] || fail "systemd-analyze security gave no rating"
awk -v r="$rating" 'BEGIN { exit !(r <= 1.2) }' || fail "systemd-analyze security rates the system unit $rating, above 1.2"

# A lingering user without a desktop has default.target, not the graphical session.
wanted=$(sed -n 's/^WantedBy=//p' "$user")
for target in graphical-session.target default.target; do
  [[ " $wanted " == *" $target "* ]] || fail "the user unit is not wanted by $target: $wanted"
done
echo "PASS"
