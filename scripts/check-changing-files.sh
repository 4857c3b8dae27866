#!/usr/bin/env bash
# Files that change while they are read: each of quillet-dump's modes (text,
# --json, --json-pages, a -r -j 2 sweep) and the viewer (offscreen, its
# --screenshots tour of every tab and a dump) run on files that another
# process truncates, replaces (rename over) or rewrites at a moment within the
# run. The dump and the viewer read files up to 16 MiB whole and larger ones
# on demand; the viewer is tried on both of its loader paths (the
# environment's QUILLET_MAP_ABOVE sets its limit: 0 reads every file on
# demand).
# Says per run whether the program finished before the change (exit 0),
# reported an error (exit 1, with the file's error), or died (a signal): the
# check fails when any died, when a sweep lost or garbled a line, or when a
# dump that finished gave a digest that is not that of the file it showed
# (the MD5, size and kind must all be those of the file before the change,
# or all those of the file after it).
# Usage: check-changing-files.sh [BUILD_DIR [SAMPLE_PE [SWEEP_DIR]]]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
sample=${2:-/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/mshtml.dll}
sweepFrom=${3:-/usr/lib/x86_64-linux-gnu/wine/x86_64-windows}
dump=$build/cli/quillet-dump
viewer=$build/ui/quillet
for f in "$dump" "$sample"; do [ -e "$f" ] || { echo "missing: $f" >&2; exit 2; }; done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
other=$scratch/other.exe
cp "$root/CMakeLists.txt" "$other"  # not a PE file: a replacement that differs in every way

died=0
runs=0
mixed=0
declare -A tally
original_md5=$(md5sum "$sample" | cut -d' ' -f1)
original_size=$(stat -c %s "$sample")

mutate() {  # FILE HOW
  case $2 in
    truncate) truncate -s 8192 "$1" ;;
    empty) : >"$1" ;;
    replace) cp "$other" "$1.new" && mv -f "$1.new" "$1" ;;
    rewrite) head -c 65536 /dev/urandom | dd of="$1" conv=notrunc status=none ;;
  esac
}

record() {  # LABEL RC ERRORED
  local label=$1 rc=$2 errored=$3 outcome
  runs=$((runs + 1))
  if [ "$rc" -ge 128 ]; then
    outcome=DIED
    died=$((died + 1))
    echo "DIED (signal $((rc - 128))): $label" >&2
  elif [ "$rc" -eq 0 ] && [ "$errored" = 0 ]; then
    outcome=finished
  else
    outcome=error
  fi
  tally["$label $outcome"]=$(( ${tally["$label $outcome"]:-0} + 1 ))
}

one() {  # PATHNAME MODE HOW DELAY
  local path=$1 mode=$2 how=$3 delay=$4 file=$scratch/t.exe rc errored=0
  cp "$sample" "$file"
  local env=(QUILLET_MAP_ABOVE=1099511627776)  # read whole, whatever its size
  [ "$path" = mapped ] && env=(QUILLET_MAP_ABOVE=0)
  case $mode in
    text) env "${env[@]}" "$dump" "$file" >"$scratch/out" 2>"$scratch/err" & ;;
    json) env "${env[@]}" "$dump" --json "$file" >"$scratch/out" 2>"$scratch/err" & ;;
    json-pages) env "${env[@]}" "$dump" --json-pages "$file" >"$scratch/out" 2>"$scratch/err" & ;;
    viewer) env "${env[@]}" QT_QPA_PLATFORM=offscreen "$viewer" --screenshots "$scratch/shots" "$file" \
              >"$scratch/out" 2>"$scratch/err" & ;;
  esac
  local pid=$!
  sleep "$delay"
  mutate "$file" "$how"
  wait "$pid"
  rc=$?
  if [ "$mode" = json ] && grep -q '"status":"error"' "$scratch/out"; then errored=1; fi
  grep -q 'changed while it was read' "$scratch/err" "$scratch/out" 2>/dev/null && errored=1
  if [ "$rc" -eq 0 ] && [ "$errored" = 0 ] && [ "$mode" != viewer ]; then
    check_digest "$mode" "$scratch/out" "$file" "$path $mode $how $delay"
  fi
  record "$path $mode $how" "$rc" "$errored"
}

