#!/bin/bash
# Side by side in one run: quillet-dump --strings (both encodings in one pass)
# against GNU strings -a and strings -a -e l, on a file of SIZE_MIB made of
# real PE files repeated (512 MiB unless given): wall time and peak memory.
# usage: scripts/bench-strings.sh [QUILLET_DUMP] [SIZE_MIB]
set -eu
dump=${1:-build/cli/quillet-dump}
mib=${2:-512}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
big=$work/big.bin
sources=$(ls /usr/lib/x86_64-linux-gnu/wine/x86_64-windows/*.dll | head -50)
while [ "$(stat -c %s "$big" 2>/dev/null || echo 0)" -lt $((mib << 20)) ]; do cat $sources >> "$big"; done
truncate -s $((mib << 20)) "$big"
cat "$big" > /dev/null  # in the page cache for both
measure() {
  local label=$1; shift
  /usr/bin/time -f "$label	%e s	%M KiB" "$@" > /dev/null
}
echo "file: $mib MiB"
measure "strings -a" strings -a -t d "$big"
measure "strings -a -el" strings -a -t d -e l "$big"
measure "quillet-dump --strings" "$dump" "$big" --strings
