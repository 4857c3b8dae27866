#!/usr/bin/env bash
# Times quillet-dump --disasm beside llvm-objdump -d over the same bytes: the
# first million instructions of the largest executable section of FILE (both
# decode linearly from its start; llvm-objdump stops where our listing ends),
# side by side in one run (wall time, CPU time, peak memory), and says how
# many instructions each wrote and how many per second.
# Usage: bench-disasm.sh [BUILD_DIR] [FILE]
# QUILLET_BENCH_ROUNDS rounds of the side-by-side runs (default 5).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
file=${2:-/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/mshtml.dll}
dump=$build/cli/quillet-dump
[ -x "$dump" ] || cmake --build "$build" --target quillet-dump
# shellcheck source=bench-side-by-side.sh
. "$root/scripts/bench-side-by-side.sh"

read -r base start < <(/usr/bin/python3 - "$file" <<'PY'
import sys, pefile
pe = pefile.PE(sys.argv[1], fast_load=True)
code = [s for s in pe.sections if s.Characteristics & 0x20000000]
s = max(code, key=lambda s: s.Misc_VirtualSize)
print(pe.OPTIONAL_HEADER.ImageBase, s.VirtualAddress)
PY
)
count=1000000
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$dump" "$file" --disasm "$(printf '0x%x' "$start")" --count $count > "$scratch/ours" 2>/dev/null || true
ours=$(wc -l < "$scratch/ours")
last=$(tail -n 1 "$scratch/ours" | cut -f1,2)
stop=$(( 0x${last%%	*} + $(echo "${last#*	}" | wc -w) ))
from=$(( base + start ))
objdump=(llvm-objdump -d --no-show-raw-insn --x86-asm-syntax=intel
  "--start-address=$(printf '0x%x' $from)" "--stop-address=$(printf '0x%x' $stop)" "$file")
theirs=$("${objdump[@]}" | grep -c '^ *[0-9a-f]*:' || true)
echo "$file: $(printf '0x%x' $from) to $(printf '0x%x' $stop): quillet $ours instructions, llvm-objdump $theirs lines"
side_by_side "${QUILLET_BENCH_ROUNDS:-5}" \
  quillet-dump "'$dump' '$file' --disasm $(printf '0x%x' "$start") --count $count" \
  llvm-objdump "${objdump[*]}"
