#!/usr/bin/env bash
# Kills quillet-addsection at random moments, and then at each step that
# changes a name (held there by a delay that strace injects into the system
# call: the private name linked in, the exchange, the old file's removal or
# its rename to the backup), and checks what each kill left: the path holds
# the old bytes or the new file (MD5 against both), the live file has one
# link (a backup, when there is one, is a file of its own with the old
# bytes), a user.* extended attribute set before survives, and nothing else
# is left but a backup or a private name of the insertion. Then the next
# insertion into the file must clear every private name (the old file that
# was to be kept becomes the backup): after it, nothing but backups of the
# old bytes is left beside the file.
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
sawOld=0 sawNew=0 sawPrivate=0 sawBackup=0 cleared=0

# What a kill left: the path, its links and attributes, and beside it only
# backups of the old bytes and private names; then the next insertion clears
# the private names. $1 names the kill in messages; $2, when given, the bytes
# the path must hold (old or new).
check_kill() {
  local what=$1 expect=${2:-} md5 state links inode other name private=0
  md5=$(md5sum <"$path" | cut -d' ' -f1)
  if [ "$md5" = "$oldMd5" ]; then state=old; ((++sawOld)); elif [ "$md5" = "$newMd5" ]; then state=new; ((++sawNew));
  else state=neither; echo "FAIL $what: the path holds neither the old nor the new file"; fail=1; fi
  [ -z "$expect" ] || [ "$state" = "$expect" ] || { echo "FAIL $what: the path holds the $state file, not the $expect one"; fail=1; }
  links=$(stat -c %h "$path")
  [ "$links" = 1 ] || { echo "FAIL $what: the live file has $links links"; fail=1; }
  if [ "$xattrs" = yes ] && [ "$(getattr "$path")" != kept ]; then
    echo "FAIL $what: user.quillet-check lost"; fail=1
  fi
  inode=$(stat -c %i "$path")
  for other in "$work"/*; do
    [ "$other" = "$path" ] && continue
    name=${other##*/}
    case $name in
      *.bak)
        ((++sawBackup))
        [ "$(md5sum <"$other" | cut -d' ' -f1)" = "$oldMd5" ] || { echo "FAIL $what: $name is not the old file"; fail=1; }
        ;;
      app.exe.quillet-*)
        ((++sawPrivate)); private=1
        # The new file never put in place, or the old one taken out.
        md5=$(md5sum <"$other" | cut -d' ' -f1)
        [ "$md5" = "$oldMd5" ] || [ "$md5" = "$newMd5" ] || { echo "FAIL $what: $name holds neither file"; fail=1; }
        ;;
      *) echo "FAIL $what: left over: $name"; fail=1; continue ;;
    esac
    [ "$(stat -c %i "$other")" != "$inode" ] || { echo "FAIL $what: $name is a link of the live file"; fail=1; }
  done
  ((private)) || return 0
  # The next insertion (without a backup of its own) clears what was left.
  local backups
  backups=$(find "$work" -name '*.bak' | wc -l)
  "$tool" "$path" .next 10 --no-backup >"$scratch/next.out" 2>&1 || { echo "FAIL $what: the next insertion failed"; cat "$scratch/next.out"; fail=1; }
  grep -q '上次中断的增加区段' "$scratch/next.out" || { echo "FAIL $what: the next insertion does not say what it cleared"; fail=1; }
  ((++cleared))
  for other in "$work"/*; do
    name=${other##*/}
    case $name in
      app.exe) ;;
      *.bak) [ "$(md5sum <"$other" | cut -d' ' -f1)" = "$oldMd5" ] || { echo "FAIL $what: $name is not the old file"; fail=1; } ;;
      *) echo "FAIL $what: left over after the next insertion: $name"; fail=1 ;;
    esac
  done
  [ "$(find "$work" -name '*.bak' | wc -l)" -le $((backups + 1)) ] || { echo "FAIL $what: more than one backup made"; fail=1; }
}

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
  check_kill "round $round"
  rm -f "$work"/*
done
echo "$rounds kills at random moments: $sawOld left the old file, $sawNew the new one; $sawBackup backups and $sawPrivate private names beside them, $cleared times cleared by the next insertion"

# Each step that changes a name, held by a delay that strace injects on entry
# to the system call or on its return; the kill falls in the delay.
# Step: system call, its number, which call of it, enter or exit, the file
# the path must hold, and for which runs (backup, no-backup, both).
steps=(
  "linkat 265 1 enter old both"      # the new file not yet named
  "linkat 265 1 exit old both"       # the new file under its private name
  "renameat2 316 1 enter old both"   # at the exchange
  "renameat2 316 1 exit new both"    # exchanged: the old file under the private name
  "unlink 87 1 enter new no-backup"  # the old file about to go
  "unlink 87 1 exit new no-backup"
  "renameat2 316 2 enter new backup" # the old file about to become the backup
  "renameat2 316 2 exit new backup"
)
if ! command -v strace >/dev/null || [ "$(uname -m)" != x86_64 ]; then
  echo "strace (x86_64) is not installed: no kills at each step"
else
  sawOld=0 sawNew=0 sawPrivate=0 sawBackup=0 cleared=0 held=0
  for step in "${steps[@]}"; do
    read -r call number nth when expect runs <<<"$step"
    for mode in backup no-backup; do
      [ "$runs" = both ] || [ "$runs" = "$mode" ] || continue
      cp "$original" "$path"
      [ "$xattrs" = yes ] && setattr "$path"
      args=("$path" .kill 1000)
      [ "$mode" = no-backup ] && args+=(--no-backup)
      log=$scratch/strace.log
      : >"$log"
      strace -qq -o "$log" -e trace="$call" -e inject="$call:delay_$when=30000000:when=$nth" \
        "$tool" "${args[@]}" >/dev/null 2>&1 &
      tracer=$!
      # Until the call is held: its line in the log, and the tool stopped in it.
      caught=
      for ((i = 0; i < 600; ++i)); do
        sleep 0.05
        tp=$(pgrep -P "$tracer" || true)
        if [ -n "$tp" ] && [ "$(grep -c "^$call(" "$log")" -ge "$nth" ] &&
           [ "$(cut -d' ' -f1 "/proc/$tp/syscall" 2>/dev/null)" = "$number" ] &&
           grep -q '^State:.*t (tracing stop)' "/proc/$tp/status" 2>/dev/null; then
          sleep 0.2
          [ "$(cut -d' ' -f1 "/proc/$tp/syscall" 2>/dev/null)" = "$number" ] && { caught=$tp; break; }
        fi
        kill -0 "$tracer" 2>/dev/null || break
      done
      if [ -z "$caught" ]; then
        echo "FAIL $call #$nth on $when ($mode): the tool never stopped there"; fail=1
        [ -n "${tp:-}" ] && kill -KILL "$tp" 2>/dev/null
      else
        kill -KILL "$caught"
        ((++held))
      fi
      # strace would sit out the rest of the delay of a tool that is gone.
      sleep 0.1
      kill -KILL "$tracer" 2>/dev/null || true
      wait "$tracer" 2>/dev/null || true
      check_kill "$call #$nth on $when ($mode)" "$expect"
      rm -f "$work"/*
    done
  done
  echo "$held kills held at each step: $sawOld left the old file, $sawNew the new one; $sawBackup backups and $sawPrivate private names beside them, $cleared times cleared by the next insertion"
fi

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
