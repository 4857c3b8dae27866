#!/usr/bin/env bash
# Kills quillet-addsection at random moments and checks what each kill left:
# the path holds the old bytes or the new file (MD5 against both), the live
# file has one link (a backup, when there is one, is a file of its own with
# the old bytes), a user.* extended attribute set before survives, and
# nothing else is left but a backup or the old file under its private name.
# Then runs two insertions into one file at once, ROUNDS/5 times: each run
# that says it added its section did, and the other is refused.
# Usage: check-insert-kills.sh [BUILD_DIR] [ROUNDS] [SIZE_MB]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-50}
sizeMb=${3:-64}
cmake --build "$build" --target quillet-addsection make_sample_pe >/dev/null
tool=$build/cli/quillet-addsection
scratch=$(mktemp -d "${TMPDIR:-/var/tmp}/quillet-kills.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# A dense PE64 file: one section whose raw data (random bytes) runs to the end.
original=$scratch/original.exe
"$build/tests/support/make_sample_pe" "$original" --big 64 $((sizeMb << 20))
python3 - "$original" <<'EOF'
import os, sys
with open(sys.argv[1], 'r+b') as f:
    f.seek(0x400)
    left = os.path.getsize(sys.argv[1]) - 0x400
    while left > 0:
        n = min(left, 1 << 20)
        f.write(os.urandom(n))
        left -= n
EOF

# Small helpers in Python: xattrs (no attr tools needed), inode and links.
setattr() { python3 -c 'import os,sys; os.setxattr(sys.argv[1], "user.quillet-check", b"kept")' "$1" 2>/dev/null; }
getattr() { python3 -c 'import os,sys; print(os.getxattr(sys.argv[1], "user.quillet-check").decode())' "$1" 2>/dev/null || true; }

work=$scratch/run
mkdir "$work"
path=$work/app.exe
oldMd5=$(md5sum <"$original" | cut -d' ' -f1)
cp "$original" "$path"
xattrs=yes
setattr "$path" || { xattrs=no; echo "no user.* extended attributes on this file system: that check is skipped"; }
start=$(date +%s%N)
"$tool" "$path" .kill 1000 >/dev/null
whole=$(( ($(date +%s%N) - start) / 1000 ))  # microseconds
newMd5=$(md5sum <"$path" | cut -d' ' -f1)
[ "$newMd5" != "$oldMd5" ] || { echo "FAIL: the uninterrupted insertion changed nothing"; exit 1; }
rm -f "$work"/*
echo "one insertion into ${sizeMb} MiB with a backup: $((whole / 1000)) ms; killing $rounds runs at random moments in 0..$((whole * 6 / 5000)) ms"

fail=0
sawOld=0 sawNew=0 sawPrivate=0 sawBackup=0
for ((round = 0; round < rounds; ++round)); do
  cp "$original" "$path"
  [ "$xattrs" = yes ] && setattr "$path"
  args=("$path" .kill 1000)
  ((round % 2)) && args+=(--no-backup)
  "$tool" "${args[@]}" >/dev/null 2>&1 &
  pid=$!
  delay=$(( (RANDOM * 32768 + RANDOM) % (whole * 6 / 5 + 1) ))
  sleep "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true

  md5=$(md5sum <"$path" | cut -d' ' -f1)
  if [ "$md5" = "$oldMd5" ]; then ((++sawOld)); elif [ "$md5" = "$newMd5" ]; then ((++sawNew));
  else echo "FAIL round $round: the path holds neither the old nor the new file"; fail=1; fi
  links=$(stat -c %h "$path")
  [ "$links" = 1 ] || { echo "FAIL round $round: the live file has $links links"; fail=1; }
  if [ "$xattrs" = yes ] && [ "$(getattr "$path")" != kept ]; then
    echo "FAIL round $round: user.quillet-check lost"; fail=1
  fi
  inode=$(stat -c %i "$path")
  for other in "$work"/*; do
    [ "$other" = "$path" ] && continue
    name=${other##*/}
    case $name in
      *.bak) ((++sawBackup)) ;;
      app.exe.quillet-*) ((++sawPrivate)) ;;
      *) echo "FAIL round $round: left over: $name"; fail=1; continue ;;
    esac
    [ "$(stat -c %i "$other")" != "$inode" ] || { echo "FAIL round $round: $name is a link of the live file"; fail=1; }
    [ "$(md5sum <"$other" | cut -d' ' -f1)" = "$oldMd5" ] || { echo "FAIL round $round: $name is not the old file"; fail=1; }
  done
  rm -f "$work"/*
done
echo "$rounds kills: $sawOld left the old file, $sawNew the new one; $sawBackup backups and $sawPrivate old files under their private name beside them"

# Two at once.
pairs=$(( rounds / 5 > 0 ? rounds / 5 : 1 ))
overlapped=0 sequential=0
for ((round = 0; round < pairs; ++round)); do
  cp "$original" "$path"
  "$tool" "$path" .one 10 --no-backup >"$scratch/one.out" 2>&1 & a=$!
  "$tool" "$path" .two 10 --no-backup >"$scratch/two.out" 2>&1 & b=$!
  sa=0 sb=0
  wait "$a" || sa=$?
  wait "$b" || sb=$?
  added=$(( (sa == 0) + (sb == 0) ))
  sections=$(python3 -c 'import struct,sys; b=open(sys.argv[1],"rb").read(0x400); lf=struct.unpack_from("<I",b,0x3c)[0]; print(struct.unpack_from("<H",b,lf+6)[0])' "$path")
  if [ "$sections" != $((1 + added)) ]; then
    echo "FAIL pair $round: $added runs said they added a section, the file has $((sections - 1)) new"; fail=1
  fi
  if [ "$added" = 1 ]; then
    ((++overlapped))
    grep -qE '另一个程序正在修改这个文件|文件在载入后已被改动或替换' "$scratch/one.out" "$scratch/two.out" ||
      { echo "FAIL pair $round: the refusal does not say why"; cat "$scratch/one.out" "$scratch/two.out"; fail=1; }
  elif [ "$added" = 2 ]; then ((++sequential))
  else echo "FAIL pair $round: neither run added its section"; fail=1; fi
  rm -f "$work"/*
done
echo "$pairs pairs at once: $overlapped one added and one refused, $sequential ran one after the other (both added)"
[ "$fail" = 0 ] && echo "ok" || { echo "FAILED"; exit 1; }
