#!/usr/bin/env bash
# Compares quillet-dump's ssdeep and Authenticode digests with other tools'
# over real files:
#  - ssdeep: every regular file under the folders against the ssdeep command;
#  - authentihash: every file that osslsigncode can verify against its
#    "Current message digest" (SHA-256 signatures), and up to $SIGN_LIMIT
#    images signed here with a throwaway key (osslsigncode sign), whose
#    digest osslsigncode then reports: the signed copy's authentihash must be
#    that digest, and so must the original's when signing added no padding
#    (a size that is a multiple of 8).
# Needs ssdeep, osslsigncode and openssl (apt-get install ssdeep osslsigncode).
#
# usage: scripts/crosscheck-hashes.sh [-b BUILD_DIR] [DIR...]
# The folders default to the PE files of the Debian packages on this machine.
set -euo pipefail

build=build
if [[ ${1:-} == -b ]]; then
  build=$2
  shift 2
fi
dump="$build/cli/quillet-dump"
[[ -x $dump ]] || { echo "no $dump: build quillet-dump first" >&2; exit 2; }
for tool in ssdeep osslsigncode openssl python3; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done
sign_limit=${SIGN_LIMIT:-300}

dirs=("$@")
if ((${#dirs[@]} == 0)); then
  for d in /usr/lib/x86_64-linux-gnu/wine /usr/lib/gcc/x86_64-w64-mingw32 /usr/lib/gcc/i686-w64-mingw32 \
           /usr/share/nsis /usr/lib/SYSLINUX.EFI /boot; do
    [[ -e $d ]] && dirs+=("$d")
  done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

find "${dirs[@]}" -type f -print0 | sort -z > "$work/files"
# ssdeep's CSV (blocksize:hash:hash,"path") and ours, by path.
xargs -0 -r ssdeep -s -c < "$work/files" | grep -v "^ssdeep,1\.1--" > "$work/ssdeep.csv" || true
xargs -0 -r "$dump" --json --hash ssdeep,authentihash < "$work/files" > "$work/ours.jsonl" || true

# Signatures already there, as osslsigncode reads them.
: > "$work/signed.tsv"
while IFS= read -r -d '' f; do
  out=$(osslsigncode verify -in "$f" 2>&1 < /dev/null || true)
  if grep -q '^Message digest algorithm  : SHA256' <<< "$out"; then
    printf '%s\t%s\n' "$f" "$(sed -n 's/^Current message digest *: *\([0-9A-Fa-f]*\).*/\1/p' <<< "$out" | head -1)" >> "$work/signed.tsv"
  fi
done < "$work/files"

# Images signed here: the digest osslsigncode computes for each.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
  -subj /CN=crosscheck >/dev/null 2>&1
python3 - "$work/ours.jsonl" "$sign_limit" > "$work/tosign" <<'EOF'
import json, sys
limit = int(sys.argv[2])
n = 0
for line in open(sys.argv[1], encoding="utf-8"):
    o = json.loads(line)
    if o.get("authentihash") and n < limit:
        print(o["path"])
        n += 1
EOF
: > "$work/resigned.tsv"
mkdir "$work/s"
i=0
while IFS= read -r f; do
  i=$((i + 1))
  copy="$work/s/$i"
  if osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -h sha256 -in "$f" -out "$copy" >/dev/null 2>&1 < /dev/null; then
    # The throwaway certificate is not trusted: verify "fails", with the digests said.
    digest=$( (osslsigncode verify -in "$copy" 2>&1 < /dev/null || true) |
      sed -n 's/^Calculated message digest *: *\([0-9A-Fa-f]*\).*/\1/p' | head -1)
    printf '%s\t%s\t%s\t%s\n' "$f" "$copy" "$digest" "$(stat -c %s "$f")" >> "$work/resigned.tsv"
  fi
done < "$work/tosign"
cut -f2 "$work/resigned.tsv" | tr '\n' '\0' | xargs -0 -r "$dump" --json --hash authentihash > "$work/resigned.jsonl" || true

python3 - "$work" <<'EOF'
import csv, json, sys
work = sys.argv[1]
ours = {}
for line in open(f"{work}/ours.jsonl", encoding="utf-8"):
    o = json.loads(line)
    ours[o["path"]] = o
theirs = {row[1]: row[0] for row in csv.reader(open(f"{work}/ssdeep.csv", encoding="utf-8", errors="surrogateescape")) if len(row) == 2}
fail = 0
same = differ = 0
for path, h in theirs.items():
    o = ours.get(path)
    if o is not None and o.get("ssdeep") == h:
        same += 1
    else:
        differ += 1
        fail += 1
        print(f"ssdeep differs: {path}: ours {o and o.get('ssdeep')}, ssdeep {h}")
print(f"ssdeep: {same} equal, {differ} different, of {len(theirs)} files the ssdeep command hashed ({len(ours)} dumped)")

n = ok = 0
for line in open(f"{work}/signed.tsv", encoding="utf-8"):
    path, digest = line.rstrip("\n").split("\t")
    n += 1
    mine = ours.get(path, {}).get("authentihash")
    if mine == digest.lower():
        ok += 1
    else:
        fail += 1
        print(f"authentihash differs: {path}: ours {mine}, osslsigncode {digest}")
print(f"authentihash of signed files: {ok} of {n} equal to osslsigncode's current message digest")

copies = {}
for line in open(f"{work}/resigned.jsonl", encoding="utf-8"):
    o = json.loads(line)
    copies[o["path"]] = o.get("authentihash")
n = ok = okOrig = nOrig = 0
for line in open(f"{work}/resigned.tsv", encoding="utf-8"):
    path, copy, digest, size = line.rstrip("\n").split("\t")
    n += 1
    if copies.get(copy) == digest.lower():
        ok += 1
    else:
        fail += 1
        print(f"authentihash of the signed copy differs: {path}: ours {copies.get(copy)}, osslsigncode {digest}")
    if int(size) % 8 == 0:
        nOrig += 1
        if ours[path].get("authentihash") == digest.lower():
            okOrig += 1
        else:
            fail += 1
            print(f"authentihash of the unsigned file differs: {path}: ours {ours[path].get('authentihash')}, osslsigncode {digest}")
print(f"authentihash of images signed here: {ok} of {n} signed copies equal to osslsigncode's calculated digest; "
      f"{okOrig} of {nOrig} unpadded originals equal too")
sys.exit(1 if fail else 0)
EOF
