#!/usr/bin/env bash
# A fleet of three controllers, each a booted Debian 12 container of the package (the cached
# root of the booted-system story), driven from this machine by Ansible with the repository's
# role through the nsenter connection: restartsl changes all three; a refusing runtime on one
# fails it with status 1 and a stopped tool on another fails it "not taken" (status 2); the
# guard keeps the role off anything that is not the controller named; the log is gathered from
# each; the first controller is also reached over SSH; a rolling restartce resets each in turn,
# each comes back to a new boot with the file reading "standby", and a second rollout stops at
# the controller that does not come back, leaving the next one alone. Every reset goes through the container's own
# logind, and the story checks before each rollout that every controller has a PID namespace
# of its own. Ansible's output, the consoles and the tools' logs are kept in ARTEFACT_DIR.
# Usage: fleet_story.sh BUILD_DIR ARTEFACT_DIR
set -euo pipefail
build=$1
artefacts=$2
[ "$(id -u)" -eq 0 ] || { echo "SKIP: booted containers need root"; exit 77; }
for tool in systemd-nspawn debootstrap nsenter cpack iconv python3 ansible-playbook ssh ssh-keygen; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
. "$here/../support/story.sh"
. "$here/../system/container.sh"

device=/var/lib/orvlm-device
command_file="$device/Hard Disk/ORVANE/LM40xxRemoteControl/LM40xxRemoteControl.dev"
log_file="$device/Hard Disk/ORVANE/OrvLm40xxRemoteControl.log"
unit=orvlm-service-tool.service
runtime_unit=orvlm-fleet-runtime.service
pid1=$repo/ansible/inventories/nspawn-pid1
names=(orvlm-fleet-$$-1 orvlm-fleet-$$-2 orvlm-fleet-$$-3)
rm -rf "$artefacts" && mkdir -p "$artefacts"

# Ansible's home, temporary folders and configuration are the story's own.
export ANSIBLE_CONFIG=$work/ansible.cfg ANSIBLE_HOME=$work/ansible-home
export ANSIBLE_LOCAL_TEMP=$work/ansible-home/tmp ANSIBLE_REMOTE_TEMP=$work/ansible-home/remote-tmp
export ANSIBLE_COLLECTIONS_PATH=$work/ansible-home/collections ANSIBLE_NOCOLOR=1
export ANSIBLE_STDOUT_CALLBACK=ansible.posix.json ANSIBLE_RETRY_FILES_ENABLED=0
# No SSH master stays behind the story's one SSH run; the controllers' host keys are not kept.
export ANSIBLE_SSH_ARGS="-o ControlMaster=no -o UserKnownHostsFile=/dev/null -o StrictHostKeyChecking=no"
printf '[defaults]\n' >"$ANSIBLE_CONFIG"

# A controller boots again after each reset (nspawn ends with 133), unless it is to stay
# down; each boot's nspawn PID is kept for the end.
boot_loop() {
  local name=$1 status
  while :; do
    [ -e "$work/$name.stay-down" ] && return 0
    echo boot >>"$work/$name.boots"
    status=0
    systemd-nspawn --keep-unit --register=no --machine="$name" -b -D "$work/$name" \
      --private-network --console=pipe </dev/null >>"$artefacts/$name.console" 2>&1 &
    echo $! >"$work/$name.nspawn"
    wait $! || status=$?
    echo "nspawn ended with $status" >>"$artefacts/$name.console"
    [ "$status" -eq 133 ] || return 0
  done
}
boots() { wc -l <"$work/$1.boots"; }

