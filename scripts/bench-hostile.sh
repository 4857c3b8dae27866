#!/usr/bin/env bash
# Tables built to blow a dump's output or memory up (tests/support/HostileImages.h),
# and a million relocations, dumped whole by quillet-dump (--json, --json-pages
# and the text): wall time, peak memory and output size. The output of one
# file stays within its bound (32 bytes for each byte of the file plus 1 MiB)
# and the dump's memory stays small whatever it writes. Given an older
# quillet-dump too, each case runs under both, side by side (the old one first).
# Usage: bench-hostile.sh [BUILD_DIR [OLD_DUMP [NAME...]]]   (OLD_DUMP "" for none; all names by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
old=${2:-}
shift $(($# < 2 ? $# : 2))
names=(import-names export-names thunk-arrays relocations version-leaves
       import-thunks resource-names tls-callbacks delay-imports coff-symbols)
[ $# -gt 0 ] && names=("$@")
"$root/scripts/build.sh" "$build" --target quillet-dump make_sample_pe >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

dumps=("$build/cli/quillet-dump")
labels=(new)
if [ -n "$old" ]; then
  dumps=("$(realpath "$old")" "${dumps[@]}")
  labels=(old new)
fi

printf '%-14s %8s %-12s %-4s %8s %9s %12s %7s\n' table "file KB" mode dump seconds "peak MB" "output KB" ratio
for name in "${names[@]}"; do
  file=$scratch/$name.exe
  "$build/tests/support/make_sample_pe" "$file" --hostile "$name"
  size=$(stat -c %s "$file")
  for mode in --json --json-pages text; do
    flag=$mode
    [ "$mode" = text ] && flag=--
    for k in "${!dumps[@]}"; do
      # The output is counted as it goes, never kept.
      bytes=$(/usr/bin/time -o "$scratch/time" -f '%e %M' "${dumps[k]}" "$flag" "$file" 2>/dev/null | wc -c)
      read -r seconds peak < <(tail -1 "$scratch/time")
      printf '%-14s %8d %-12s %-4s %8s %9d %12d %7.1f\n' "$name" $((size / 1024)) "$mode" "${labels[k]}" "$seconds" \
        $((peak / 1024)) $((bytes / 1024)) "$(echo "$bytes / $size" | bc -l)"
    done
  done
done
