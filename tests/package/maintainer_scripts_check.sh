#!/usr/bin/env bash
# The package's maintainer scripts, run for each step of dpkg's (install, upgrade, remove,
# purge) with every command they may call replaced by a stub that records its call: they make
# the group and the device root, and enable, start, restart, stop and mask the system service
# as debhelper's scripts do. The steps with a running systemd run in a mount namespace of their
# own, in which /run/systemd/system exists. Usage: maintainer_scripts_check.sh SOURCE_DIR
set -euo pipefail
scripts=$1/packaging/debian
command -v unshare >/dev/null || { echo "SKIP: unshare is missing"; exit 77; }
[ "$(id -u)" = 0 ] || { echo "SKIP: a mount namespace needs root"; exit 77; }
. "$(dirname "$0")/../support/story.sh"

# The stubs are all the scripts find: PATH holds nothing else, so no real command runs.
stubs=$work/stubs
mkdir -p "$stubs"
for command in systemd-sysusers systemd-tmpfiles systemctl deb-systemd-helper deb-systemd-invoke; do
  cat >"$stubs/$command" <<STUB
#!/bin/sh
echo "$command \$*" >>"\$ORV_CALLS"
[ "\$*" != "--quiet was-enabled orvlm-service-tool.service" ] || exit "\$ORV_WAS_ENABLED"
STUB
  chmod +x "$stubs/$command"
done
shell=$(command -v sh)

# run_case SYSTEMD WAS_ENABLED SCRIPT ARGS... -- EXPECTED_CALLS...
run_case() {
  local systemd=$1 was_enabled=$2 script=$3
  shift 3
  local args=()
  while [ "$1" != -- ]; do args+=("$1"); shift; done
  shift
  case="$script ${args[*]} (systemd running: $systemd)"
  : >"$work/calls"
  local run="\"$shell\" -e \"$scripts/$script\""
  for arg in "${args[@]}"; do run+=" '$arg'"; done
  [ "$systemd" = no ] ||
    run="$(command -v mount) -t tmpfs tmpfs /run/systemd && $(command -v mkdir) /run/systemd/system && $run"
  env -i PATH="$stubs" ORV_CALLS="$work/calls" ORV_WAS_ENABLED="$was_enabled" \
    "$(command -v unshare)" --mount --propagation private "$shell" -c "$run" >"$work/output" 2>&1 ||
    fail "it failed: $(cat "$work/output")"
  local expected
  expected=$(printf '%s\n' "$@")
  [ "$(cat "$work/calls")" = "$expected" ] ||
    fail "calls were:"$'\n'"$(cat "$work/calls")"$'\n'"expected:"$'\n'"$expected"
}

unit=orvlm-service-tool.service
# A first install enables and starts the service, after the group and the device root.
run_case yes 0 postinst configure "" -- \
  "systemd-sysusers orvlm.conf" "systemd-tmpfiles --create orvlm.conf" \
  "deb-systemd-helper unmask $unit" "deb-systemd-helper --quiet was-enabled $unit" \
  "deb-systemd-helper enable $unit" "systemctl --system daemon-reload" "deb-systemd-invoke start $unit"
# An upgrade keeps an admin's disable and restarts the service with the new program.
run_case yes 1 postinst configure 1.0.0 -- \
  "systemd-sysusers orvlm.conf" "systemd-tmpfiles --create orvlm.conf" \
  "deb-systemd-helper unmask $unit" "deb-systemd-helper --quiet was-enabled $unit" \
  "deb-systemd-helper update-state $unit" "systemctl --system daemon-reload" \
  "deb-systemd-invoke restart $unit"
# Without a running systemd (a chroot, an image being built) nothing is started; the boot
# makes the device root.
run_case no 0 postinst configure "" -- \
  "systemd-sysusers orvlm.conf" "deb-systemd-helper unmask $unit" \
  "deb-systemd-helper --quiet was-enabled $unit" "deb-systemd-helper enable $unit"
run_case yes 0 prerm remove -- "deb-systemd-invoke stop $unit"
run_case yes 0 prerm upgrade 1.0.1 --
run_case yes 0 postrm remove -- "systemctl --system daemon-reload" "deb-systemd-helper mask $unit"
run_case yes 0 postrm purge -- "deb-systemd-helper purge $unit" "deb-systemd-helper unmask $unit"
run_case yes 0 postrm upgrade 1.0.1 --
echo PASS
