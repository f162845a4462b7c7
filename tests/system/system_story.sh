#!/usr/bin/env bash
# The package as deployed, on a booted Debian 12 (systemd-nspawn, its own systemd and logind):
# installed with apt, a member of orvlm who is not root sends restartsl, configsl and
# restartce with orvlm-send and reads orvlm-log, the unit restarted and the package reinstalled
# in between; the reset reboots the container through its logind, after which the file reads
# "standby" and nothing fires again. Then root's orvlm-send on a fresh command directory, the
# user unit of a lingering user, and apt-get remove stopping the service. The consoles, the
# journal and the tool's log are kept in ARTEFACT_DIR.
# Usage: system_story.sh BUILD_DIR ARTEFACT_DIR
set -euo pipefail
build=$1
artefacts=$2
[ "$(id -u)" -eq 0 ] || { echo "SKIP: a booted container needs root"; exit 77; }
for tool in systemd-nspawn debootstrap nsenter setpriv cpack iconv; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
here=$(dirname "$0")
. "$here/../support/story.sh"
. "$here/container.sh"

name=orvlm-story-$$
root=$work/root
member=party
device=/var/lib/orvlm-device
command_dir="$device/Hard Disk/ORVANE/LM40xxRemoteControl"
command_file="$command_dir/LM40xxRemoteControl.dev"
log_file="$device/Hard Disk/ORVANE/OrvLm40xxRemoteControl.log"
unit=orvlm-service-tool.service
rm -rf "$artefacts" && mkdir -p "$artefacts"

keep_artefacts() {
  [ -d "$root/var/log/journal" ] &&
    journalctl -D "$root/var/log/journal" --no-pager -o short-monotonic >"$artefacts/journal.txt" 2>&1
  [ -f "$root$log_file" ] && iconv -f UTF-16LE -t UTF-8 "$root$log_file" >"$artefacts/tool.log" 2>&1
  return 0
}
story_end_processes() {
  container_stop_all
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  keep_artefacts
}
story_report() {
  echo "--- the tool's log (last lines)"
  [ -f "$root$log_file" ] && iconv -f UTF-16LE -t UTF-8 "$root$log_file" | tail -n 25
  echo "--- in $artefacts: consoles, journal, the tool's log and orvlm-send's output"
}

# Checks that the other parts of the deployment meet: each one missed is reported, and the
# story goes on so that one run shows them all.
missed=0
expect() {
  local what=$1
  shift
  if ! "$@"; then
    echo "MISSED: $what" >&2
    missed=$((missed + 1))
  fi
}

# Polls COMMAND for up to SECONDS; false when it never succeeded.
within() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

in_container() { container_run "$name" "$@"; }
as_member() { container_run_as "$name" "$member" "$@"; }
# orvlm-send as the member, its output kept; prints its exit status.
send() {
  local keyword=$1 status=0
  as_member orvlm-send --timeout 30 "$keyword" >"$artefacts/send-$keyword.out" 2>&1 || status=$?
  echo "$status"
}
sent_line() { grep -qF -- "$2" "$artefacts/send-$1.out"; }
logged_count() {
  [ -f "$root$log_file" ] || { echo 0; return; }
  iconv -f UTF-16LE -t UTF-8 "$root$log_file" | grep -cF -- "$1" || true
}
# The names are the container's own.
owner_and_mode() { in_container stat -c '%U:%G %a' "$1"; }
is_standby() { cmp -s "$root$command_file" <(printf 'standby\n' | iconv -f UTF-8 -t UTF-16LE); }
tool_gone() { ! in_container pgrep -f "^/usr/bin/OrvLmServiceTool" >/dev/null; }
user_tool_runs() { in_container pgrep -u lingering -f "^/usr/bin/OrvLmServiceTool" >/dev/null; }
user_tool_gone() { ! user_tool_runs; }
user_manager_active() {
  [ "$(in_container systemctl is-active "user@$(in_container id -u lingering).service")" = active ]
}
logind_reboots() {
  journalctl -D "$root/var/log/journal" --no-pager -q -t systemd-logind 2>/dev/null |
    grep -cF "System is rebooting." || true
}
read_more_than() { [ "$(logged_count "Config string found! Mode:standby")" -gt "$1" ]; }
unit_verifies() {
  in_container systemd-analyze verify "/usr/lib/systemd/system/$unit" >"$artefacts/verify.log" 2>&1
}
unit_active() { [ "$(in_container systemctl is-active "$1" 2>/dev/null)" = active ]; }

