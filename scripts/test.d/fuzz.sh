#!/usr/bin/env bash
# Builds the libFuzzer target with clang and runs it for a bounded time,
# seeded with the hostile corpus when QUILLET_CORPUS_DIR names one. The seeds
# are copied into a scratch folder: the corpus folder is never written.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build-fuzz"
seconds=${QUILLET_FUZZ_SECONDS:-60}
max_len=65536

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLET_FUZZ=ON -DQUILLET_GUI=OFF -DQUILLET_TESTS=OFF -DQUILLET_SANITIZE=ON -DQUILLET_WERROR=ON >/dev/null
cmake --build "$build" --target fuzz_image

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
  echo "fuzz: QUILLET_CORPUS_DIR is not set; starting from an empty corpus" >&2
fi

cd "$work"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/fuzz/fuzz_image" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$work/corpus" 2>&1 | tail -n 25
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  mkdir -p "$root/fuzz-artifacts"
  cp "$work"/artifacts/* "$root/fuzz-artifacts/" 2>/dev/null || true
  echo "fuzz: failed; inputs kept in $root/fuzz-artifacts" >&2
fi
exit "$status"
