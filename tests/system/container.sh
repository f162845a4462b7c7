# Booted Debian 12 containers for the system stories; sourced by a story (bash, after
# `set -euo pipefail`), which must run as root and end with container_stop_all on every exit
# path (its trap).
#
#   container_root_tarball         the cached root (made once with debootstrap); prints its path
#   container_unpack DIR           a fresh root in DIR from the cached one
#   container_prepare DIR CMD...   runs CMD in the root, not booted, with the host's network
#                                  and the cache of downloaded packages as apt's archives
#   container_boot NAME DIR LOG    boots DIR as NAME with systemd-nspawn -b --private-network,
#                                  console to LOG; returns once the system runs, or 1 when
#                                  nspawn ended before the container's systemd started
#   container_pid1 NAME            the host PID of NAME's PID 1
#   container_run NAME CMD...      runs CMD as root in all of NAME's namespaces
#   container_run_as NAME USER CMD...   the same as USER, with USER's groups and environment
#   container_assert_own_pid_ns NAME    fails unless NAME's PID namespace differs from ours
#   container_wait_exit NAME SECONDS    waits for NAME's nspawn to end (else returns 1), its
#                                  status then in container_exit_status (133: a reboot)
#   container_stop NAME            powers NAME off, forcibly if it does not go in time
#   container_stop_all             stops every container booted here
#
# A container's root can be booted by one container at a time; a fleet unpacks one root each.
# The cache is /var/cache/orvlm-tests unless ORV_CONTAINER_CACHE names another folder.
# Every process here is ended by its PID, never by name.

# An end signal lets the command under way finish (each is bounded) before the story exits
# through its EXIT trap: stopped earlier, a container would leave that command's process
# behind, frozen by the container's shutdown.
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

container_cache_dir=${ORV_CONTAINER_CACHE:-/var/cache/orvlm-tests}
container_suite=bookworm
# What the cached root holds besides minbase: a booted systemd with logind. A change of the
# list makes a new root.
container_packages=(systemd systemd-sysv dbus libpam-systemd)
# Packages that apt downloads for a root are kept here, for the next root.
container_archives=$container_cache_dir/archives

declare -A container_nspawn_pid=()

container_fail() {
  if declare -F fail >/dev/null; then fail "$@"; fi
  echo "FAIL: $*" >&2
  exit 1
}

# The mirror apt uses on this machine: the first URI serving the suite, from deb822 sources or
# one-line sources.
container_mirror() {
  local file uri
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    uri=$(awk -v suite="$container_suite" '
      /^[[:space:]]*$/ { if (uris != "" && hit) { print uris; exit } uris = ""; hit = 0; next }
      tolower($1) == "uris:" { uris = $2 }
      tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == suite) hit = 1 }
      END { if (uris != "" && hit) print uris }' "$file" | head -n1)
    [ -n "$uri" ] && { echo "$uri"; return 0; }
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    uri=$(awk -v suite="$container_suite" '$1 == "deb" {
            for (i = 2; i < NF; i++) if ($i !~ /^\[/ && $(i + 1) == suite) { print $i; exit } }' \
          "$file" | head -n1)
    [ -n "$uri" ] && { echo "$uri"; return 0; }
  done
  return 1
}

container_root_tarball() {
  local key tarball mirror build
  key=$(printf '%s\n' "$container_suite" minbase "${container_packages[@]}" | sha256sum | cut -c1-16)
  tarball=$container_cache_dir/debian12-$key.tar.gz
  if [ ! -s "$tarball" ]; then
    mirror=$(container_mirror) || container_fail "no $container_suite mirror in apt's sources"
    mkdir -p "$container_cache_dir"
    build=$(mktemp -d "$container_cache_dir/root.XXXXXX")
    local include
    include=$(IFS=,; echo "${container_packages[*]}")
    if ! debootstrap --variant=minbase --include="$include" "$container_suite" "$build/tree" \
           "$mirror" >"$build/debootstrap.log" 2>&1; then
      tail -n 20 "$build/debootstrap.log" >&2
      rm -rf "$build"
      container_fail "debootstrap of the container root failed"
    fi
    # The package lists, so that apt can install the package's dependencies later.
    if ! systemd-nspawn -q --keep-unit --register=no -D "$build/tree" apt-get update \
           >>"$build/debootstrap.log" 2>&1; then
      tail -n 20 "$build/debootstrap.log" >&2
      rm -rf "$build"
      container_fail "apt-get update in the container root failed"
    fi
    rm -rf "$build/tree/var/cache/apt/archives/"*.deb
    tar -C "$build/tree" -czf "$build/tree.tar.gz" . && mv "$build/tree.tar.gz" "$tarball"
    rm -rf "$build"
  fi
  echo "$tarball"
}