# A dump that finished must show one version of the file: the MD5, the size
# and whether it is PE, all of the file before the change or all of it after.
check_digest() {  # MODE OUTPUT FILE LABEL
  local now_md5 now_size
  now_md5=$(md5sum "$3" | cut -d' ' -f1)
  now_size=$(stat -c %s "$3")
  if ! python3 - "$1" "$2" "$original_md5" "$original_size" "$now_md5" "$now_size" <<'PY'; then
import json, re, sys
mode, out, md5a, sizea, md5b, sizeb = sys.argv[1:]
text = open(out, encoding="utf-8", errors="replace").read()
if mode == "json":
    o = json.loads(text.splitlines()[0])
    md5, size, pe = o["md5"], o["size"], o["status"] == "pe"
elif mode == "json-pages":
    o = json.loads(text)
    md5, pe = o["md5"].lower(), o["kind"] in (2, 3)
    size = int(re.search(r"文件大小：(\d+) 字节", o["summary"]).group(1))
else:
    md5 = re.search(r"^文件 MD5 : ([0-9A-F]*)$", text, re.M).group(1).lower()
    size = int(re.search(r"文件大小：(\d+) 字节", text).group(1))
    pe = text.startswith("PE ")
versions = [(md5a, int(sizea), True), (md5b, int(sizeb), None)]
ok = any(md5 == m and size == s and (p is None or p == pe) for m, s, p in versions)
sys.exit(0 if ok else 1)
PY
    mixed=$((mixed + 1))
    echo "MIXED (a digest that is not of the file shown): $4" >&2
  fi
}

for mode in text json json-pages; do
  for how in truncate empty replace rewrite; do
    for delay in 0 0.02 0.1 0.4 1.5; do one mapped "$mode" "$how" "$delay"; done
  done
done
if [ -x "$viewer" ]; then
  for path in read mapped; do
    for how in truncate empty replace rewrite; do
      for delay in 0 0.02 0.1 0.4; do one "$path" viewer "$how" "$delay"; done
    done
  done
fi

# A sweep over a folder whose files are truncated, replaced and rewritten
# while two workers read them.
sweep() {  # PATHNAME
  local path=$1 dir=$scratch/sweep n rc env=()
  rm -rf "$dir"
  mkdir -p "$dir"
  find -L "$sweepFrom" -maxdepth 1 -type f -size +100k 2>/dev/null | head -n 120 | while read -r f; do
    cp "$f" "$dir/"
  done
  n=$(find "$dir" -type f | wc -l)
  [ "$path" = mapped ] && env=(QUILLET_MAP_ABOVE=0)
  env "${env[@]}" "$dump" --json -j 2 -r "$dir" >"$scratch/sweep.out" 2>"$scratch/sweep.err" &
  local pid=$!
  local k=0
  # From the last file back: most are changed before or while a worker reads them.
  local files=("$dir"/*)
  for ((i = ${#files[@]} - 1; i >= 0; i--)); do
    f=${files[i]}
    kill -0 "$pid" 2>/dev/null || break
    case $((k % 3)) in 0) mutate "$f" truncate ;; 1) mutate "$f" replace ;; 2) mutate "$f" rewrite ;; esac
    k=$((k + 1))
    sleep 0.01
  done
  wait "$pid"
  rc=$?
  local lines errors
  lines=$(wc -l <"$scratch/sweep.out")
  errors=$(grep -c '"status":"error"' "$scratch/sweep.out")
  runs=$((runs + 1))
  if [ "$rc" -ge 128 ]; then died=$((died + 1)); echo "DIED: sweep ($path)" >&2; fi
  if ! python3 -c 'import json,sys
for l in open(sys.argv[1]): json.loads(l)' "$scratch/sweep.out"; then
    died=$((died + 1)); echo "sweep ($path): a line is not JSON" >&2
  fi
  if [ "$lines" -ne "$n" ]; then died=$((died + 1)); echo "sweep ($path): $lines lines for $n files" >&2; fi
  printf 'sweep %-6s files %d, lines %d, error lines %d, files changed during it %d, exit %d\n' \
    "$path" "$n" "$lines" "$errors" "$k" "$rc"
}
if [ -d "$sweepFrom" ]; then sweep mapped; fi

printf '%-36s %s\n' "path mode change outcome" runs
for key in $(printf '%s\n' "${!tally[@]}" | tr ' ' '|' | sort); do
  printf '%-36s %d\n' "${key//|/ }" "${tally[${key//|/ }]}"
done
echo "runs: $runs, died: $died, finished with a digest of another version: $mixed"
[ "$died" -eq 0 ] && [ "$mixed" -eq 0 ]
