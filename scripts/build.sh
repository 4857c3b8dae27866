#!/usr/bin/env bash
# Configures and builds one build directory:
#   build.sh DIR [CMAKE OPTIONS...] [--target TARGET...]
# With --target only those targets (and what they need) are built, so that a
# stage builds no more than it runs; ccache keeps what was compiled before.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
options=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = --target ]; then
    shift
    targets=("$@")
    break
  fi
  options+=("$1")
  shift
done
cmake -S "$root" -B "$dir" -G Ninja -DQUILLET_WERROR=ON "${options[@]}" >/dev/null
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"
else
  cmake --build "$dir" -j "$(nproc)"
fi
