#!/usr/bin/env bash
# The remote party through Samba: a private smbd on the loopback address shares the command
# directory with a member account of the deployment's group, and smbclient puts UTF-16LE
# command files as that account. The tool runs as the system unit runs it: root with only the
# unit's capabilities, groups and umask, the reset recorded (DEVICE_POWER=record:FILE), against
# StrellSim, in a device root made by the package's tmpfiles.d entries. Each command is
# processed once and the file reads "standby"; a file the member leaves with mode 0644 or 0600
# (shares whose create mask makes it so) is rewritten as well; the member reads the log through
# a read-only share of its folder.
# Usage: samba_story.sh BIN_DIR
set -euo pipefail
bin=$1
[ "$(id -u)" -eq 0 ] || { echo "SKIP: smbd, a member account and the service's rights need root"; exit 77; }
for tool in smbd smbclient smbpasswd setpriv iconv useradd systemd-tmpfiles; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
story=samba
tool=$bin/OrvLmServiceTool
here=$(dirname "$0")
. "$here/../support/tool_story.sh"
unit_file=$here/../../systemd/orvlm-service-tool.service.in
tmpfiles_file=$here/../../packaging/tmpfiles.d/orvlm.conf

# The deployment's group and a member account, of this run only: the names stand for orvlm and
# its member, and go again at the end.
group=orvs$$
member=orvm$$
password=Member-$$-pw
made_member="" made_group=""
# Only what this run made goes.
remove_accounts() {
  [ -z "$made_member" ] || userdel "$member" 2>/dev/null || true
  [ -z "$made_group" ] || groupdel "$group" 2>/dev/null || true
}
story_cleanup() {
  story_end_processes
  remove_accounts
  rm -rf "$work"
}
groupadd "$group" || fail "groupadd $group failed"
made_group=yes
useradd -M -N -g "$group" -s /usr/sbin/nologin "$member" || fail "useradd $member failed"
made_member=yes

# The system unit's device root, made by the package's own tmpfiles.d entries with the story's
# folder and group in place of /var/lib/orvlm-device and orvlm; smbd, as the member, only
# passes through the folders above it.
chmod 0711 "$work"
device=$work/device-root
orvane="$device/Hard Disk/ORVANE"
command_dir=$orvane/LM40xxRemoteControl
command_file=$command_dir/LM40xxRemoteControl.dev
log_file=$orvane/OrvLm40xxRemoteControl.log
# Applied on this machine: an entry for any other place would change the machine itself.
! grep -vE '^[[:space:]]*(#|$)' "$tmpfiles_file" | grep -vE '^[a-zA-Z][+!-]*[[:space:]]+"?/var/lib/orvlm-device[/" ]' ||
  fail "the package's tmpfiles.d entries name places outside /var/lib/orvlm-device; the story applies only that root"
sed -e "s|/var/lib/orvlm-device|$device|" -e "s/ orvlm / $group /" "$tmpfiles_file" >"$work/tmpfiles.conf"
systemd-tmpfiles --create "$work/tmpfiles.conf" >"$work/tmpfiles.out" 2>&1 ||
  fail "systemd-tmpfiles failed: $(cat "$work/tmpfiles.out")"
[ "$(stat -c '%G %a' "$command_dir")" = "$group 2770" ] ||
  fail "the command directory is $(stat -c '%U:%G %a' "$command_dir"), not root:orvlm 2770"

# The unit's rights, read from the unit itself.
unit_value() { sed -n "s/^$1=//p" "$unit_file"; }
capabilities=$(unit_value CapabilityBoundingSet | tr ' ' '\n' | sed -n 's/^CAP_//p' | tr 'A-Z' 'a-z' |
               sed 's/^/+/' | paste -sd, -)
umask_value=$(unit_value UMask | tail -n1)
groups=$(unit_value SupplementaryGroups | tr ' ' '\n' | sed "s/^orvlm\$/$group/" | paste -sd, -)
[ -z "$(unit_value User)" ] || [ "$(unit_value User)" = root ] ||
  fail "the unit runs as $(unit_value User); the story reproduces a service that runs as root"
echo "the service's rights: capabilities ${capabilities:-none}, umask ${umask_value:-0022}${groups:+, groups $groups}"

# smbd on the loopback address, on a port of its own, every folder in the story's.
port=$((20000 + $$ % 20000))
port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
while port_taken; do port=$((port + 1)); done
samba=$work/samba
mkdir -p "$samba"/{run,lock,state,cache,private,ncalrpc}
share() {
  cat <<SHARE
[$1]
  path = $command_dir
  valid users = $member
  read only = no
  force group = $group
  create mask = $2
  force create mode = $2
  directory mask = 2770
SHARE
}
{
  cat <<GLOBAL
[global]
  smb ports = $port
  interfaces = lo
  bind interfaces only = yes
  disable netbios = yes
  server role = standalone server
  passdb backend = tdbsam:$samba/private/passdb.tdb
  pid directory = $samba/run
  lock directory = $samba/lock
  state directory = $samba/state
  cache directory = $samba/cache
  private dir = $samba/private
  ncalrpc dir = $samba/ncalrpc
  log file = $samba/smbd.log
  load printers = no
  printcap name = /dev/null
  disable spoolss = yes
  kernel oplocks = yes
  map archive = no
GLOBAL
  share orvlm 0660
  share orvlm-0644 0644
  share orvlm-0600 0600
  cat <<SHARE
[orvlm-log]
  path = $orvane
  valid users = $member
  read only = yes
SHARE
} >"$samba/smb.conf"
printf '%s\n%s\n' "$password" "$password" |
  smbpasswd -c "$samba/smb.conf" -s -a "$member" >"$samba/smbpasswd.out" 2>&1 ||
  fail "smbpasswd -a $member failed: $(cat "$samba/smbpasswd.out")"
