#!/usr/bin/env bash
# Section insertion into files with no free header slot, checked outside our
# own code: PE64 programs built with mingw-w64 and given extra sections until
# their section table fills SizeOfHeaders (one stripped, with a build-id debug
# entry; one with DWARF sections, a debug entry and a COFF symbol table), and
# every no-slot PE file found under DIR... Each gets a section (in a copy);
# check-insert-noslot.py compares old and new with python3-pefile; the
# programs run under wine64 before and after with the same output.
# Skips (exit 0, with a message) what the machine lacks: mingw-w64, wine64.
# Usage: check-insert-wine.sh [BUILD_DIR] [DIR...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
wine=${WINE64:-/usr/lib/wine/wine64}
python=/usr/bin/python3
cmake --build "$build" --target quillet-addsection >/dev/null
tool=$build/cli/quillet-addsection
scratch=$(mktemp -d "${TMPDIR:-/var/tmp}/quillet-noslot.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
"$python" -c 'import pefile' 2>/dev/null || { echo "python3-pefile is not installed: nothing checked"; exit 0; }

# Whether a file's section table leaves no room for one more header inside
# SizeOfHeaders (or before the first raw data).
noslot() {
  "$python" - "$1" <<'EOF'
import struct, sys
b = open(sys.argv[1], "rb").read(0x10000)
ok = len(b) >= 0x40 and b[:2] == b"MZ"
lf = struct.unpack_from("<I", b, 0x3C)[0] if ok else 0
ok = ok and lf + 24 <= len(b) and b[lf:lf + 4] == b"PE\0\0"
if ok:
    n, opt_size = struct.unpack_from("<H", b, lf + 6)[0], struct.unpack_from("<H", b, lf + 20)[0]
    soh = struct.unpack_from("<I", b, lf + 24 + 60)[0]
    table = lf + 24 + opt_size
    raw = [struct.unpack_from("<I", b, table + 40 * i + 20)[0] for i in range(n)
           if table + 40 * i + 24 <= len(b) and struct.unpack_from("<I", b, table + 40 * i + 16)[0]]
    slot_end = table + 40 * (n + 1)
    ok = slot_end > soh or slot_end > min([r for r in raw if r] or [1 << 40])
sys.exit(0 if ok else 1)
EOF
}

files=()
if command -v x86_64-w64-mingw32-gcc >/dev/null; then
  # A program with n extra sections, each holding a text the program prints.
  program() {
    local n=$1
    {
      echo '#include <stdio.h>'
      for ((i = 0; i < n; ++i)); do
        echo "__attribute__((section(\".q$i\"), used)) const char q$i[] = \"text of extra section $i\";"
      done
      echo 'int main(int argc, char** argv) { unsigned sum = 0;'
      for ((i = 0; i < n; ++i)); do
        echo "  for (unsigned k = 0; k < sizeof q$i; ++k) sum = sum * 31 + (unsigned char)q$i[k]; puts(q$i);"
      done
      echo '  printf("%d extra sections, sum %08x, %d arguments\n", '"$n"', sum, argc - 1); return 0; }'
    }
  }
  for variant in stripped dwarf; do
    flags=(-O1 -Wl,--build-id)
    [ "$variant" = stripped ] && flags+=(-s) || flags+=(-g)
    made=
    for ((n = 0; n < 40; ++n)); do
      program "$n" >"$scratch/p.c"
      x86_64-w64-mingw32-gcc "${flags[@]}" -o "$scratch/$variant.exe" "$scratch/p.c"
      if noslot "$scratch/$variant.exe"; then made=$n; break; fi
    done
    if [ -n "$made" ]; then files+=("$scratch/$variant.exe"); echo "built $variant.exe: no free header slot with $made extra sections"
    else echo "could not build a $variant program without a free header slot"; fi
  done
else
  echo "x86_64-w64-mingw32-gcc is not installed: no program built"
fi
for dir in "$@"; do
  while IFS= read -r -d '' f; do
    noslot "$f" && files+=("$f")
  done < <(find -L "$dir" -type f -size -200M -print0 2>/dev/null)
done
[ -x "$wine" ] || echo "wine64 is not installed ($wine): programs are not run"

fail=0 checked=0 ran=0
for f in "${files[@]}"; do
  copy=$scratch/copy-${f##*/}
  rm -f "$copy"
  cp "$f" "$copy"
  chmod u+w "$copy"
  if ! out=$("$tool" "$copy" .new 1000 --no-backup 2>&1); then
    echo "$f: refused: $(printf '%s\n' "$out" | sed -n 2p)"
    continue
  fi
  ((++checked))
  "$python" "$root/scripts/check-insert-noslot.py" "$f" "$copy" || fail=1
  # PE64 programs run before and after with the same output and status.
  if [ -x "$wine" ] && [[ $f == *.exe ]] && "$python" -c 'import pefile,sys; p=pefile.PE(sys.argv[1], fast_load=True); sys.exit(0 if p.OPTIONAL_HEADER.Magic == 0x20b and not p.is_dll() else 1)' "$f"; then
    # Both from one path, so that what a program says of its own path agrees.
    mkdir -p "$scratch/run"
    run=$scratch/run/${f##*/}
    cp "$f" "$run"
    before=$(cd "$scratch/run" && WINEDEBUG=-all timeout 120 "$wine" "$run" one two 2>&1; echo "status $?")
    cp "$copy" "$run"
    after=$(cd "$scratch/run" && WINEDEBUG=-all timeout 120 "$wine" "$run" one two 2>&1; echo "status $?")
    rm -f "$run"
    ((++ran))
    if [ "$before" = "$after" ]; then echo "  runs alike under wine64: $(printf '%s\n' "$after" | tail -2 | head -1)"
    else echo "FAIL: $f runs differently after the insertion"; diff <(echo "$before") <(echo "$after") || true; fail=1; fi
  fi
done
echo "${#files[@]} files without a free header slot, $checked given a section and checked, $ran run under wine64"
[ "$fail" = 0 ] && echo ok || { echo FAILED; exit 1; }