# The package, its dependencies downloaded into the root beforehand (the booted container has
# no network).
(cd "$build" && cpack -G DEB -B "$work/out") >"$artefacts/cpack.log" 2>&1 || fail "cpack failed"
deb=$(ls "$work"/out/orvlm_*_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || fail "cpack made no orvlm_*.deb"
container_unpack "$root"
cp "$deb" "$root/orvlm.deb"
container_prepare "$root" sh -c 'apt-get install -y -q --download-only --no-install-recommends /orvlm.deb ||
    { apt-get update -q && apt-get install -y -q --download-only --no-install-recommends /orvlm.deb; }' \
  >"$artefacts/download.log" 2>&1 || fail "the package's dependencies could not be downloaded"
cp "$container_archives"/*.deb "$root/var/cache/apt/archives/" 2>/dev/null || true

# A stand-in PLC runtime where the tool's unit expects one, started after it (it makes only the
# last folder of its socket's path).
cat >"$root/etc/systemd/system/orvlm-story-runtime.service" <<UNIT
[Unit]
Description=Stand-in PLC runtime of the story
After=$unit

[Service]
Environment=DEVICE_ROOT=$device
ExecStart=/usr/bin/StrellSim

[Install]
WantedBy=multi-user.target
UNIT

container_boot "$name" "$root" "$artefacts/console-1.log" ||
  { echo "SKIP: systemd-nspawn cannot boot a container here"; tail -n 5 "$artefacts/console-1.log"; exit 77; }

in_container apt-get install -y -q --no-install-recommends /orvlm.deb >"$artefacts/install.log" 2>&1 ||
  fail "apt-get install of the package failed (install.log)"
expect "the package makes the system group orvlm" in_container getent group orvlm >/dev/null
in_container getent group orvlm >/dev/null || in_container groupadd --system orvlm
if ! unit_active "$unit"; then
  echo "the package left $unit stopped; the story enables and starts it"
  in_container systemctl enable --now "$unit" >/dev/null 2>&1 || fail "$unit does not start"
fi
in_container systemctl enable --now orvlm-story-runtime.service >/dev/null 2>&1 ||
  fail "the stand-in runtime's unit does not start"
in_container useradd -m -G orvlm "$member" || fail "useradd $member failed"
expect "the installed unit verifies without man-db" unit_verifies
wait_for "the stand-in runtime's socket" test -S "$root$device/run/strell.sock"

access_model() {
  local when=$1
  expect "the command directory is root:orvlm 2770 ($when)" \
    test "$(owner_and_mode "$command_dir")" = "root:orvlm 2770"
  expect "the log folder is root:orvlm 2750 ($when)" \
    test "$(owner_and_mode "$device/Hard Disk/ORVANE")" = "root:orvlm 2750"
}
access_model "after the install"
# Where the package does not set the access model up, the story does, as a stand-in, so that
# the later checks still tell what holds.
if [ "$(owner_and_mode "$command_dir")" != "root:orvlm 2770" ]; then
  in_container sh -c "chgrp orvlm '$device/Hard Disk/ORVANE' '$command_dir' &&
                      chmod 2750 '$device/Hard Disk/ORVANE' && chmod 2770 '$command_dir'"
fi

status=$(send restartsl)
expect "the member's restartsl is carried out (exit 0, not $status)" test "$status" -eq 0
expect "orvlm-send restartsl shows the runtime start" sent_line restartsl "Error: Starting Strell successful."
expect "the file reads standby after restartsl" is_standby
expect "the member's command file is $member:orvlm 660" \
  test "$(owner_and_mode "$command_file")" = "$member:orvlm 660"
as_member orvlm-log -n 50 >"$artefacts/orvlm-log.out" 2>&1 || true
expect "orvlm-log as the member shows the runtime start" \
  grep -qF "Error: Starting Strell successful." "$artefacts/orvlm-log.out"

in_container systemctl restart "$unit" || fail "systemctl restart $unit failed"
wait_for "$unit after its restart" unit_active "$unit"
access_model "after a restart of the unit"
expect "the member's command file stays $member:orvlm after a restart of the unit" \
  test "$(owner_and_mode "$command_file")" = "$member:orvlm 660"

status=$(send configsl)
expect "the member's configsl is carried out (exit 0, not $status)" test "$status" -eq 0
expect "the file reads standby after configsl" is_standby

# A reinstall, as an upgrade does it: the unit is loaded anew and the service restarted.
main_pid=$(in_container systemctl show -p MainPID --value "$unit")
in_container apt-get install -y -q --reinstall --no-install-recommends /orvlm.deb \
  >>"$artefacts/install.log" 2>&1 || fail "apt-get install --reinstall of the package failed"
wait_for "$unit after the reinstall" unit_active "$unit"
expect "a reinstall restarts the service" \
  test "$(in_container systemctl show -p MainPID --value "$unit")" != "$main_pid"
expect "a reinstall leaves the unit loaded as installed" \
  test "$(in_container systemctl show -p LoadState -p NeedDaemonReload --value "$unit" | paste -sd' ')" = "loaded no"
status=$(send restartsl)
expect "the member's restartsl after the reinstall is carried out (exit 0, not $status)" test "$status" -eq 0

# The reset must reach this container's logind and nothing else.
container_assert_own_pid_ns "$name"
main_pid=$(in_container systemctl show -p MainPID --value "$unit")
[ -n "$main_pid" ] && [ "$main_pid" != 0 ] || fail "$unit has no main process before the reset"
in_container cat "/proc/$main_pid/environ" | tr '\0' '\n' | grep -qx DEVICE_POWER=logind ||
  fail "the running tool's DEVICE_POWER is not logind: no reset is asked for"
as_member orvlm-send --timeout 30 restartce >"$artefacts/send-restartce.out" 2>&1 &
pids+=($!)
container_wait_exit "$name" 90 || fail "the container did not go down within 90 s of restartce"
[ "$container_exit_status" -eq 133 ] ||
  fail "systemd-nspawn ended with $container_exit_status, not 133 (a reboot), after restartce"
expect "orvlm-send restartce shows the reset requested" sent_line restartce "Reboot WindowsCE initiated."
expect "the container's logind carried the reboot out" test "$(logind_reboots)" -eq 1

container_boot "$name" "$root" "$artefacts/console-2.log" || fail "the container does not boot again"
expect "the file reads standby after the reboot" is_standby
expect "one reset was asked for" test "$(logged_count "Reboot WindowsCE initiated.")" -eq 1
expect "the reset was not refused" test "$(logged_count "Error: Reboot WindowsCE failed")" -eq 0
wait_for "$unit after the reboot" unit_active "$unit"

# A change that is not a command: the tool reads "standby" and nothing fires.
read_before=$(logged_count "Config string found! Mode:standby")
as_member sh -c "echo note >'$command_dir/notes.txt'" || fail "the member cannot write in the command directory"
wait_for "the tool to read the file after an unrelated change" read_more_than "$read_before"
sleep 3
kill -0 "${container_nspawn_pid[$name]}" 2>/dev/null || fail "the container went down after an unrelated change"
expect "no reset after the reboot" test "$(logged_count "Reboot WindowsCE initiated.")" -eq 1 -a "$(logind_reboots)" -eq 1

# Root's orvlm-send on a fresh command directory makes a file the members can use too (the
# unit restarted after the removal, so that the watcher starts afresh).
in_container rm -f "$command_file"
in_container systemctl restart "$unit" || fail "systemctl restart $unit failed"
wait_for "$unit after its restart" unit_active "$unit"
status=0
in_container orvlm-send --timeout 30 configsl >"$artefacts/send-root-configsl.out" 2>&1 || status=$?
expect "root's configsl is carried out (exit 0, not $status)" test "$status" -eq 0
expect "root's new command file is root:orvlm 660" \
  test "$(owner_and_mode "$command_file")" = "root:orvlm 660"
status=$(send configsl)
expect "the member's configsl on root's file is carried out (exit 0, not $status)" test "$status" -eq 0

# The user unit, enabled, starts for a lingering user who has no desktop.
in_container useradd -m lingering || fail "useradd lingering failed"
in_container systemctl --global enable "$unit" >/dev/null 2>&1 || fail "systemctl --global enable failed"
in_container loginctl enable-linger lingering || fail "loginctl enable-linger failed"
wait_for "the user manager of a lingering user" user_manager_active
expect "the enabled user unit runs for a lingering user without a desktop" within 10 user_tool_runs
in_container loginctl disable-linger lingering
in_container systemctl --global disable "$unit" >/dev/null 2>&1
wait_for "the lingering user's tool to end" user_tool_gone

in_container apt-get remove -y -q orvlm >"$artefacts/remove.log" 2>&1 || fail "apt-get remove orvlm failed"
expect "apt-get remove stops the service" tool_gone
# The unit stays enabled until the package is purged, as Debian keeps a removed service's state.
in_container apt-get purge -y -q orvlm >>"$artefacts/remove.log" 2>&1 || fail "apt-get purge orvlm failed"
expect "apt-get purge leaves no wants link" \
  test ! -L "$root/etc/systemd/system/multi-user.target.wants/$unit"

container_stop "$name"
((missed == 0)) || fail "$missed checks missed"
echo "PASS"
