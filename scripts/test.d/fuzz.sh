#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them for a bounded time:
# fuzz_image (the parser and the pages from memory) for most of it,
# fuzz_insert (load from disk and section insertion) for the rest. Both are
# seeded with the fixture builder's images, and with the hostile corpus when
# QUILLET_CORPUS_DIR names one. The seeds are copied into a scratch folder:
# the corpus folder is never written.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-fuzz"
seconds=${QUILLET_FUZZ_SECONDS:-60}
max_len=65536

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLET_FUZZ=ON -DQUILLET_GUI=OFF -DQUILLET_TESTS=OFF -DQUILLET_SANITIZE=ON -DQUILLET_WERROR=ON >/dev/null
cmake --build "$build" --target fuzz_image fuzz_insert fuzz_seeds
insert_seconds=$(( seconds / 6 > 1 ? seconds / 6 : 1 ))
image_seconds=$(( seconds - insert_seconds > 1 ? seconds - insert_seconds : 1 ))

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/artifacts"
if [ -n "${QUILLET_CORPUS_DIR:-}" ] && [ -d "$QUILLET_CORPUS_DIR" ]; then
  # Every file, cut to the longest input the fuzzer makes (the headers and
  # tables of the large ones lie in their first bytes).
  find "$QUILLET_CORPUS_DIR" -type f -print0 | while IFS= read -r -d '' f; do
    head -c "$max_len" "$f" >"$work/corpus/$(basename "$f")"
  done
  echo "fuzz: seeded with $(ls "$work/corpus" | wc -l) files of $QUILLET_CORPUS_DIR" >&2
else
  echo "fuzz: QUILLET_CORPUS_DIR is not set; seeded with the builder's images only" >&2
fi
"$build/fuzz/fuzz_seeds" "$work/corpus" >&2

cd "$work"
status=0
for target in fuzz_image:$image_seconds fuzz_insert:$insert_seconds; do
  name=${target%%:*}
  echo "fuzz: $name for ${target##*:} s" >&2
  # A failing run must not end the script before its inputs are kept.
  if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/$name" -max_total_time="${target##*:}" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$work/corpus" 2>&1 | tail -n 60; then
    status=1
  fi
done
if [ "$status" -ne 0 ]; then
  mkdir -p "$root/fuzz-artifacts"
  cp "$work"/artifacts/* "$root/fuzz-artifacts/" 2>/dev/null || true
  echo "fuzz: failed; inputs kept in $root/fuzz-artifacts" >&2
fi
exit "$status"
