#!/usr/bin/env bash
# Tables built to blow the pages' text up, and a million relocations, dumped whole by quillet-dump
# (--json, --json-pages and the text): wall time, peak memory and output size. The text
# of a page grows with the file, never with its square.
# Usage: bench-hostile.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
"$root/scripts/build.sh" "$build" >/dev/null
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

printf '%-14s %10s %-12s %9s %12s %14s\n' table "file KB" mode seconds "peak MB" "output KB"
for name in import-names export-names thunk-arrays relocations version-leaves; do
  file=$scratch/$name.exe
  "$build/tests/support/make_sample_pe" "$file" --hostile "$name"
  for mode in --json --json-pages text; do
    flag=$mode
    [ "$mode" = text ] && flag=--
    out=$( { /usr/bin/time -f '%e %M' "$build/cli/quillet-dump" "$flag" "$file" >"$scratch/out"; } 2>&1 )
    read -r seconds peak <<<"$out"
    printf '%-14s %10d %-12s %9s %12d %14d\n' "$name" $(( $(stat -c %s "$file") / 1024 )) "$mode" "$seconds" \
      $((peak / 1024)) $(( $(stat -c %s "$scratch/out") / 1024 ))
  done
done
