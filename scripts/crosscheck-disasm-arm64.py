#!/usr/bin/python3
"""Compares quillet-dump --disasm with llvm-objdump on ARM64 PE files.

ARM64 EFI files have no exception table or exports to start from, so the
whole .text of each is decoded from its start by both, and the mnemonics at
each address are compared. An alias (mov for movz, movn, orr and ins) is not
a difference, nor a word both leave undecoded (our `db`, llvm-objdump's
<unknown> or `udf`, an encoding Capstone 4 does not name).

usage: crosscheck-disasm-arm64.py [--dump PATH] FILE...
Files: Debian's arm64 EFI packages hold some, for example
  dpkg --add-architecture arm64; apt-get update
  apt-get download systemd-boot-efi:arm64 shim-signed:arm64
  dpkg-deb -x PACKAGE.deb DIR; dpkg --remove-architecture arm64
(systemd-bootaa64.efi, linuxaa64.efi.stub, shimaa64.efi.signed).
"""
import argparse
import collections
import json
import re
import subprocess

import pefile

ALIASES = {"movz": "mov", "movn": "mov", "orr": "mov", "ins": "mov", "db": "?", "<unknown>": "?", "udf": "?"}


def ours(dump, path, start, count):
    out = subprocess.run([dump, path, "--json", "--disasm", hex(start), "--count", str(count)],
                         capture_output=True, text=True, check=False).stdout
    return {i["va"]: i["mnemonic"].lower() for i in json.loads(out)["disassembly"]["instructions"]}


def theirs(path, base):
    out = subprocess.run(["llvm-objdump", "-d", "--section=.text", path], capture_output=True, text=True,
                         check=False).stdout
    found = {}
    for line in out.splitlines():
        m = re.match(r"\s*([0-9a-f]+):\s+(?:[0-9a-f]{2} ){4}\s*(\S+)", line)
        if m:
            address = int(m.group(1), 16)
            found[address if address >= base else address + base] = m.group(2).lower()
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dump", default="build/cli/quillet-dump")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    compared = 0
    aliases = collections.Counter()
    differences = collections.Counter()
    examples = {}
    for path in args.files:
        pe = pefile.PE(path, fast_load=True)
        base = pe.OPTIONAL_HEADER.ImageBase
        text = next(s for s in pe.sections if s.Name.rstrip(b"\0") == b".text")
        count = min(text.Misc_VirtualSize, text.SizeOfRawData) // 4
        a = ours(args.dump, path, text.VirtualAddress, count)
        b = theirs(path, base)
        common = sorted(set(a) & set(b))
        compared += len(common)
        for va in common:
            if a[va] == b[va]:
                continue
            key = (a[va], b[va])
            if ALIASES.get(a[va], a[va]) == ALIASES.get(b[va], b[va]):
                aliases[key] += 1
            else:
                differences[key] += 1
                examples.setdefault(key, "%s at %#x" % (path, va))
        # llvm-objdump leaves runs of zero words out ("..."): only its addresses count.
        print("%s: %d instructions, %d in llvm-objdump's listing, %d of those not ours" %
              (path, len(a), len(b), len(set(b) - set(a))))
    print("compared %d instructions: %d differences, %d aliases" %
          (compared, sum(differences.values()), sum(aliases.values())))
    for key, n in aliases.most_common():
        print("  alias %-24s %d" % ("%s / %s" % key, n))
    for key, n in differences.most_common():
        print("  DIFFERENT %-20s %d  (first: %s)" % ("%s / %s" % key, n, examples[key]))
    return 1 if differences else 0


if __name__ == "__main__":
    raise SystemExit(main())
