#!/usr/bin/env bash
# The Debian package: cpack builds it from the build folder; its contents, its declared
# dependencies and the files that name the installed program are checked, and the programs
# unpacked from it (dpkg --unpack into a scratch root) carry out a command.
# Usage: deb_check.sh BUILD_DIR
set -euo pipefail
build=$1
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
. "$(dirname "$0")/../support/story.sh"

(cd "$build" && cpack -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/out/orvlm_*_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || fail "no orvlm_*.deb was made"

dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
for file in ./usr/bin/OrvLmServiceTool ./usr/bin/Melorin ./usr/bin/StrellSim ./usr/bin/orvlm-send \
            ./usr/bin/orvlm-log ./usr/lib/libSlRdxDllCe.so ./usr/lib/orvlm-power-logind.so \
            ./usr/lib/libdevice_media.so \
            ./usr/lib/systemd/system/orvlm-service-tool.service \
            ./usr/lib/systemd/user/orvlm-service-tool.service \
            ./etc/xdg/autostart/OrvLmServiceTool.desktop; do
  grep -qxF "$file" "$work/contents" || fail "the package lacks $file"
done
for page in OrvLmServiceTool Melorin StrellSim orvlm-send orvlm-log; do
  grep -q "^./usr/share/man/man1/$page.1" "$work/contents" || fail "the package lacks man page $page"
done
! grep -q '^./usr/local/' "$work/contents" || fail "files below /usr/local in the package"

[ "$(dpkg-deb -f "$deb" Package)" = orvlm ] || fail "the package is not called orvlm"
depends=$(dpkg-deb -f "$deb" Depends)
for dependency in libc6 libstdc++6 libglib2.0-0 libgstreamer1.0-0 libx11-6 \
                  gstreamer1.0-plugins-base gstreamer1.0-plugins-good; do
  [[ ", $depends," == *", $dependency "* || ", $depends," == *", $dependency,"* ]] ||
    fail "Depends lacks $dependency: $depends"
done

# Unpacked (not configured: the scratch root has no shell for the maintainer scripts).
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --unpack "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg --unpack failed"; }
grep -qx "Exec=/usr/bin/OrvLmServiceTool" "$root/etc/xdg/autostart/OrvLmServiceTool.desktop" ||
  fail "the autostart entry does not start /usr/bin/OrvLmServiceTool"
grep -qx "ExecStart=/usr/bin/OrvLmServiceTool" "$root/usr/lib/systemd/system/orvlm-service-tool.service" ||
  fail "the system unit does not start /usr/bin/OrvLmServiceTool"

device=$work/device
mkdir -p "$device/Hard Disk/ORVANE/LM40xxRemoteControl"
export DEVICE_ROOT=$device DEVICE_TRACE=$work/trace DEVICE_POWER=record:$work/power
export DEVICE_RUNTIME=$work/strell.sock
unset DISPLAY
"$root/usr/bin/StrellSim" --socket "$DEVICE_RUNTIME" >/dev/null 2>&1 &
pids+=($!)
"$root/usr/bin/OrvLmServiceTool" >/dev/null 2>&1 &
pids+=($!)
wait_for "the runtime's socket" test -S "$DEVICE_RUNTIME"
wait_for "the watcher" grep -qs "files change notification 0x" "$work/trace"
"$root/usr/bin/orvlm-send" restartsl >"$work/send.out" 2>&1 || { cat "$work/send.out"; fail "orvlm-send restartsl from the package failed"; }
"$root/usr/bin/orvlm-log" -n 20 | grep -q "Error: Starting Strell successful." ||
  fail "the log read by orvlm-log from the package lacks the runtime start"
echo "PASS ($(basename "$deb"), $(stat -c %s "$deb") bytes)"
