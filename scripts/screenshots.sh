#!/usr/bin/env bash
# Renders the viewer for a PE file to PNG pictures, without a display:
#   scripts/screenshots.sh [FILE [OUTDIR]]
# FILE defaults to the sample file the build makes, OUTDIR to build/screenshots.
# Writes main-0-peinfo.png ... main-5-about.png (the main window on each tab)
# and memory.png (a memory view of the NT headers).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
file=${1:-$root/build/sample/sample.exe}
out=${2:-$root/build/screenshots}
viewer=${QUILLET_VIEWER:-$root/build/ui/quillet}
if [ ! -x "$viewer" ]; then
  "$root/scripts/build.sh" "$root/build"
fi
QT_QPA_PLATFORM=offscreen "$viewer" --screenshots "$out" "$file"
