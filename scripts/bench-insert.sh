#!/usr/bin/env bash
# Section insertion into a sparse 1 GiB PE32 and PE64 file, with and without a
# backup: wall time, what the process wrote (file system outputs of 512 bytes,
# as GNU time counts them) and the blocks the new file and its backup hold.
# Usage: bench-insert.sh [BUILD_DIR] [SIZE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
size=${2:-$((1 << 30))}
"$root/scripts/build.sh" "$build" >/dev/null
scratch=$(mktemp -d "${TMPDIR:-/var/tmp}/quillet-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

printf '%-5s %-10s %10s %12s %14s %14s\n' form backup seconds "fs outputs" "file blocks" "backup blocks"
for kind in 32 64; do
  for backup in yes no; do
    file=$scratch/big$kind.exe
    rm -f "$scratch"/*
    "$build/tests/support/make_sample_pe" "$file" --big "$kind" "$size"
    args=("$file" .new 100000)
    [ "$backup" = no ] && args+=(--no-backup)
    sync
    out=$( { /usr/bin/time -f '%e %O' "$build/cli/quillet-addsection" "${args[@]}" >/dev/null; } 2>&1 )
    read -r seconds outputs <<<"$out"
    backupBlocks=-
    [ -e "$scratch/big$kind.bak" ] && backupBlocks=$(stat -c %b "$scratch/big$kind.bak")
    printf '%-5s %-10s %10s %12s %14s %14s\n' "PE$kind" "$backup" "$seconds" "$outputs" "$(stat -c %b "$file")" "$backupBlocks"
  done
done
