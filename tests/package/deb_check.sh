#!/usr/bin/env bash
# The Debian package: cpack builds it from the build folder; its contents, its control files
# (maintainer scripts, conffiles), its declared dependencies, the programs' run path, lintian's
# verdict and the files that name the installed program are checked, and the programs unpacked
# from it (dpkg --unpack into a scratch root) carry out a command and load a module of the
# layer from the package's private folder.
# Usage: deb_check.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
for tool in cpack dpkg-deb dpkg-shlibdeps readelf; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
. "$(dirname "$0")/../support/story.sh"

(cd "$build" && cpack -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/out/orvlm_*_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || fail "no orvlm_*.deb was made"

dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
for file in ./usr/bin/OrvLmServiceTool ./usr/bin/Melorin ./usr/bin/StrellSim ./usr/bin/orvlm-send \
            ./usr/bin/orvlm-log ./usr/lib/orvlm/libSlRdxDllCe.so ./usr/lib/orvlm/orvlm-power-logind.so \
            ./usr/lib/orvlm/libdevice_x11_presenter.so ./usr/lib/orvlm/libdevice_sni_presenter.so \
            ./usr/lib/orvlm/libdevice_media.so \
            ./usr/lib/systemd/system/orvlm-service-tool.service \
            ./usr/lib/systemd/user/orvlm-service-tool.service \
            ./usr/lib/sysusers.d/orvlm.conf ./usr/lib/tmpfiles.d/orvlm.conf \
            ./usr/share/doc/orvlm/copyright ./usr/share/doc/orvlm/changelog.gz \
            ./usr/share/lintian/overrides/orvlm \
            ./etc/xdg/autostart/OrvLmServiceTool.desktop; do
  grep -qxF "$file" "$work/contents" || fail "the package lacks $file"
done
for page in OrvLmServiceTool Melorin StrellSim orvlm-send orvlm-log; do
  grep -q "^./usr/share/man/man1/$page.1" "$work/contents" || fail "the package lacks man page $page"
done
! grep -q '^./usr/local/' "$work/contents" || fail "files below /usr/local in the package"
# Private libraries stay out of the loader's folder.
public=$(grep -E '^\./usr/lib/[^/]+$' "$work/contents" || true)
[ -z "$public" ] || fail "private libraries in /usr/lib: $public"

# The control files: the maintainer scripts as they are in the source (their steps are
# checked by maintainer_scripts_check.sh), and the autostart entry a conffile.
control=$work/control
dpkg-deb -e "$deb" "$control"
for script in postinst prerm postrm; do
  cmp -s "$control/$script" "$source/packaging/debian/$script" ||
    fail "the package's $script is not packaging/debian/$script"
  [ -x "$control/$script" ] || fail "the package's $script is not executable"
done
[ "$(cat "$control/conffiles" 2>/dev/null)" = /etc/xdg/autostart/OrvLmServiceTool.desktop ] ||
  fail "conffiles is not the autostart entry: $(cat "$control/conffiles" 2>/dev/null)"

[ "$(dpkg-deb -f "$deb" Package)" = orvlm ] || fail "the package is not called orvlm"
depends=$(dpkg-deb -f "$deb" Depends)
for dependency in libc6 libstdc++6 libglib2.0-0 libgstreamer1.0-0 libx11-6 \
                  gstreamer1.0-plugins-base gstreamer1.0-plugins-good \
                  "systemd | systemd-standalone-sysusers | systemd-sysusers"; do
  [[ ", $depends," == *", $dependency "* || ", $depends," == *", $dependency,"* ]] ||
    fail "Depends lacks $dependency: $depends"
done

# Unpacked (not configured: the scratch root has no shell for the maintainer scripts).
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --unpack "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; fail "dpkg --unpack failed"; }
# A program finds the package's private libraries through its run path, or, with none, names
# each by its place beside it (the service tool and its runtime library).
for program in "$root"/usr/bin/*; do
  runpath=$(readelf -d "$program" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  placed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\/.*\)\]/\1/p')
  if [ "${program##*/}" = OrvLmServiceTool ]; then
    [ -z "$runpath" ] || fail "/usr/bin/OrvLmServiceTool has the run path '$runpath'"
    [ "$placed" = '$ORIGIN/../lib/orvlm/libSlRdxDllCe.so' ] ||
      fail "/usr/bin/OrvLmServiceTool names its runtime library as '$placed'"
  else
    [ "$runpath" = '$ORIGIN/../lib/orvlm' ] || fail "${program#"$root"} has the run path '$runpath'"
    [ -z "$placed" ] || fail "${program#"$root"} names a library by a path: $placed"
  fi
done
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log"; fail "lintian finds errors or warnings in the package"; }
fi
# dpkg leaves a conffile as .dpkg-new until the package is configured.
grep -qx "Exec=/usr/bin/OrvLmServiceTool" "$root/etc/xdg/autostart/OrvLmServiceTool.desktop.dpkg-new" ||
  fail "the autostart entry does not start /usr/bin/OrvLmServiceTool"
grep -qx "ExecStart=/usr/bin/OrvLmServiceTool" "$root/usr/lib/systemd/system/orvlm-service-tool.service" ||
  fail "the system unit does not start /usr/bin/OrvLmServiceTool"

device=$work/device
mkdir -p "$device/Hard Disk/ORVANE/LM40xxRemoteControl"
export DEVICE_ROOT=$device DEVICE_TRACE=$work/trace DEVICE_POWER=record:$work/power
export DEVICE_RUNTIME=$work/strell.sock
unset DISPLAY
# A session bus that is not there: the notification presenter is loaded (from the package's
# private folder, through the program's run path) and says it finds no bus.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus
"$root/usr/bin/StrellSim" --socket "$DEVICE_RUNTIME" >/dev/null 2>&1 &
pids+=($!)
"$root/usr/bin/OrvLmServiceTool" >/dev/null 2>&1 &
pids+=($!)
wait_for "the runtime's socket" test -S "$DEVICE_RUNTIME"
wait_for "the watcher" grep -qs "files change notification 0x" "$work/trace"
"$root/usr/bin/orvlm-send" restartsl >"$work/send.out" 2>&1 || { cat "$work/send.out"; fail "orvlm-send restartsl from the package failed"; }
"$root/usr/bin/orvlm-log" -n 20 | grep -q "Error: Starting Strell successful." ||
  fail "the log read by orvlm-log from the package lacks the runtime start"
grep -q " sni no session bus at " "$work/trace" ||
  fail "the unpacked tool did not load its notification presenter: $(grep ' user ' "$work/trace")"
# The player's media module, from the private folder too.
if command -v sox >/dev/null; then
  sox -n -r 44100 -c 2 "$work/tone.wav" synth 0.2 sine 440
  DEVICE_AUDIO_SINK="fakesink sync=false" "$root/usr/bin/Melorin" --audio "$work/tone.wav" \
    >"$work/melorin.out" 2>&1 || { cat "$work/melorin.out"; fail "Melorin from the package failed"; }
  grep -q " com module libdevice_media.so loaded" "$work/trace" ||
    fail "the unpacked player did not load its media module: $(grep ' com ' "$work/trace")"
fi
echo "PASS ($(basename "$deb"), $(stat -c %s "$deb") bytes)"
