#!/usr/bin/env bash
# `quillet-dump --json FILE` against `readpe -H -S -d -i -e FILE; md5sum FILE`
# (readpe prints less, and no digest), whole process against whole process,
# side by side in one hyperfine run per file:
#   - a mingw-w64 DLL with 20,000 exported functions, built from generated C;
#   - a PE64 file importing 5,000 functions by name from 50 DLLs
#     (make_sample_pe --hostile import-dlls);
#   - wine's shell32.dll, when wine is installed (only its PE64 build exists on
#     an amd64 machine without i386 wine: no PE32 system DLL to compare on);
# then one process per file over a folder of PE files (default: wine's PE64
# DLLs), one shell loop against the other.
# readpe is in Debian's package pev (`apt-get install pev`); the script
# installs it, mingw-w64 and hyperfine when they are missing.
# Usage: bench-json.sh [BUILD_DIR] [FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
folder=${2:-/usr/lib/x86_64-linux-gnu/wine/x86_64-windows}

need=()
command -v readpe >/dev/null || need+=(pev)
command -v x86_64-w64-mingw32-gcc >/dev/null || need+=(mingw-w64)
command -v hyperfine >/dev/null || need+=(hyperfine)
if [ ${#need[@]} -gt 0 ]; then
  echo "bench-json: installing ${need[*]}" >&2
  sudo=; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${need[@]}"
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLET_GUI=OFF >/dev/null
cmake --build "$build" --target quillet-dump make_sample_pe >/dev/null
dump=$build/cli/quillet-dump

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for i in $(seq -w 0 19999); do
  echo "__declspec(dllexport) int ExportedFunction$i(int x) { return x + $((10#$i)); }"
done >"$scratch/exports20000.c"
x86_64-w64-mingw32-gcc -O1 -shared -s -o "$scratch/exports20000.dll" "$scratch/exports20000.c"
"$build/tests/support/make_sample_pe" "$scratch/imports50.exe" --hostile import-dlls

files=("$scratch/exports20000.dll" "$scratch/imports50.exe")
shell32=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/shell32.dll
[ -f "$shell32" ] && files+=("$shell32")
for file in "${files[@]}"; do
  echo
  echo "== $(basename "$file"): $(stat -c %s "$file") bytes, $("$dump" --json "$file" | wc -c) bytes of JSON"
  hyperfine --warmup 3 --min-runs 30 -N --export-markdown "$scratch/result.md" \
    -n "quillet-dump --json" "$dump --json $file" \
    -n "readpe; md5sum" "sh -c 'readpe -H -S -d -i -e $file; md5sum $file'"
  cat "$scratch/result.md"
done

if [ -d "$folder" ]; then
  echo
  echo "== one process per file over $folder ($(find "$folder" -maxdepth 1 -type f | wc -l) files)"
  hyperfine --warmup 1 --min-runs 3 --export-markdown "$scratch/result.md" \
    -n "quillet-dump --json" "for f in $folder/*; do $dump --json \"\$f\"; done >/dev/null" \
    -n "readpe; md5sum" "for f in $folder/*; do readpe -H -S -d -i -e \"\$f\"; md5sum \"\$f\"; done >/dev/null 2>&1"
  cat "$scratch/result.md"
fi
