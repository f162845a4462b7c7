#!/usr/bin/env bash
# Where a user's stop events live, and that a player and a stopper of that user meet there,
# in each place of the order: $XDG_RUNTIME_DIR, /run/user/<uid> when it is the user's own,
# /run for root, ~/.cache below the user's home. Also: another user who has made directories
# first wherever it can keeps nobody from playing.
#   event_place_test.sh MELORIN CASE
# Needs root and a mount namespace of its own (a private /run, /run/user and password file, so
# nothing of the host changes); without them it skips (status 77).
set -euo pipefail
melorin=$1 case=$2
user=64901 other=64902

if [ -z "${EVENT_PLACE_PRIVATE:-}" ]; then
  [ "$(id -u)" = 0 ] || { echo "SKIP: needs root"; exit 77; }
  unshare -m --propagation private true 2>/dev/null || { echo "SKIP: no mount namespace"; exit 77; }
  exec unshare -m --propagation private env EVENT_PLACE_PRIVATE=1 "$0" "$@"
fi

unset XDG_RUNTIME_DIR
work=$(mktemp -d)
player=
cleanup() {
  [ -z "$player" ] || kill -KILL "$player" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL ($case): $*" >&2; [ -f "$work/trace" ] && sed 's/^/  trace: /' "$work/trace" >&2; exit 1; }

chmod 755 "$work"
mount -t tmpfs -o mode=755 tmpfs /run
mkdir -m 755 /run/user

# The test user: a home of its own in a private password file.
home="$work/home"
mkdir -m 700 "$home"
chown "$user:$user" "$home"
{ echo "orvlm-test:x:$user:$user::$home:/bin/sh"
  echo "orvlm-other:x:$other:$other::/nonexistent:/bin/sh"
  cat /etc/passwd; } >"$work/passwd"
mount --bind "$work/passwd" /etc/passwd

# The words that run a command as the test user (or another), or as root; the command keeps
# the pid they start with.
as_user() {
  if [ "$1" = root ]; then echo env; else echo "setpriv --reuid=$1 --regid=$1 --clear-groups --"; fi
}
as() {
  local who=$1; shift
  $(as_user "$who") "$@"
}

gst-launch-1.0 -q audiotestsrc num-buffers=4 samplesperbuffer=1000 \
  ! audio/x-raw,rate=8000,channels=2 ! wavenc ! filesink location="$work/tone.wav" >/dev/null
: >"$work/trace"
chmod 644 "$work/tone.wav"
chmod 666 "$work/trace"
mkdir -m 777 "$work/registry"

# Plays endlessly as WHO, checks that the event is in DIR while it plays, stops it with a second
# process of WHO, and checks that the player ended the usual way and left only the lock behind.
play_and_stop() {
  local who=$1 dir=$2 refid=$3
  local env=(env DEVICE_AUDIO_SINK="fakesink sync=true" DEVICE_TRACE="$work/trace"
             GST_REGISTRY="$work/registry/$who.bin" DEVICE_POWER="record:$work/power")
  as "$who" test -x "$melorin" || { echo "SKIP: $melorin cannot be run by uid $who"; exit 77; }
  $(as_user "$who") "${env[@]}" "$melorin" --audio "$work/tone.wav" --endless --refid "$refid" \
    >"$work/player.out" 2>/dev/null &
  player=$!
  for _ in $(seq 300); do
    grep -q "^$player media run" "$work/trace" && break
    kill -0 "$player" 2>/dev/null || fail "the player ended before it played"
    sleep 0.1
  done
  grep -q "^$player media run" "$work/trace" || fail "the player did not start playing"
  [ -p "$dir/e-MelorinStop$refid" ] || fail "no event in $dir"
  [ "$(stat -c '%u %a' "$dir")" = "$(as "$who" id -u) 700" ] || fail "$dir is not private: $(stat -c '%u %a' "$dir")"
  as "$who" "${env[@]}" "$melorin" --refid "$refid" >"$work/stopper.out" 2>/dev/null ||
    fail "the stopper failed: $(cat "$work/stopper.out")"
  local status=0
  for _ in $(seq 300); do kill -0 "$player" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$player" 2>/dev/null && fail "the player did not stop"
  wait "$player" || status=$?
  player=
  [ "$status" = 0 ] || fail "the player ended with status $status"
  [ ! -s "$work/player.out" ] || fail "the player printed: $(cat "$work/player.out")"
  grep -q "media stop" "$work/trace" || fail "the player did not play and stop"
  [ "$(ls -A "$dir")" = ".lock" ] || fail "left behind in $dir: $(ls -A "$dir")"
}

case $case in
  xdg_runtime_dir)
    mkdir -m 700 "$work/xdg"
    chown "$user:$user" "$work/xdg"
    XDG_RUNTIME_DIR="$work/xdg" play_and_stop "$user" "$work/xdg/orvlm-events" 71 ;;
  run_user)
    mkdir -m 700 "/run/user/$user"
    chown "$user:$user" "/run/user/$user"
    play_and_stop $user /run/user/$user/orvlm-events 72 ;;
  run_for_root)
    play_and_stop root /run/orvlm-events 73 ;;
  home)
    # A /run/user/<uid> that is not the user's own is passed over.
    mkdir -m 755 "/run/user/$user"
    play_and_stop $user $home/.cache/orvlm-events 74
    [ "$(stat -c '%u %a' "$home/.cache")" = "$user 700" ] || fail "~/.cache: $(stat -c '%u %a' "$home/.cache")" ;;
  another_user_first)
    # Everything another user can make first: the old shared places, open to all.
    rm -rf "/tmp/orvlm-events-$user"
    as "$other" mkdir -m 777 "/tmp/orvlm-events-$user"
    trap 'rm -rf "/tmp/orvlm-events-$user"; cleanup' EXIT
    play_and_stop $user $home/.cache/orvlm-events 75 ;;
  *) echo "unknown case $case" >&2; exit 2 ;;
esac
echo "PASS ($case)"
