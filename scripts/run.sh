#!/usr/bin/env bash
# Installs what is missing, builds, and opens the viewer on FILE (on the
# sample file that the build makes when no file is named).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"

file=${1:-$root/build/sample/sample.exe}
viewer=$root/build/ui/quillet
if [ -x "$viewer" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; }; then
  exec "$viewer" "$file"
fi
if [ -x "$viewer" ]; then
  echo "No display here: the viewer needs a desktop (X11 or Wayland). Showing the file as text instead;" >&2
  echo "for pictures of the viewer run scripts/screenshots.sh FILE, or start it under xvfb-run." >&2
fi
exec "$root/build/cli/quillet-dump" "$file"