# In a session of its own: smbd ends its process group when it ends.
setsid smbd --configfile="$samba/smb.conf" --foreground --no-process-group --debug-stdout \
  >"$samba/smbd.out" 2>&1 </dev/null &
pids+=($!)
story_report() {
  echo "--- the tool's log"
  [ -f "$log_file" ] && iconv -f UTF-16LE -t UTF-8 "$log_file" | tail -n 20
  echo "--- trace"
  [ -f "$trace" ] && tail -n 20 "$trace"
  echo "--- smbd"
  tail -n 10 "$samba/smbd.out" "$samba"/smbd.log* 2>/dev/null || true
}
smb() {
  local share=$1
  shift
  smbclient -p "$port" -U "$member%$password" "//127.0.0.1/$share" "$@"
}
smb_answers() { smb orvlm -c ls >/dev/null 2>&1; }
wait_for "smbd to serve the share" smb_answers

export DEVICE_RUNTIME=$work/strell.sock
"$bin/StrellSim" --socket "$DEVICE_RUNTIME" >"$work/strell.log" 2>&1 &
pids+=($!)
wait_for "the runtime's socket" test -S "$DEVICE_RUNTIME"

watching_more_than() { [ "$(trace_count "files change notification 0x")" -gt "$1" ] 2>/dev/null; }
start_service() {
  local watching
  watching=$(trace_count "files change notification 0x")
  watching=${watching:-0}
  DEVICE_ROOT=$device DEVICE_POWER=record:$work/power.log DEVICE_TRACE=$trace \
    bash -c "umask ${umask_value:-0022}; exec setpriv --bounding-set=-all${capabilities:+,$capabilities} \
               --inh-caps=-all ${groups:+--groups=$groups} --no-new-privs \"\$@\"" service "$tool" \
    >>"$work/tool.out" 2>&1 &
  tool_pid=$!
  pids+=("$tool_pid")
  wait_for "the watcher" watching_more_than "$watching"
}
stop_service() {
  stop_process "$tool_pid"
  tool_pid=""
}

logged_count() {
  [ -f "$log_file" ] || { echo 0; return; }
  iconv -f UTF-16LE -t UTF-8 "$log_file" | grep -cF -- "$1" || true
}
logged_more_than() { [ "$(logged_count "$1")" -gt "$2" ]; }
is_standby() { cmp -s "$command_file" <(printf 'standby\n' | iconv -f UTF-8 -t UTF-16LE); }
power_count() { [ -f "$work/power.log" ] && grep -c . "$work/power.log" || echo 0; }

# Puts KEYWORD through SHARE as the member and waits until its processing has ended with
# DONE_LINE; then the keyword was found once and the file reads "standby".
put_command() {
  local share=$1 keyword=$2 done_line=$3 found before_done
  case="$keyword through [$share]"
  found=$(logged_count "Config string found! Mode:$keyword")
  before_done=$(logged_count "$done_line")
  printf '%s\n' "$keyword" | iconv -f UTF-8 -t UTF-16LE >"$work/command.dev"
  smb "$share" -c "put \"$work/command.dev\" LM40xxRemoteControl.dev" >"$work/smbclient.out" 2>&1 ||
    fail "smbclient put failed: $(cat "$work/smbclient.out")"
  wait_for "the tool's \"$done_line\"" logged_more_than "$done_line" "$before_done"
  wait_for "the file to read standby" is_standby
  # A second processing of the same command would follow within the tool's one-second pause.
  sleep 2
  [ "$(logged_count "Config string found! Mode:$keyword")" -eq $((found + 1)) ] ||
    fail "the command was not processed exactly once"
  [ "$(logged_count "Error: Open file")" -eq 0 ] || fail "the tool could not open the member's file"
  is_standby || fail "the file no longer reads standby"
}

start_service
put_command orvlm restartsl "Error: Starting Strell successful."
put_command orvlm configsl "Reset config settings to Mode:Standby"
put_command orvlm restartce "Reboot WindowsCE initiated."
[ "$(power_count)" -eq 1 ] || fail "$(power_count) resets recorded, not one"

file_is() { [ "$(stat -c '%U:%G %a' "$command_file")" = "$1" ]; }
file_is "$member:$group 660" || fail "the member's file is $(stat -c '%U:%G %a' "$command_file"), not $member:$group 660"
# The member reads the log through a share of the log folder.
case="the log through [orvlm-log]"
smb orvlm-log -c "get OrvLm40xxRemoteControl.log \"$work/fetched.log\"" >"$work/smbclient.out" 2>&1 ||
  fail "smbclient get of the log failed: $(cat "$work/smbclient.out")"
iconv -f UTF-16LE -t UTF-8 "$work/fetched.log" | grep -qF "Reboot WindowsCE initiated." ||
  fail "the log fetched through the share lacks the reset's line"
stop_service

# Files the member leaves with a narrower mode, each made afresh.
for mode in 0644 0600; do
  rm -f "$command_file"
  start_service
  put_command "orvlm-$mode" restartsl "Error: Starting Strell successful."
  file_is "$member:$group ${mode#0}" ||
    fail "the member's file is $(stat -c '%U:%G %a' "$command_file"), not $member:$group ${mode#0}"
  stop_service
done
[ "$(power_count)" -eq 1 ] || fail "$(power_count) resets recorded, not one"
echo "PASS"