# A controller is found by its nspawn's PID and, should a boot have begun after that was kept,
# by its machine name.
controller_gone() {
  local nspawn
  nspawn=$(cat "$work/$1.nspawn" 2>/dev/null) || nspawn=""
  { [ -z "$nspawn" ] || ! kill -0 "$nspawn" 2>/dev/null; } &&
    ! ORVLM_PID1_WAIT=0 "$pid1" "$1" >/dev/null 2>&1
}
stop_controller() {
  local name=$1 nspawn pid
  controller_gone "$name" && return 0
  pid=$(ORVLM_PID1_WAIT=0 "$pid1" "$name" 2>/dev/null) || pid=""
  # SIGRTMIN+4 asks the container's systemd to power off.
  [ -z "$pid" ] || kill -s SIGRTMIN+4 "$pid" 2>/dev/null || true
  local deadline=$((SECONDS + 30))
  until controller_gone "$name" || ((SECONDS >= deadline)); do sleep 0.2; done
  if ! controller_gone "$name"; then
    nspawn=$(cat "$work/$name.nspawn" 2>/dev/null) || nspawn=""
    [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true
    [ -z "$nspawn" ] || kill -KILL "$nspawn" 2>/dev/null || true
  fi
}
keep_logs() {
  local name
  for name in "${names[@]}"; do
    [ -f "$work/$name$log_file" ] &&
      iconv -f UTF-16LE -t UTF-8 "$work/$name$log_file" >"$artefacts/$name.log" 2>&1
  done
  return 0
}
# The boot loops end first, so that no boot begins while the controllers stop.
story_end_processes() {
  local name pid
  for name in "${names[@]}"; do touch "$work/$name.stay-down"; done
  for pid in "${pids[@]}"; do
    kill -0 "$pid" 2>/dev/null || continue
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  for name in "${names[@]}"; do stop_controller "$name"; done
  keep_logs
}
story_report() {
  echo "--- in $artefacts: Ansible's output and outcomes, the consoles, the tools' logs"
}

in_controller() {
  local name=$1 pid
  shift
  pid=$("$pid1" "$name") || fail "$name has no PID 1"
  nsenter -t "$pid" -a "$@"
}
unit_active() { [ "$(in_controller "$1" systemctl is-active "$2" 2>/dev/null)" = active ]; }
is_standby() { cmp -s "$work/$1$command_file" <(printf 'standby\n' | iconv -f UTF-8 -t UTF-16LE); }
logged_count() {
  [ -f "$work/$1$log_file" ] || { echo 0; return; }
  iconv -f UTF-16LE -t UTF-8 "$work/$1$log_file" | grep -cF -- "$2" || true
}
controller_up() {
  local name=$1 state
  wait_for "$name's PID 1" "$pid1" "$name" >/dev/null
  state=$(timeout 120 nsenter -t "$("$pid1" "$name")" -a systemctl is-system-running --wait 2>&1) || true
  case $state in
    running | degraded) ;;
    *) fail "$name did not come up: ${state:-no answer}" ;;
  esac
  wait_for "$name's tool" unit_active "$name" "$unit"
  wait_for "$name's runtime socket" test -S "$work/$name$device/run/strell.sock"
}
# No reset may leave a container: each one's PID 1 is in a PID namespace of its own, and the
# tool there resets through that container's logind.
assert_contained() {
  local name pid theirs ours main
  ours=$(readlink /proc/self/ns/pid)
  for name in "${names[@]}"; do
    pid=$("$pid1" "$name") || fail "$name has no PID 1 before the reset"
    theirs=$(readlink "/proc/$pid/ns/pid")
    [ -n "$theirs" ] && [ "$theirs" != "$ours" ] ||
      fail "$name shares our PID namespace ($ours): no reset may be asked for"
    main=$(in_controller "$name" systemctl show -p MainPID --value "$unit")
    in_controller "$name" cat "/proc/$main/environ" | tr '\0' '\n' | grep -qx DEVICE_POWER=logind ||
      fail "$name's tool does not reset through logind"
  done
}

