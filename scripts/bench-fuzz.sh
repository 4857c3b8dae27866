#!/usr/bin/env bash
# Executions per second of the fuzz targets on the same seeds (the builder's
# images, and the corpus when QUILLET_CORPUS_DIR names one), side by side in
# one run. Usage: bench-fuzz.sh [SECONDS] [EXTRA-TARGET...]; an extra target
# is a path to another libFuzzer binary (e.g. one built from an older
# revision), measured the same way.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
seconds=${1:-20}
shift || true
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLET_FUZZ=ON -DQUILLET_GUI=OFF -DQUILLET_TESTS=OFF -DQUILLET_SANITIZE=ON -DQUILLET_WERROR=ON >/dev/null
cmake --build "$build" --target fuzz_image fuzz_insert fuzz_seeds >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/seeds"
"$build/fuzz/fuzz_seeds" "$work/seeds" >/dev/null
if [ -n "${QUILLET_CORPUS_DIR:-}" ] && [ -d "$QUILLET_CORPUS_DIR" ]; then
  find "$QUILLET_CORPUS_DIR" -type f -print0 | while IFS= read -r -d '' f; do
    head -c 65536 "$f" >"$work/seeds/$(basename "$f")"
  done
fi
printf '%-40s %12s %10s\n' target execs exec/s
for bin in "$build/fuzz/fuzz_image" "$build/fuzz/fuzz_insert" "$@"; do
  rm -rf "$work/corpus" && cp -r "$work/seeds" "$work/corpus"
  # A target that stops early (a finding) is reported as such; the others are still measured.
  stats=$(cd "$work" && ASAN_OPTIONS=detect_leaks=0 "$bin" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 "$work/corpus" 2>&1 |
    grep -E "stat::number_of_executed_units|stat::average_exec_per_sec|^SUMMARY|^==[0-9]+== ERROR" || true)
  execs=$(echo "$stats" | awk '/number_of_executed_units/ {print $2}')
  rate=$(echo "$stats" | awk '/average_exec_per_sec/ {print $2}')
  printf '%-40s %12s %10s\n' "$(basename "$bin")" "${execs:-?}" "${rate:-?}"
  echo "$stats" | grep -E "^SUMMARY|ERROR" | sed 's/^/  stopped: /' || true
done
