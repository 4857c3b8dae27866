#!/usr/bin/python3
"""Compares quillet-dump --disasm with llvm-objdump on real PE files.

For every function start of the exception tables of 64-bit files, and every
named export (code, not forwarded) of 32-bit files, the first 32 instructions'
boundaries and mnemonics of both are compared. The starts come from pefile,
not from quillet. A mnemonic alias (je/jz, movabs/mov, a prefix written
apart) is not a difference. Reports files, functions, instructions compared,
and every difference grouped by kind with an example.

usage: crosscheck-disasm.py [--dump PATH] [--objdump PATH] [--files N]
                            [--functions N] [--jobs N] [FILE_OR_DIR...]
Without files: wine's 64-bit DLLs, the mingw-w64 x86_64 runtimes, wine's
32-bit DLLs and the mingw-w64 i686 runtimes, the first N of each group.
"""
import argparse
import collections
import concurrent.futures
import os
import re
import subprocess
import sys

import pefile

COUNT = 32
GROUPS = [
    ("wine64", "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"),
    ("mingw64", "/usr/lib/gcc/x86_64-w64-mingw32"),
    ("wine32", "/usr/lib/x86_64-linux-gnu/wine/i386-windows"),
    ("mingw32", "/usr/lib/gcc/i686-w64-mingw32"),
]
PREFIXES = {"lock", "rep", "repe", "repz", "repne", "repnz", "bnd", "notrack", "data16", "data32", "addr32",
            "xacquire", "xrelease", "cs", "ds", "es", "ss", "fs", "gs", "rex", "rex.w", "rex.b", "rex.wb", "rex.r", "rex.wr", "rex.x", "rex.wx", "{vex}", "{evex}"}
# Condition codes spelled two ways, to one spelling.
CONDITIONS = {"z": "e", "nz": "ne", "c": "b", "nae": "b", "nc": "ae", "nb": "ae", "na": "be", "nbe": "a",
              "nge": "l", "nl": "ge", "ng": "le", "nle": "g", "pe": "p", "po": "np"}
ALIASES = {"movabs": "mov", "xlat": "xlatb", "sal": "shl", "int1": "icebp", "ud1": "ud1", "fwait": "wait",
           "retn": "ret", "fcompi": "fcomip", "fucompi": "fucomip", "iret": "iretd", "pushf": "pushfd", "popf": "popfd", "pusha": "pushad", "popa": "popad"}


# GNU objdump names a string operation by its operands (stos QWORD PTR ...), Zydis by a size letter (stosq).
STRING_OPS = {"stos", "movs", "cmps", "scas", "lods", "ins", "outs"}
# Comparison predicates folded into the name (cmpnlesd xmm3,xmm0 for cmpsd xmm3, xmm0, 6).
CMP_PSEUDO = re.compile(r"^v?cmp(eq|lt|le|unord|neq|nlt|nle|ord|eq_uq|nge|ngt|false|neq_oq|ge|gt|true)_?\w*?(ss|sd|ps|pd)$")


def canonical(mnemonic, text=""):
    m = mnemonic.lower()
    m = ALIASES.get(m, m)
    if m == "xchg" and text.replace(" ", "").lower().endswith("xchgax,ax"):
        return "nop"  # 66 90: the operand-size prefix on nop
    if m[:-1] in STRING_OPS and m[-1] in "bwdq" and "mm" not in text.lower():  # not SSE's cmpsd, movsd
        return m[:-1]
    cmp = CMP_PSEUDO.match(m)
    if cmp:
        return m[0] + "cmp" + cmp.group(2) if m.startswith("v") else "cmp" + cmp.group(2)
    for stem in ("j", "set", "cmov"):
        if m.startswith(stem) and m[len(stem):] in CONDITIONS:
            return stem + CONDITIONS[m[len(stem):]]
    return m


def first_mnemonic(text):
    """The operation of an instruction's text, its prefixes left out."""
    words = text.replace("\t", " ").split()
    while len(words) > 1 and words[0].lower() in PREFIXES:
        words.pop(0)
    return words[0] if words else ""


def ours(dump, path, rva):
    r = subprocess.run([dump, path, "--disasm", "0x%x" % rva, "--count", str(COUNT)], capture_output=True,
                       text=True, errors="replace")
    out = []
    for line in r.stdout.splitlines():
        cells = line.split("\t")
        if len(cells) < 3:
            continue
        size = len(cells[1].split())
        out.append((int(cells[0], 16), size, first_mnemonic(cells[2]), cells[2]))
    return out


LINE = re.compile(r"^\s*([0-9a-f]+):\s*(.*)$")


def theirs(objdump, path, va, stop, pe64):
    args = [objdump, "-d", "--no-show-raw-insn", "--start-address=0x%x" % va, "--stop-address=0x%x" % stop, path]
    # llvm-objdump and GNU objdump (x86_64-w64-mingw32-objdump) ask for Intel syntax each its own way.
    args.insert(2, "--x86-asm-syntax=intel" if "llvm" in os.path.basename(objdump) else "-Mintel")
    r = subprocess.run(args, capture_output=True, text=True, errors="replace")
    out, symbols = [], set()
    prefix = None  # llvm-objdump writes a lock or rep prefix on a line of its own, at its own address
    for line in r.stdout.splitlines():
        if line.endswith(">:"):
            # llvm-objdump starts decoding afresh at every symbol, also one
            # inside an instruction (mingw's __fu*__ fix-up symbols).
            symbols.add(int(line.split()[0], 16))
            continue
        m = LINE.match(line)
        if not m:
            continue
        text = m.group(2).split("#")[0].strip()
        if text.lower() in PREFIXES:
            prefix = prefix or (int(m.group(1), 16), [])
            prefix[1].append(text)
            continue
        va = int(m.group(1), 16)
        if prefix:
            va, text = prefix[0], " ".join(prefix[1] + [text])
            prefix = None
        out.append((va, first_mnemonic(text), text))
        if len(out) == COUNT:
            break
    return out, symbols