# playbook NAME PLAYBOOK ARGS...: runs a playbook of the repository against the fleet (the
# inventory $inventory); its JSON output and outcome table are kept as NAME.json and NAME.tsv,
# its status in $played. $control, when set, is the command that the control node runs in.
played=0
inventory=$work/inventory.yml
control=()
playbook() {
  local run=$1 book=$2
  shift 2
  played=0
  "${control[@]}" timeout 300 ansible-playbook -i "$inventory" "$repo/ansible/$book" \
    -e orvlm_fleet_send_timeout=10 "$@" >"$artefacts/$run.json" 2>"$artefacts/$run.stderr" ||
    played=$?
  "$here/outcomes.py" "$artefacts/$run.json" >"$artefacts/$run.tsv" ||
    fail "$run: Ansible's output is no JSON (see $run.stderr)"
}
# result RUN HOST TASK: the outcome table's line of that host's last result of the role's task.
result() { awk -F"\t" -v h="$2" -v t="orvlm_fleet : $3" '$1 == h && $3 == t' "$artefacts/$1.tsv" | tail -n1; }
field() { cut -f"$1"; }
expect_result() {
  local run=$1 host=$2 task=$3 changed=$4 failed=$5 line
  line=$(result "$run" "$host" "$task")
  [ -n "$line" ] || fail "$run: $host has no result of \"$task\""
  [ "$(field 4 <<<"$line")" = "$changed" ] && [ "$(field 5 <<<"$line")" = "$failed" ] ||
    fail "$run: $host's \"$task\" is changed=$(field 4 <<<"$line") failed=$(field 5 <<<"$line"), not changed=$changed failed=$failed: $(field 8 <<<"$line")"
}
expect_in_result() {
  local run=$1 host=$2 task=$3 text=$4
  result "$run" "$host" "$task" | field 8 | grep -qF -- "$text" ||
    fail "$run: $host's \"$task\" does not say \"$text\": $(result "$run" "$host" "$task" | field 8)"
}

# The controllers' root: the package and a stand-in PLC runtime where the tool's unit expects
# one (StrellSim makes only the last folder of its socket's path: it starts after the tool),
# its arguments from /etc/default so that one controller can be made to refuse.
(cd "$build" && cpack -G DEB -B "$work/out") >"$artefacts/cpack.log" 2>&1 || fail "cpack failed"
deb=$(ls "$work"/out/orvlm_*_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || fail "cpack made no orvlm_*.deb"
base=$work/base
container_unpack "$base"
cp "$deb" "$base/orvlm.deb"
cat >"$base/etc/systemd/system/$runtime_unit" <<UNIT
[Unit]
Description=Stand-in PLC runtime of the fleet story
After=$unit

[Service]
Environment=DEVICE_ROOT=$device
EnvironmentFile=-/etc/default/orvlm-fleet-runtime
ExecStart=/usr/bin/StrellSim \$RUNTIME_ARGS

[Install]
WantedBy=multi-user.target
UNIT
# An SSH server too, with the story's key for root.
mkdir -p "$work/ssh" "$base/root/.ssh"
ssh-keygen -q -t ed25519 -N "" -f "$work/ssh/id" || fail "ssh-keygen failed"
install -m 0600 "$work/ssh/id.pub" "$base/root/.ssh/authorized_keys"
chmod 0700 "$base/root/.ssh"
container_prepare "$base" sh -c "apt-get install -y -q --no-install-recommends /orvlm.deb openssh-server ||
    { apt-get update -q && apt-get install -y -q --no-install-recommends /orvlm.deb openssh-server; }
    systemctl enable $unit $runtime_unit" >"$artefacts/install.log" 2>&1 ||
  fail "the package could not be installed in the controllers' root (install.log)"

# The fleet, and one controller that is never booted.
absent=orvlm-fleet-$$-0
cat >"$work/inventory.yml" <<INVENTORY
all:
  vars:
    ansible_connection: community.docker.nsenter
    ansible_nsenter_pid: "{{ lookup('ansible.builtin.pipe', '$pid1 ' ~ inventory_hostname) }}"
    orvlm_fleet_hostname: "{{ inventory_hostname }}"
  children:
    controllers:
      hosts: {${names[0]}: {}, ${names[1]}: {}, ${names[2]}: {}}
    absent:
      hosts: {$absent: {}}
INVENTORY

for name in "${names[@]}"; do
  cp -a "$base" "$work/$name"
  echo "$name" >"$work/$name/etc/hostname"
  boot_loop "$name" &
  pids+=($!)
done
rm -rf "$base"
for name in "${names[@]}"; do controller_up "$name"; done

# restartsl everywhere: all changed, each with the runtime's start among its lines.
playbook restartsl send.yml -e orvlm_fleet_keyword=restartsl
[ "$played" -eq 0 ] || fail "restartsl: ansible-playbook ended with $played"
for name in "${names[@]}"; do
  expect_result restartsl "$name" "Send restartsl" true false
  expect_in_result restartsl "$name" "Show the processing's log lines" "Error: Starting Strell successful."
  is_standby "$name" || fail "restartsl: $name's command file does not read standby"
done

# The guard: a controller that answers as the control node does, or by another host name,
# gets nothing sent; one that is not booted has no PID to enter, and so gets no task at all.
first=${names[0]}
first_boot_id=$(in_controller "$first" cat /proc/sys/kernel/random/boot_id)
first_pid_ns=$(readlink "/proc/$("$pid1" "$first")/ns/pid")
processed=$(logged_count "$first" "Config string found!")
for case in "guard: the control node" "guard: another host name" "guard: not booted"; do
  host=$first
  case $case in
    *"control node") extra=(-e "orvlm_fleet_control_boot_id=$first_boot_id" -e "orvlm_fleet_control_pid_ns=$first_pid_ns") ;;
    *"host name") extra=(-e orvlm_fleet_hostname=plc-elsewhere) ;;
    *"not booted") extra=() host=$absent ;;
  esac
  playbook guard send.yml -e orvlm_fleet_hosts="$host" -e orvlm_fleet_keyword=restartsl "${extra[@]}"
  [ "$played" -eq 2 ] || fail "ansible-playbook ended with $played, not 2"
  [ -z "$(result guard "$host" "Send restartsl")" ] || fail "restartsl was sent"
  if [ "$host" = "$absent" ]; then
    expect_result guard "$host" "Read what tells this controller from the control node" false true
    grep -qF "nspawn-pid1: no booted container named $absent" "$artefacts/guard.stderr" ||
      fail "the PID lookup did not say why it failed"
  else
    expect_result guard "$host" "Refuse the control node" false true
  fi
