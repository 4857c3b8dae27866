#!/bin/bash
# quillet-dump --strings against GNU strings on real files: for every file,
# both encodings and several minimum lengths, every offset and text equal to
# those of `strings -a -t d -n N [-e l]`.
# usage: scripts/crosscheck-strings.sh [QUILLET_DUMP] [FILE...]
set -u
dump=${1:-build/cli/quillet-dump}
shift || true
if [ $# -eq 0 ]; then
  set --
  for d in /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/x86_64-linux-gnu/wine/i386-windows; do
    [ -d "$d" ] && set -- "$@" $(ls "$d"/*.dll 2>/dev/null | awk 'NR % 40 == 1')
  done
  set -- "$@" $(find /usr/lib/gcc/x86_64-w64-mingw32 /usr/lib/gcc/i686-w64-mingw32 -name '*.dll' 2>/dev/null | head -6)
  set -- "$@" $(find /usr/share/nsis -name '*.exe' 2>/dev/null | head -4)
  for f in /usr/lib/SYSLINUX.EFI /boot/memtest86+x64.efi; do [ -f "$f" ] && set -- "$@" "$f"; done
fi
command -v strings >/dev/null || { echo "GNU strings is not installed" >&2; exit 2; }
python3 - "$dump" "$@" <<'PY'
import json, subprocess, sys
dump, files = sys.argv[1], sys.argv[2:]
def gnu(path, n, enc):
    args = ["strings", "-a", "-t", "d", "-n", str(n)] + (["-e", "l"] if enc == "utf16le" else []) + [path]
    out = subprocess.run(args, capture_output=True, check=True).stdout.decode("latin-1")
    rows = []
    for line in out.split("\n")[:-1]:
        s = line.lstrip(" ")
        at, _, text = s.partition(" ")
        rows.append((int(at), text))
    return rows
def ours(path, n, enc):
    out = subprocess.run([dump, path, "--json", "--strings", "--min", str(n), "--encoding", enc],
                         capture_output=True, check=True).stdout
    doc = json.loads(out)
    if "stringsCut" in doc: raise SystemExit(f"{path}: strings cut at the output bound")
    return [(s["offset"], s["text"]) for s in doc["strings"]]
checked = strings = differences = 0
for path in files:
    for enc in ("ascii", "utf16le"):
        for n in (3, 4, 8):
            g, q = gnu(path, n, enc), ours(path, n, enc)
            checked += 1
            strings += len(g)
            if g != q:
                gs, qs = set(g), set(q)
                d = len(gs ^ qs) or 1
                differences += d
                print(f"DIFF {path} {enc} -n {n}: {len(g)} strings, {len(q)} ours; first: "
                      f"{sorted(gs - qs)[:1]} / {sorted(qs - gs)[:1]}")
print(f"{len(files)} files, {checked} runs (2 encodings x 3 lengths), {strings} strings, {differences} differences")
sys.exit(1 if differences else 0)
PY
