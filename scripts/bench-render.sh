#!/usr/bin/env bash
# Benchmarks of the renderers: the Google Benchmark over two synthetic images
# (65,535 named exports; 2,000 descriptors of 50 thunks), then, whole process
# against whole process and side by side in one hyperfine run,
# `quillet-dump --json-pages FILE` against `readpe -H -S -d -i -e FILE` on a
# mingw-w64 DLL with 20,000 exports and on the largest DLL that mingw-w64
# ships on this machine. readpe is in Debian's package pev
# (`apt-get install pev`), installed here when missing; scripts/bench-json.sh
# holds the pairs for `quillet-dump --json`.
# Usage: bench-render.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}

need=()
command -v readpe >/dev/null || need+=(pev)
command -v x86_64-w64-mingw32-gcc >/dev/null || need+=(mingw-w64)
command -v hyperfine >/dev/null || need+=(hyperfine)
if [ ${#need[@]} -gt 0 ]; then
  echo "bench-render: installing ${need[*]}" >&2
  sudo=; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${need[@]}"
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLET_BENCH=ON -DQUILLET_TESTS=OFF \
  -DQUILLET_GUI=OFF >/dev/null
cmake --build "$build" --target render_bench quillet-dump

echo "== renderers over the synthetic images (target: BM_AllRenderersBothImages under 100 ms)"
"$build/bench/render_bench"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A DLL with 20,000 exported functions, built from generated C.
src=$scratch/exports20000.c
{
  for i in $(seq -w 0 19999); do
    echo "__declspec(dllexport) int ExportedFunction$i(int x) { return x + $((10#$i)); }"
  done
} >"$src"
x86_64-w64-mingw32-gcc -O1 -shared -s -o "$scratch/exports20000.dll" "$src"

# The largest DLL that mingw-w64 ships here stands for a large system DLL.
large=$(find /usr/lib/gcc/x86_64-w64-mingw32 /usr/x86_64-w64-mingw32 -name '*.dll' -type f -printf '%s %p\n' 2>/dev/null |
  sort -n | tail -n 1 | cut -d' ' -f2-)
if [ -z "$large" ]; then
  echo "bench-render: no DLL of mingw-w64 found" >&2
  exit 1
fi

# The same DLL stripped of its debug information, the shape in which system
# DLLs ship (most of the unstripped file is DWARF data that only the digest reads).
stripped=$scratch/$(basename "$large" .dll)-stripped.dll
x86_64-w64-mingw32-strip -o "$stripped" "$large"

dump=$build/cli/quillet-dump
for file in "$scratch/exports20000.dll" "$large" "$stripped"; do
  echo
  echo "== $(basename "$file"): $(stat -c %s "$file") bytes, $("$dump" --json-pages "$file" | grep -o '"exports":\[.*\],"md5"' | grep -o '\],\[' | wc -l | awk '{print $1 + 1}') export rows"
  hyperfine --warmup 3 --min-runs 20 -N --export-markdown "$scratch/result.md" \
    -n quillet-dump "$dump --json-pages $file" \
    -n readpe "readpe -H -S -d -i -e $file"
  cat "$scratch/result.md"
done