done
unset case
[ "$(logged_count "$first" "Config string found!")" -eq "$processed" ] ||
  fail "a guarded run reached the tool"

# One runtime refuses, one tool is stopped: the first controller changes, the second fails
# with status 1, the third "not taken" with status 2; the log is gathered from each.
echo "RUNTIME_ARGS=--fail-write -1793" >"$work/${names[1]}/etc/default/orvlm-fleet-runtime"
in_controller "${names[1]}" systemctl restart "$runtime_unit"
wait_for "the refusing runtime" unit_active "${names[1]}" "$runtime_unit"
in_controller "${names[2]}" systemctl stop "$unit"
playbook mixed send.yml -e orvlm_fleet_keyword=restartsl
[ "$played" -eq 2 ] || fail "mixed: ansible-playbook ended with $played, not 2 (a host failed)"
expect_result mixed "${names[0]}" "Send restartsl" true false
expect_result mixed "${names[1]}" "Send restartsl" false false
expect_result mixed "${names[1]}" "Report a command that was not carried out" false true
expect_in_result mixed "${names[1]}" "Report a command that was not carried out" "restartsl: failed (status 1)"
expect_in_result mixed "${names[1]}" "Show the processing's log lines" "Error: Starting Strell failed."
expect_result mixed "${names[2]}" "Report a command that was not carried out" false true
expect_in_result mixed "${names[2]}" "Report a command that was not carried out" "restartsl: not-taken (status 2)"
for name in "${names[@]}"; do
  expect_result mixed "$name" "Read the log's last lines with orvlm-log -n 12" false false
done
is_standby "${names[2]}" || fail "mixed: the keyword nobody took is not withdrawn on ${names[2]}"

rm "$work/${names[1]}/etc/default/orvlm-fleet-runtime"
in_controller "${names[1]}" systemctl restart "$runtime_unit"
in_controller "${names[2]}" systemctl start "$unit"
for name in "${names[@]}"; do controller_up "$name"; done

