#!/usr/bin/env bash
# Renders the viewer for a PE file to PNG pictures, without a display:
#   scripts/screenshots.sh [FILE [OUTDIR]]
# FILE defaults to the sample file the build makes, OUTDIR to build/screenshots.
# Writes main-0-peinfo.png ... main-8-about.png (the main window, maximised,
# on each tab; the resource tab again with the file's first version record,
# manifest, group icon and bitmap selected: main-5-resource-version.png ...;
# the directories tab with its parts selected: main-7-directory-tls.png ...),
# memory.png (a memory view of the NT headers, opened beside the
# main window) and screen.png (the screen with both).
# QUILLET_SCREEN=WIDTHxHEIGHT (default 1280x800) sizes the screen and
# QUILLET_DPR (default 1; 1.5 for 144 dpi) its device pixels per pixel.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
file=${1:-$root/build/sample/sample.exe}
out=${2:-$root/build/screenshots}
viewer=${QUILLET_VIEWER:-$root/build/ui/quillet}
screen=${QUILLET_SCREEN:-1280x800}
dpr=${QUILLET_DPR:-1}
if [ ! -x "$viewer" ]; then
  "$root/scripts/build.sh" "$root/build"
fi
config=$(mktemp --suffix=.json)
trap 'rm -f "$config"' EXIT
cat > "$config" <<JSON
{ "screens": [ { "name": "screenshots", "x": 0, "y": 0, "width": ${screen%x*}, "height": ${screen#*x},
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": $dpr } ] }
JSON
QT_QPA_PLATFORM="offscreen:configfile=$config" "$viewer" --screenshots "$out" "$file"
