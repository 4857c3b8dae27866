#!/usr/bin/env bash
# Builds the MD5 benchmark, compares our digest's throughput with OpenSSL's,
# then checks our file digest against md5sum on a sparse file of 4 GiB + 1
# byte (where a 32-bit byte count would go wrong); then times quillet-dump,
# whose work on a file that is not PE is one pass for its MD5, beside
# `openssl md5` on a 512 MiB file of random bytes (wall time, CPU time, peak
# memory, side by side in one run), and the dump of a small PE file made
# sparse up to 4 GiB beside md5sum of it (holes are not read, and memory does
# not grow with the file).
# Usage: bench-md5.sh [BUILD_DIR] [BENCHMARK OPTIONS...]
# QUILLET_BENCH_ROUNDS rounds of the side-by-side runs (default 5).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
shift || true

cmake -S "$root" -B "$build" -G Ninja -DQUILLET_BENCH=ON -DQUILLET_TESTS=OFF -DQUILLET_GUI=OFF >/dev/null
cmake --build "$build" --target md5_bench md5_sum quillet-dump

"$build/bench/md5_bench" "$@"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
large=$scratch/large.bin
size=$(( (4 << 30) + 1 ))
truncate -s "$size" "$large"
# Bytes at both ends, so that neither the first block nor the last is all zero.
printf 'MZ' | dd of="$large" conv=notrunc status=none
printf 'Q' | dd of="$large" bs=1 seek=$((size - 1)) conv=notrunc status=none

# The first read of a fresh sparse file fills the page cache and costs several
# seconds of system time; read it once so that both digests are timed alike.
cat "$large" >/dev/null

echo
echo "digest of a sparse file of $size bytes:"
start=$(date +%s.%N)
ours=$("$build/bench/md5_sum" "$large" | cut -d' ' -f1)
mid=$(date +%s.%N)
theirs=$(md5sum "$large" | cut -d' ' -f1)
end=$(date +%s.%N)
awk -v o="$ours" -v t="$theirs" -v a="$start" -v b="$mid" -v c="$end" \
  'BEGIN { printf "  md5_sum %s  (%.1f s)\n  md5sum  %s  (%.1f s)\n", o, b - a, t, c - b }'
if [ "$ours" != "$theirs" ]; then
  echo "bench-md5: digests differ" >&2
  exit 1
fi
echo "  same digest"

# shellcheck source=bench-side-by-side.sh
source "$root/scripts/bench-side-by-side.sh"
rounds=${QUILLET_BENCH_ROUNDS:-5}
dump=$build/cli/quillet-dump
random=$scratch/random.bin
head -c $((512 << 20)) /dev/urandom > "$random"
echo
echo "a 512 MiB file that is not PE, side by side ($rounds rounds; ratios to openssl md5):"
side_by_side "$rounds" "openssl md5" "openssl md5 $random" \
  "quillet-dump FILE" "$dump $random" \
  "quillet-dump --json FILE" "$dump --json $random"
rm -f "$random"

# A small PE file followed by a hole up to 4 GiB: its MD5 covers every byte,
# but only its data is read, and memory stays that of a small file.
sparse=$scratch/sparse.exe
python3 - "$sparse" <<'PY'
import struct, sys
# A PE32 file of 3 KB: headers, one section of code.
b = bytearray(0xC00)
b[0:2] = b"MZ"; struct.pack_into("<I", b, 0x3C, 0x80)
b[0x80:0x84] = b"PE\0\0"
struct.pack_into("<HHIIIHH", b, 0x84, 0x14C, 1, 0, 0, 0, 0xE0, 0x102)
struct.pack_into("<HBBIIIIIIIIIHHHHHHIIIIHHIIIIII", b, 0x98, 0x10B, 14, 0, 0x200, 0, 0, 0x1000, 0x1000, 0x2000,
                 0x400000, 0x1000, 0x200, 6, 0, 0, 0, 6, 0, 0, 0x2000, 0x400, 0, 3, 0, 0x100000, 0x1000,
                 0x100000, 0x1000, 0, 16)
struct.pack_into("<8sIIIIIIHHI", b, 0x178, b".text", 0x200, 0x1000, 0x200, 0x400, 0, 0, 0, 0, 0x60000020)
b[0x400] = 0xC3
open(sys.argv[1], "wb").write(b)
PY
truncate -s $((4 << 30)) "$sparse"
echo
echo "a PE file of 3 KB made sparse up to 4 GiB ($rounds rounds; ratios to md5sum):"
side_by_side "$rounds" "md5sum" "md5sum $sparse" \
  "quillet-dump --json FILE" "$dump --json $sparse" \
  "quillet-dump FILE" "$dump $sparse"