container_unpack() {
  local dir=$1 tarball
  tarball=$(container_root_tarball)
  rm -rf "$dir" && mkdir -p "$dir"
  tar -C "$dir" -xzf "$tarball" || container_fail "could not unpack $tarball"
  # A persistent journal, readable from the host after the container has stopped.
  mkdir -p "$dir/var/log/journal"
}

container_prepare() {
  local dir=$1
  shift
  mkdir -p "$container_archives/partial"
  systemd-nspawn -q --keep-unit --register=no -D "$dir" \
    --bind="$container_archives:/var/cache/apt/archives" "$@"
}

container_boot() {
  local name=$1 dir=$2 log=$3
  [ -z "${container_nspawn_pid[$name]:-}" ] || container_fail "container $name is already booted"
  systemd-nspawn --keep-unit --register=no --machine="$name" -b -D "$dir" --private-network \
    --console=pipe </dev/null >>"$log" 2>&1 &
  container_nspawn_pid[$name]=$!
  local deadline=$((SECONDS + 60)) state
  until container_pid1 "$name" >/dev/null; do
    if ! kill -0 "${container_nspawn_pid[$name]}" 2>/dev/null; then
      # nspawn cannot boot here (no cgroups it can use, no namespaces, ...): the caller decides.
      wait "${container_nspawn_pid[$name]}" 2>/dev/null || true
      unset "container_nspawn_pid[$name]"
      return 1
    fi
    ((SECONDS < deadline)) || container_fail "container $name has no systemd after 60 s"
    sleep 0.2
  done
  state=$(timeout 120 nsenter -t "$(container_pid1 "$name")" -a systemctl is-system-running --wait 2>&1) || true
  case $state in
    running) ;;
    degraded) echo "container $name runs degraded:" >&2
              container_run "$name" systemctl --failed --no-legend >&2 || true ;;
    *) container_fail "container $name did not come up: ${state:-no answer}" ;;
  esac
}

# nspawn's first child can be a short-lived helper; PID 1 is the systemd below it.
container_pid1() {
  local name=$1 nspawn pid
  nspawn=${container_nspawn_pid[$name]:-}
  [ -n "$nspawn" ] || return 1
  for pid in $(pgrep -P "$nspawn" 2>/dev/null); do
    if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = systemd ]; then
      echo "$pid"
      return 0
    fi
  done
  return 1
}

container_run() {
  local name=$1 pid1
  shift
  pid1=$(container_pid1 "$name") || container_fail "container $name is not running"
  nsenter -t "$pid1" -a "$@"
}

# No login session: the user's groups and a fresh environment (HOME, PATH, ...) only.
container_run_as() {
  local name=$1 user=$2 gid
  shift 2
  gid=$(container_run "$name" id -g "$user") || container_fail "no user $user in container $name"
  container_run "$name" setpriv --reuid="$user" --regid="$gid" --init-groups --reset-env "$@"
}

container_assert_own_pid_ns() {
  local name=$1 pid1 theirs ours
  pid1=$(container_pid1 "$name") || container_fail "container $name is not running"
  theirs=$(readlink "/proc/$pid1/ns/pid")
  ours=$(readlink /proc/self/ns/pid)
  [ -n "$theirs" ] && [ "$theirs" != "$ours" ] ||
    container_fail "container $name shares our PID namespace ($ours): no reset may be asked for"
}

container_exit_status=""
container_wait_exit() {
  local name=$1 seconds=$2 nspawn status=0
  nspawn=${container_nspawn_pid[$name]:-}
  [ -n "$nspawn" ] || container_fail "container $name was not booted"
  local deadline=$((SECONDS + seconds))
  while kill -0 "$nspawn" 2>/dev/null; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
  wait "$nspawn" || status=$?
  unset "container_nspawn_pid[$name]"
  container_exit_status=$status
}

container_stop() {
  local name=$1 nspawn pid1
  nspawn=${container_nspawn_pid[$name]:-}
  [ -n "$nspawn" ] || return 0
  pid1=$(container_pid1 "$name" || true)
  if [ -n "$pid1" ]; then
    # SIGRTMIN+4 asks the container's systemd to power off.
    kill -s SIGRTMIN+4 "$pid1" 2>/dev/null || true
  fi
  if ! container_wait_exit "$name" 30; then
    # The container's PID 1 ends every process of its namespace with it.
    [ -z "$pid1" ] || kill -KILL "$pid1" 2>/dev/null || true
    kill -KILL "$nspawn" 2>/dev/null || true
    wait "$nspawn" 2>/dev/null || true
    unset "container_nspawn_pid[$name]"
  fi
}

container_stop_all() {
  local name
  for name in "${!container_nspawn_pid[@]}"; do container_stop "$name"; done
}
