#!/usr/bin/env bash
# The boundary between the programs and the device layer, checked.
#
# The programs (service_tool/, audio_player/) are Win32-shaped code: they include the
# standard C++ library, the layer's public headers in device/include, the runtime library's in
# runtime_link/include, and their own headers. Nothing of the platform (Linux, POSIX, GLib,
# GStreamer, X11, ...) and none of the layer's internal headers.
#
# The operator's tools (operator_tools/) are Linux programs beside the device's programs: they
# may use the C library and POSIX, but no desktop or media library, and of the layer only what
# must match the tool byte for byte (the path mapping and the UTF-16 conversions) besides the
# tool's own fixed locations, keywords and log texts: of service_tool/remote the three headers
# that state them, nothing of the tool's code.
#
# The runtime library and StrellSim (runtime_link/) are Linux code beside the layer too: POSIX
# and the C library, no desktop or media library, and of the layer only the owned descriptor,
# the trace and the device root, which they share with it.
#
# With a build folder (check-boundary.sh BUILD), the compile commands are checked too: the
# programs' sources are built with no include folder of the layer but device/include; the
# operator's tools and runtime_link, which link device_internal for the headers they declare,
# with none but device/include and the layer's two internal roots (device/core,
# device/backends), whose headers the checks above hold them to. And the built files keep the
# module shape: each of the layer's modules exports its one entry and nothing else, the
# programs export nothing of the layer for a module to bind to, and the runtime library holds
# none of the layer's state (no last error of its own).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
failures=0

fail() {
  echo "check-boundary: $*" >&2
  failures=$((failures + 1))
}

# Is the quoted include $1 of file $2 one of the files in the folders $3...?
resolves_in() {
  local name=$1 file=$2; shift 2
  [ -f "$(dirname "$file")/$name" ] && return 0
  local dir
  for dir in "$@"; do
    [ -f "$dir/$name" ] && return 0
  done
  return 1
}

# check_folder FOLDER PLATFORM(yes|no) [allowed quoted includes...] -- [include folders...]
check_folder() {
  local folder=$1 platform=$2; shift 2
  local allowed=() dirs=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do allowed+=("$1"); shift; done
  [ $# -eq 0 ] || shift
  dirs=("$@")
  local own_dirs
  mapfile -t own_dirs < <(find "$folder" -type d)
  local file line name
  while IFS= read -r file; do
    while IFS= read -r line; do
      if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
        name=${BASH_REMATCH[1]}
        if [ "$platform" = no ]; then
          # The C++ standard headers have neither a suffix nor a folder.
          [[ $name =~ ^[a-z_]+$ ]] || fail "$file includes the platform header <$name>"
        else
          [[ $name =~ ^(gst|gio|glib|gobject|X11|Xm|dbus|fontconfig|libudev|systemd)(/|-|\.|$) ]] &&
            fail "$file includes the desktop or media header <$name>"
        fi
      elif [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
        name=${BASH_REMATCH[1]}
        local ok=no a
        for a in "${allowed[@]}"; do [ "$name" = "$a" ] && ok=yes; done
        if [[ $name == *..* ]]; then
          fail "$file includes \"$name\", a path that climbs out of its folder"
        elif [ $ok = no ] && ! resolves_in "$name" "$file" "${dirs[@]}" "${own_dirs[@]}"; then
          fail "$file includes \"$name\", which is not a public header of the layer nor its own"
        fi
      fi
    done <"$file"
  done < <(find "$folder" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.cc' \) |
           sort)
}

check_folder service_tool no -- device/include runtime_link/include
check_folder audio_player no -- device/include
check_folder operator_tools yes files/device_path.h support/wide_string.h fixed_locations.h \
  remote_command.h log_texts.h -- device/include
check_folder runtime_link yes kernel/unique_fd.h support/trace.h support/device_root.h -- \
  device/include

if [ $# -gt 0 ]; then
  commands=$1/compile_commands.json
  if [ ! -f "$commands" ]; then
    fail "no $commands (configure the build folder first)"
  else
    python3 - "$top" "$commands" <<'EOF' || failures=$((failures + 1))
import json, os, re, sys
top, commands = sys.argv[1], sys.argv[2]
# Include folders a program's source may be built with, beside its own program's folders.
public = {"device/include", "runtime_link/include"}
# The Linux code beside the layer links device_internal for the few headers it declares.
beside = {
    "operator_tools": public | {"device/core", "device/backends", "service_tool/remote"},
    "runtime_link": public | {"device/core", "device/backends"},
}
bad = 0
for entry in json.load(open(commands)):
    source = os.path.relpath(entry["file"], top)
    program = source.split("/")[0]
    if program not in ("service_tool", "audio_player", *beside):
        continue
    allowed = beside.get(program, public)
    command = entry.get("command") or " ".join(entry.get("arguments", []))
    # A test that builds a program's source with its own helpers is the test's business.
    output = entry.get("output") or (re.findall(r"-o (\S+)", command) or [""])[0]
    if output.startswith(("tests/", "bench/", "fuzz/")):
        continue
    for flag in re.findall(r"(?:-I|-isystem |-iquote )(\S+)", command):
        folder = os.path.relpath(flag, top)
        if folder in allowed or folder == program or folder.startswith(program + "/"):
            continue
        print(f"check-boundary: {source} is built with -I {folder}", file=sys.stderr)
        bad += 1
sys.exit(1 if bad else 0)
EOF
    for module in libdevice_x11_presenter.so libdevice_sni_presenter.so libdevice_media.so \
      orvlm-power-logind.so; do
      [ -f "$1/lib/$module" ] || continue
      exported=$(nm -D --defined-only "$1/lib/$module" | awk '{print $3}' | sort -u |
                 tr '\n' ' ')
      [ "$exported" = "DeviceLayerModule " ] ||
        fail "lib/$module exports ${exported:-nothing}, not its one entry DeviceLayerModule"
    done
    for program in OrvLmServiceTool Melorin; do
      [ -f "$1/bin/$program" ] || continue
      nm -D --defined-only "$1/bin/$program" | awk '$2 == "T" {print $3}' |
        grep -q . && fail "bin/$program exports functions (the layer's modules take none)"
      # A program that carries its own C++ runtime beside the modules' shared one: a symbol of
      # its copy in the dynamic table would take the place of the shared runtime's own in the
      # modules' view, and each runtime would then run partly on the other's state. Only the
      # C library's data the program copies in (stdout@GLIBC...) and a sanitizer's own may
      # stand there.
      readelf -d "$1/bin/$program" | grep -q 'NEEDED.*\[libstdc++' && continue
      exported=$(nm -D --defined-only "$1/bin/$program" |
                 awk '$3 !~ /@/ && $3 !~ /^__(asan|ubsan|tsan|sanitizer)_/ {print $3}' |
                 sort -u | head -5 | tr '\n' ' ')
      [ -z "$exported" ] || fail "bin/$program exports ${exported}... of its own C++ runtime"
    done
    if [ -f "$1/lib/libSlRdxDllCe.so" ] &&
      nm --defined-only "$1/lib/libSlRdxDllCe.so" | grep -q 'LastError'; then
      fail "lib/libSlRdxDllCe.so holds a last error of its own (a copy of the layer's state)"
    fi
  fi
fi

if [ $failures -gt 0 ]; then
  echo "check-boundary: $failures finding(s); the programs include device/include and their own" \
       "headers only (device/README.md)" >&2
  exit 1
fi
echo "check-boundary: the programs keep to device/include, the tools beside them to what they declare"
