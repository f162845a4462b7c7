#!/usr/bin/env bash
# Makes FOLDER a folder of links to GStreamer's plugins as installed, less those of the Debian
# packages named, and prints its path. A run with GST_PLUGIN_SYSTEM_PATH_1_0 set to it sees the
# plugins as on a system without those packages; GStreamer's registry notes which plugins it
# saw, so such a run is best given a registry file of its own (GST_REGISTRY).
#   gst-plugin-set.sh FOLDER [PACKAGE...]
set -euo pipefail
folder=$1
shift
plugins=$(pkg-config --variable=pluginsdir gstreamer-1.0)
[ -d "$plugins" ] || { echo "gst-plugin-set: no plugin folder $plugins" >&2; exit 1; }

declare -A left_out=()
for package in "$@"; do
  # A package that is not installed leaves nothing out.
  while read -r file; do
    left_out[$file]=1
  done < <(dpkg-query -L "$package" 2>/dev/null | grep "^$plugins/[^/]*\.so$" || true)
done

rm -rf "$folder"
mkdir -p "$folder"
for plugin in "$plugins"/*.so; do
  [ -e "$plugin" ] || continue
  [ -z "${left_out[$plugin]:-}" ] || continue
  ln -s "$plugin" "$folder/"
done
cd "$folder" && pwd
