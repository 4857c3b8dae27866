#!/usr/bin/env bash
# How much quillet-dump writes against the size of the file, in each mode (the
# text dump, `--json --hash md5,sha1,sha256,imphash` and `--json-pages`): the
# largest ratio of output to file over the real PE files of this machine (and
# the corpus, when QUILLET_CORPUS_DIR names it), with the file that gives it,
# and the largest output of a small file (what the constant of the bound has
# to hold). The output bound of quillet-dump (32 times the file's size plus
# 1 MiB, walk/OutputBound.h) is meant to stay far above every real file.
# Usage: output-ratios.sh [DUMP [FILE_OR_DIR...]]
#   DUMP: a quillet-dump (default build/cli/quillet-dump); without places, the
#   folders where Debian's wine, mingw-w64, NSIS, SYSLINUX and memtest86+ keep
#   PE files (only files that begin with "MZ" are counted) and the corpus.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dump=$(realpath "${1:-$root/build/cli/quillet-dump}")
shift || true
if [ ! -x "$dump" ]; then
  echo "output-ratios: $dump is not a program" >&2
  exit 2
fi
if [ $# -eq 0 ]; then
  set -- /usr/lib/x86_64-linux-gnu/wine /usr/lib/gcc/x86_64-w64-mingw32 /usr/lib/gcc/i686-w64-mingw32 \
         /usr/share/nsis /usr/lib/SYSLINUX.EFI /boot
  [ -n "${QUILLET_CORPUS_DIR:-}" ] && set -- "$@" "$QUILLET_CORPUS_DIR"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for place in "$@"; do
  [ -e "$place" ] && find -L "$place" -type f -size +0 -print0
done | sort -zu | while IFS= read -r -d '' file; do
  [ "$(head -c 2 "$file" 2>/dev/null | tr -d '\0')" = MZ ] && printf '%s\0' "$file"
done > "$scratch/files"
count=$(tr -cd '\0' < "$scratch/files" | wc -c)
echo "$count files that begin with MZ"

# One line a file and mode: mode, file size, output size, file.
while IFS= read -r -d '' file; do
  size=$(stat -Lc %s "$file")
  for mode in text json pages; do
    case $mode in
      text) args=("$file") ;;
      json) args=(--json --hash md5,sha1,sha256,imphash "$file") ;;
      pages) args=(--json-pages "$file") ;;
    esac
    out=$("$dump" "${args[@]}" 2>/dev/null < /dev/null | wc -c)
    printf '%s %s %s %s\n' "$mode" "$size" "$out" "$file"
  done
done < "$scratch/files" > "$scratch/sizes"

# The corpus apart from the real files: its files are built to be odd.
corpus=${QUILLET_CORPUS_DIR:+$(realpath "$QUILLET_CORPUS_DIR")}
for group in real corpus; do
  for mode in text json pages; do
    awk -v mode="$mode" -v group="$group" -v corpus="$corpus" '
      $1 == mode {
        file = $0; sub(/^[^ ]+ [^ ]+ [^ ]+ /, "", file)
        inCorpus = corpus != "" && index(file, corpus "/") == 1
        if ((group == "corpus") != inCorpus) next
        n++
        ratio = $3 / $2
        if ($2 >= 65536 && ratio > best) { best = ratio; bestFile = file; bestSize = $2; bestOut = $3 }
        if ($2 < 65536 && $3 > small) { small = $3; smallFile = file; smallSize = $2 }
      }
      END {
        if (n == 0) exit
        printf "%-6s %-6s %4d files; largest ratio of a file of 64 KiB or more %6.2fx (%d bytes of %d: %s)\n",
               group, mode, n, best, bestOut, bestSize, bestFile
        printf "%-6s %-6s largest output of a file under 64 KiB: %d bytes (of %d: %s)\n",
               group, mode, small, smallSize, smallFile
      }' "$scratch/sizes"
  done
done
