#!/usr/bin/env bash
# Two builds of quillet-dump side by side: every file is dumped by both as
# text, as `--json --hash md5,sha1,sha256,imphash` and as `--json-pages`, and
# every difference in the output, the messages or the exit status is
# reported (the first lines of each). Both dumps of a file run one after the
# other, so a finding read against today's date reads the same date.
# Usage: compare-dumps.sh OLD_DUMP NEW_DUMP [FILE_OR_DIR...]
#   default: the corpus named by QUILLET_CORPUS_DIR and the folders where
#   Debian's wine, mingw-w64, NSIS, SYSLINUX and memtest86+ keep PE files.
# QUILLET_COMPARE_JOBS files are compared at a time (default 2).
# Exit status: 0 when every output is the same, 1 when any differs.
set -uo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 OLD_DUMP NEW_DUMP [FILE_OR_DIR...]" >&2
  exit 2
fi
old=$(realpath "$1")
new=$(realpath "$2")
shift 2
for dump in "$old" "$new"; do
  if [ ! -x "$dump" ]; then
    echo "compare-dumps: $dump is not a program" >&2
    exit 2
  fi
done

if [ $# -eq 0 ]; then
  if [ -n "${QUILLET_CORPUS_DIR:-}" ]; then
    set -- "$QUILLET_CORPUS_DIR"
  else
    echo "compare-dumps: QUILLET_CORPUS_DIR is not set: the corpus is not compared" >&2
  fi
  set -- "$@" /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/x86_64-linux-gnu/wine/i386-windows \
         /usr/lib/gcc/x86_64-w64-mingw32 /usr/lib/gcc/i686-w64-mingw32 /usr/share/nsis \
         /usr/lib/SYSLINUX.EFI /boot/memtest86+x64.efi
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
list=$scratch/files
for place in "$@"; do
  if [ -e "$place" ]; then
    find -L "$place" -type f -print0
  else
    echo "compare-dumps: $place does not exist" >&2
  fi
done | sort -zu > "$list"
count=$(tr -cd '\0' < "$list" | wc -c)
if [ "$count" -eq 0 ]; then
  echo "compare-dumps: no files to compare" >&2
  exit 2
fi

# compare_file FILE: both dumps of FILE in each mode; a report of what
# differs goes to stdout, nothing when all is the same.
compare_file() {
  local file=$1 work mode
  work=$(mktemp -d "$scratch/f.XXXXXX")
  for mode in text json pages; do
    local -a args
    case $mode in
      text) args=("$file") ;;
      json) args=(--json --hash md5,sha1,sha256,imphash "$file") ;;
      pages) args=(--json-pages "$file") ;;
    esac
    local side
    for side in old new; do
      local dump=$old
      [ "$side" = new ] && dump=$new
      "$dump" "${args[@]}" > "$work/$side.out" 2> "$work/$side.err" < /dev/null
      echo $? > "$work/$side.rc"
    done
    local what
    for what in out err rc; do
      if ! cmp -s "$work/old.$what" "$work/new.$what"; then
        echo "DIFF $mode $what: $file"
        diff "$work/old.$what" "$work/new.$what" | head -n 8 | sed 's/^/    /' | cut -c 1-300
      fi
    done
  done
  rm -rf "$work"
}
export -f compare_file
export old new scratch

report=$scratch/report
xargs -0 -n 1 -P "${QUILLET_COMPARE_JOBS:-2}" bash -c 'compare_file "$1"' _ < "$list" > "$report"
differing=$(grep -c '^DIFF' "$report")
cat "$report"
files=$(grep '^DIFF' "$report" | sed 's/^DIFF [a-z]* [a-z]*: //' | sort -u | wc -l)
echo "compare-dumps: $count files, 3 modes each: $differing differences in $files files"
[ "$differing" -eq 0 ]