playbook gather gather.yml -e orvlm_fleet_log_lines=5
[ "$played" -eq 0 ] || fail "gather: ansible-playbook ended with $played"
for name in "${names[@]}"; do
  expect_result gather "$name" "Read the log's last lines with orvlm-log -n 5" false false
  expect_in_result gather "$name" "Show the log" "):"
done

# Over SSH, as on a plant: the control node's Ansible runs in the first controller's network
# namespace (the container's loopback is its only network), everything else of it stays here.
# Over SSH's terminal orvlm-send's complaints and its object come in one stream.
cat >"$work/ssh.yml" <<INVENTORY
controllers:
  hosts:
    ssh-first:
      ansible_host: 127.0.0.1
      ansible_user: root
      ansible_ssh_private_key_file: $work/ssh/id
      orvlm_fleet_hostname: $first
INVENTORY
inventory=$work/ssh.yml
control=(nsenter --net="/proc/$("$pid1" "$first")/ns/net")
playbook ssh send.yml -e orvlm_fleet_keyword=restartsl
[ "$played" -eq 0 ] || fail "ssh: ansible-playbook ended with $played (see ssh.stderr)"
expect_result ssh ssh-first "Send restartsl" true false
expect_in_result ssh ssh-first "Show the processing's log lines" "Error: Starting Strell successful."
playbook ssh-failed send.yml -e orvlm_fleet_keyword=restartsl -e orvlm_fleet_device_root=/nowhere
[ "$played" -eq 2 ] || fail "ssh-failed: ansible-playbook ended with $played, not 2"
expect_in_result ssh-failed ssh-first "Report a command that was not carried out" \
  "restartsl: failed (status 1): the device root /nowhere does not exist"
inventory=$work/inventory.yml
control=()

# A rolling reset: one controller at a time, each back to a new boot before the next.
assert_contained
playbook rollout rolling-reset.yml -e orvlm_fleet_back_timeout=60
[ "$played" -eq 0 ] || fail "rollout: ansible-playbook ended with $played"
batch=0
for name in "${names[@]}"; do
  batch=$((batch + 1))
  expect_result rollout "$name" "Ask for the device reset" true false
  [ "$(result rollout "$name" "Ask for the device reset" | field 2)" -eq "$batch" ] ||
    fail "rollout: $name was not reset in turn, in batch $batch"
  expect_result rollout "$name" "Check that the log holds the reset" false false
  [ "$(boots "$name")" -eq 2 ] || fail "rollout: $name booted $(boots "$name") times, not 2"
  [ "$(logged_count "$name" "Reboot WindowsCE initiated.")" -eq 1 ] ||
    fail "rollout: $name's log does not hold one reset"
  is_standby "$name" || fail "rollout: $name's command file does not read standby after its reset"
done
for name in "${names[@]}"; do controller_up "$name"; done

# The second controller does not come back: the rollout stops there, the third is not reset.
touch "$work/${names[1]}.stay-down"
assert_contained
playbook stopped rolling-reset.yml -e orvlm_fleet_back_timeout=15
[ "$played" -eq 2 ] || fail "stopped: ansible-playbook ended with $played, not 2"
expect_result stopped "${names[0]}" "Check that the log holds the reset" false false
expect_result stopped "${names[1]}" "Ask for the device reset" true false
expect_result stopped "${names[1]}" "Give up on a controller that did not come back" false true
[ -z "$(result stopped "${names[2]}" "Ask for the device reset")" ] ||
  fail "stopped: the rollout reset ${names[2]} after ${names[1]} had not come back"
[ "$(boots "${names[0]}")" -eq 3 ] || fail "stopped: ${names[0]} was not reset and back"
[ "$(logged_count "${names[2]}" "Reboot WindowsCE initiated.")" -eq 1 ] ||
  fail "stopped: ${names[2]} was reset"
unit_active "${names[2]}" "$unit" || fail "stopped: ${names[2]}'s tool is not running"
is_standby "${names[1]}" || fail "stopped: ${names[1]}'s command file does not read standby"

echo "PASS"