def code_section(pe, rva):
    for s in pe.sections:
        size = max(s.Misc_VirtualSize, s.SizeOfRawData)
        if s.VirtualAddress <= rva < s.VirtualAddress + size:
            return s
    return None


def starts(pe):
    """(rva, name) of the functions to compare."""
    found = []
    if pe.OPTIONAL_HEADER.Magic == 0x20B:
        pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXCEPTION"]])
        for e in getattr(pe, "DIRECTORY_ENTRY_EXCEPTION", []) or []:
            found.append((e.struct.BeginAddress, "pdata"))
    else:
        pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXPORT"]])
        exports = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
        for e in exports.symbols if exports else []:
            if e.name and not e.forwarder and e.address:
                found.append((e.address, e.name.decode("ascii", "replace")))
    seen, unique = set(), []
    for rva, name in found:
        s = code_section(pe, rva)
        if rva in seen or s is None or not s.Characteristics & 0x20000000:
            continue
        seen.add(rva)
        unique.append((rva, name))
    return unique


def compare(dump, objdump, path, rva, name, base, pe64, section_end):
    a = ours(dump, path, rva)
    stop = min(base + section_end, base + rva + COUNT * 15)
    b, symbols = theirs(objdump, path, base + rva, stop, pe64)
    n = min(len(a), len(b), COUNT)
    result = {"instructions": 0, "diffs": []}
    for i in range(n):
        (va, _, ma, ta), (vb, mb, tb) = a[i], b[i]
        if va != vb:
            resync = [x for x in symbols if min(va, vb) <= x <= max(va, vb)]
            kind = "boundary: llvm-objdump restarts at a symbol inside an instruction" if resync else "boundary"
            result["diffs"].append((kind, path, name, va, ta, tb))
            break
        result["instructions"] += 1
        if canonical(ma, ta) != canonical(mb, tb):
            kind = "undecoded" if ma == "db" or mb.startswith("<unknown>") or tb.startswith("<unknown>") else "mnemonic"
            result["diffs"].append((kind + " " + canonical(ma) + " / " + canonical(mb), path, name, va, ta, tb))
    if len(a) < n or (len(a) < COUNT and len(b) > len(a)):
        result["diffs"].append(("shorter listing", path, name, rva, "%d instructions" % len(a), "%d" % len(b)))
    return result


def files_of(target, limit):
    if os.path.isfile(target):
        return [target]
    found = []
    for root, _, names in os.walk(target):
        for n in sorted(names):
            if n.lower().endswith((".dll", ".exe", ".drv", ".sys", ".ocx", ".cpl", ".efi")):
                found.append(os.path.join(root, n))
    found.sort()
    return found[:limit] if limit else found


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--dump", default=os.path.join(here, "..", "build", "cli", "quillet-dump"))
    ap.add_argument("--objdump", default="llvm-objdump")
    ap.add_argument("--files", type=int, default=5, help="files per group (0: all)")
    ap.add_argument("--functions", type=int, default=100, help="functions per file, spread evenly (0: all)")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("targets", nargs="*")
    o = ap.parse_args()
    groups = [("given", t) for t in o.targets] or GROUPS
    totals = collections.Counter()
    diffs = collections.defaultdict(list)
    with concurrent.futures.ThreadPoolExecutor(o.jobs) as pool:
        for group, target in groups:
            for path in files_of(target, o.files if not o.targets else 0):
                try:
                    pe = pefile.PE(path, fast_load=True)
                except pefile.PEFormatError:
                    continue
                if pe.FILE_HEADER.Machine not in (0x14C, 0x8664):
                    continue
                fns = starts(pe)
                if o.functions and len(fns) > o.functions:
                    step = len(fns) / o.functions
                    fns = [fns[int(i * step)] for i in range(o.functions)]
                base = pe.OPTIONAL_HEADER.ImageBase
                pe64 = pe.OPTIONAL_HEADER.Magic == 0x20B
                jobs = []
                for rva, name in fns:
                    s = code_section(pe, rva)
                    end = s.VirtualAddress + max(s.Misc_VirtualSize, s.SizeOfRawData)
                    jobs.append(pool.submit(compare, o.dump, o.objdump, path, rva, name, base, pe64, end))
                totals[group + " files"] += 1
                for j in jobs:
                    r = j.result()
                    totals[group + " functions"] += 1
                    totals[group + " instructions"] += r["instructions"]
                    for d in r["diffs"]:
                        diffs[d[0]].append(d[1:])
                        totals[group + " differences"] += 1
                print("%-8s %-40s %4d functions" % (group, os.path.basename(path), len(fns)), file=sys.stderr)
    for key in sorted(totals):
        print("%-28s %d" % (key, totals[key]))
    for kind, items in sorted(diffs.items(), key=lambda kv: -len(kv[1])):
        path, name, va, ta, tb = items[0]
        print("%6d  %s\n        e.g. %s %s at 0x%x: quillet %r, llvm-objdump %r"
              % (len(items), kind, os.path.basename(path), name, va, ta, tb))
    return 0


if __name__ == "__main__":
    sys.exit(main())
