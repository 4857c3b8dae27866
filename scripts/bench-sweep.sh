#!/usr/bin/env bash
# The folder sweep side by side, in one run, over the same PE files with a
# warm page cache: wall time, CPU time and peak memory of
#   1. md5sum, and quillet-dump --json, one run over all the files (worker
#      threads, and one thread);
#   2. md5sum + sha1sum + sha256sum, and quillet-dump --json with the three
#      digests (one pass over each file);
#   3. md5sum and quillet-dump --json, one process per file (as a shell loop).
# The MD5 digests of both are compared. scripts/bench-json.sh sets
# one process per file against `readpe; md5sum` (readpe: Debian's package pev).
# Usage: bench-sweep.sh [DIR...]   (default: the folders where Debian's wine,
# mingw-w64, EFI and NSIS packages keep their PE files; install some of
# libwine, gcc-mingw-w64-x86-64-posix-runtime, memtest86+, syslinux-efi, nsis
# to have files to sweep). QUILLET_BENCH_BUILD names the build directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLET_BENCH_BUILD:-$root/build-bench}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLET_TESTS=OFF -DQUILLET_GUI=OFF >/dev/null
cmake --build "$build" --target quillet-dump >/dev/null
dump=$build/cli/quillet-dump

if [ $# -eq 0 ]; then
  set -- /usr/lib/x86_64-linux-gnu/wine /usr/lib/i386-linux-gnu/wine /usr/lib/wine \
         /usr/lib/gcc/x86_64-w64-mingw32 /usr/lib/gcc/i686-w64-mingw32 /usr/share/nsis \
         /usr/lib/SYSLINUX.EFI /usr/lib/shim /boot
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
list=$scratch/files
# Regular files that begin with "MZ", each once.
for dir in "$@"; do
  [ -d "$dir" ] && find "$dir" -type f -print0
done | sort -zu | while IFS= read -r -d '' f; do
  [ "$(head -c 2 "$f" 2>/dev/null | tr -d '\0')" = MZ ] && printf '%s\0' "$f"
done > "$list" || true
count=$(tr -cd '\0' < "$list" | wc -c)
if [ "$count" -eq 0 ]; then
  echo "bench-sweep: no PE files under $*" >&2
  exit 1
fi
bytes=$(xargs -0 stat -c %s < "$list" | awk '{ s += $1 } END { print s }')
echo "$count PE files, $((bytes / 1000000)) MB, $(nproc) cores"
xargs -0 cat < "$list" > /dev/null  # the page cache holds them for every run alike

# shellcheck source=bench-side-by-side.sh
source "$root/scripts/bench-side-by-side.sh"
rounds=${QUILLET_BENCH_ROUNDS:-3}
echo "one run over all the files, side by side ($rounds rounds; ratios to the first):"
side_by_side "$rounds" "md5sum" "xargs -0 md5sum -- < $list" \
  "quillet-dump --json (-j $(nproc))" "xargs -0 $dump --json -- < $list" \
  "quillet-dump --json -j 1" "xargs -0 $dump --json -j 1 -- < $list"
echo "every digest, side by side ($rounds rounds):"
side_by_side "$rounds" "md5sum; sha1sum; sha256sum" \
  "xargs -0 md5sum -- < $list; xargs -0 sha1sum -- < $list; xargs -0 sha256sum -- < $list" \
  "quillet-dump --json --hash md5,sha1,sha256" "xargs -0 $dump --json --hash md5,sha1,sha256 -- < $list"
echo "one process per file, side by side (1 round):"
side_by_side 1 "md5sum, one process per file" "xargs -0 -n 1 md5sum -- < $list" \
  "quillet-dump --json, one process per file" "xargs -0 -n 1 $dump --json -- < $list"

xargs -0 "$dump" --json -- < "$list" > "$scratch/one.jsonl" || true
xargs -0 md5sum -- < "$list" > "$scratch/md5sum.txt"

# The digests agree, file by file.
python3 -c '
import json, sys
ours = {}
for line in open(sys.argv[1], encoding="utf-8"):
    o = json.loads(line)
    ours[o["path"]] = o["md5"]
bad = 0
for line in open(sys.argv[2], encoding="utf-8", errors="replace"):
    digest, path = line.rstrip("\n").split("  ", 1)
    if ours.get(path) != digest:
        bad += 1
print("MD5: %d files, %d differ from md5sum" % (len(ours), bad))
sys.exit(1 if bad else 0)
' "$scratch/one.jsonl" "$scratch/md5sum.txt"
