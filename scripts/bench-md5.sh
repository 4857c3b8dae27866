#!/usr/bin/env bash
# Builds the MD5 benchmark, compares our digest's throughput with OpenSSL's,
# then checks our file digest against md5sum on a sparse file of 4 GiB + 1
# byte (where a 32-bit byte count would go wrong).
# Usage: bench-md5.sh [BUILD_DIR] [BENCHMARK OPTIONS...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
shift || true

cmake -S "$root" -B "$build" -G Ninja -DQUILLET_BENCH=ON -DQUILLET_TESTS=OFF -DQUILLET_GUI=OFF >/dev/null
cmake --build "$build" --target md5_bench md5_sum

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
