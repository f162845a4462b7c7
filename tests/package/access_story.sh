#!/usr/bin/env bash
# The access model as the package ships it: the group orvlm (sysusers.d) and the system
# service's device root (tmpfiles.d) applied into a scratch root, with the owners and modes
# members need; a member (a user of that group, not root) leaves a command file of mode 0600,
# and the tool, run with no more capabilities than the system unit grants and with its
# umask, carries the command out, resets the file and writes a log the member reads; rights
# broken the way an earlier install left them are mended by applying tmpfiles.d again.
# Usage: access_story.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
for tool in systemd-sysusers systemd-tmpfiles setpriv iconv; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
[ "$(id -u)" = 0 ] || { echo "SKIP: needs root, to act as the service and as a member"; exit 77; }
story=access
source "$source/tests/support/tool_story.sh"
chmod 755 "$work"
unit=$source/systemd/orvlm-service-tool.service.in

root=$work/root
mkdir -p "$root/etc"
systemd-sysusers --root="$root" "$source/packaging/sysusers.d/orvlm.conf" 2>"$work/sysusers.log" ||
  fail "systemd-sysusers failed"
gid=$(awk -F: '$1 == "orvlm" {print $3}' "$root/etc/group")
[ -n "$gid" ] || fail "no group orvlm was made: $(cat "$root/etc/group")"
apply_tmpfiles() {
  systemd-tmpfiles --root="$root" --create "$source/packaging/tmpfiles.d/orvlm.conf" \
    >"$work/tmpfiles.log" 2>&1 || fail "systemd-tmpfiles failed: $(cat "$work/tmpfiles.log")"
}
apply_tmpfiles

device=$root/var/lib/orvlm-device
folder=$device/Hard\ Disk/ORVANE
commands=$folder/LM40xxRemoteControl
command_file=$commands/LM40xxRemoteControl.dev
log=$folder/OrvLm40xxRemoteControl.log
# expect_rights PATH "MODE UID GID"
expect_rights() {
  [ "$(stat -c '%a %u %g' "$1")" = "$2" ] || fail "${1#"$root"} is $(stat -c '%a %u %g' "$1"), not $2"
}
check_folders() {
  expect_rights "$device" "755 0 0"
  expect_rights "$device/Hard Disk" "755 0 0"
  expect_rights "$folder" "2750 0 $gid"
  expect_rights "$commands" "2770 0 $gid"
}
check_folders

member=(setpriv --reuid=4242 --regid="$gid" --clear-groups)
utf16() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE; }

# The system unit's capabilities and umask, read from the unit.
caps=$(sed -n 's/^CapabilityBoundingSet=//p' "$unit" | tr 'A-Z' 'a-z' | sed 's/cap_/+/g; s/ /,/g')
umask=$(sed -n 's/^UMask=//p' "$unit")
[ -n "$caps" ] && [ -n "$umask" ] || fail "the system unit names no capabilities or no umask"

export DEVICE_RUNTIME=$work/strell.sock
"$build/bin/StrellSim" --socket "$DEVICE_RUNTIME" >"$work/strell.log" 2>&1 &
pids+=($!)
wait_for "the runtime's socket" test -S "$DEVICE_RUNTIME"
(
  umask "$umask"
  exec setpriv --inh-caps=-all --bounding-set=-all,"$caps" env DEVICE_ROOT="$device" \
    DEVICE_POWER=record:"$work/power.log" DEVICE_TRACE="$trace" "$build/bin/OrvLmServiceTool"
) >"$work/tool.out" 2>&1 &
tool_pid=$!
pids+=("$tool_pid")
wait_for "the watcher" traced "files change notification 0x"

"${member[@]}" sh -c 'umask 077 && cat >"$1"' sh "$command_file" < <(utf16 restartsl) ||
  fail "the member could not write the command file"
wait_for "the runtime start" sh -c "iconv -f UTF-16LE -t UTF-8 '$log' 2>/dev/null | grep -q 'Starting Strell successful'"
wait_for "the command file reset" sh -c "iconv -f UTF-16LE -t UTF-8 '$command_file' | grep -qx standby"
! iconv -f UTF-16LE -t UTF-8 "$log" | grep -q "Error: Open file" || fail "the tool could not open the member's file"
expect_rights "$command_file" "600 4242 $gid"
expect_rights "$log" "640 0 $gid"
"${member[@]}" cat "$log" >/dev/null 2>&1 || fail "the member cannot read the log"
stop_process "$tool_pid"

# As an earlier install left them: folders root:root 0755, files given to root.
chown root:root "$folder" "$commands" "$command_file" "$log"
chmod 0755 "$folder" "$commands"
chmod 0644 "$command_file"
apply_tmpfiles
check_folders
expect_rights "$command_file" "660 0 $gid"
expect_rights "$log" "640 0 $gid"
echo PASS
