#!/usr/bin/env bash
# Every line that `quillet-dump --json` writes for the hostile corpus and the
# real PE files on this machine: valid against the schema, and one line for
# every reader of JSON Lines (Python's str.splitlines() cuts a line at U+0085,
# U+2028 and U+2029 too, which a name in a file may hold). Also the
# --json-pages object of each corpus file, one line as well.
# Usage: check-json-lines.sh [BUILD_DIR [DIR...]]
# Without DIRs: $QUILLET_CORPUS_DIR (if set) and the directories of Wine,
# mingw-w64, NSIS, SYSLINUX and memtest86+ that exist here.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
dump=$build/cli/quillet-dump
[ -x "$dump" ] || { echo "missing: $dump" >&2; exit 2; }
dirs=("$@")
if [ ${#dirs[@]} -eq 0 ]; then
  [ -n "${QUILLET_CORPUS_DIR:-}" ] && dirs+=("$QUILLET_CORPUS_DIR")
  for d in /usr/lib/x86_64-linux-gnu/wine /usr/lib/gcc/x86_64-w64-mingw32 /usr/lib/gcc/i686-w64-mingw32 \
           /usr/share/nsis /usr/lib/SYSLINUX.EFI /boot/memtest86+x64.efi; do
    [ -e "$d" ] && dirs+=("$d")
  done
fi
args=()
for d in "${dirs[@]}"; do
  if [ -d "$d" ]; then args+=(-r "$d"); else args+=("$d"); fi
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Exit status 1 only says that some file could not be read; the lines say which.
"$dump" --json --hash md5,imphash -j 2 "${args[@]}" > "$scratch/json.jsonl"
status=$?
[ $status -le 1 ] || { echo "quillet-dump --json exited $status" >&2; exit 1; }
/usr/bin/python3 "$root/tests/cli/validate_json_lines.py" "$root/docs/quillet-dump.schema.json" "$scratch/json.jsonl" || exit 1

if [ -n "${QUILLET_CORPUS_DIR:-}" ]; then
  : > "$scratch/pages.jsonl"
  for f in "$QUILLET_CORPUS_DIR"/*; do
    [ -f "$f" ] && "$dump" --json-pages "$f" >> "$scratch/pages.jsonl" 2>/dev/null
  done
  /usr/bin/python3 - "$scratch/pages.jsonl" <<'EOF' || exit 1
import json, sys
bad = count = 0
with open(sys.argv[1], encoding="utf-8", newline="") as f:
    for number, line in enumerate(f, 1):
        count += 1
        if len(line.splitlines()) != 1:
            bad += 1
            print("--json-pages line %d: %d lines for str.splitlines()" % (number, len(line.splitlines())))
        json.loads(line)
print("--json-pages: %d lines, %d cut by splitlines()" % (count, bad))
sys.exit(1 if bad else 0)
EOF
fi
