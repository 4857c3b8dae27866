#!/usr/bin/python3
"""Compares the directories of quillet-dump's text with python3-pefile and llvm-readobj.

Usage: crosscheck-directories.py QUILLET_DUMP FILE_OR_DIR...

For every PE file, reads quillet-dump's sections [Header Flags], [TLS],
[Debug], [Load Config], [Delay Import], [Bound Import], [Exception], [CLR] and
[COFF Symbols], and checks them against python3-pefile (header flags, TLS
fields and callbacks, debug entries and CodeView records, load configuration
fields, delay and bound imports, exception entries and x64 unwind information)
and llvm-readobj (TLS, debug, load configuration fields, unwind information,
COFF symbols). Long section names ("/4") are checked against
x86_64-w64-mingw32-objdump -h. Prints each difference and a summary of the
values compared per directory; exits 1 when any file differs.
"""
import collections
import os
import re
import subprocess
import sys

import pefile

LIMIT = 200000  # table entries compared per file and directory


def files_of(args):
    for a in args:
        if os.path.isdir(a):
            for root, _, names in os.walk(a):
                for n in sorted(names):
                    p = os.path.join(root, n)
                    if os.path.isfile(p):
                        yield p
        else:
            yield a


def run(cmd):
    try:
        return subprocess.run(cmd, capture_output=True, timeout=900).stdout.decode("utf-8", "replace")
    except subprocess.TimeoutExpired:
        print("%s: timed out" % " ".join(cmd[:2]))
        return None


def our_sections(text):
    """The sections from [Header Flags] on, as {name: [cells of each line]}."""
    at = text.rfind("\n[Header Flags]\n")
    if at < 0:
        return None
    out = collections.OrderedDict()
    current = None
    for line in text[at + 1:].split("\n"):
        m = re.fullmatch(r"\[([A-Za-z ]+)\]", line)
        if m:
            current = out.setdefault(m.group(1), [])
        elif current is not None and line:
            current.append(line.split("\t"))
    return out


def readobj_tree(text):
    """llvm-readobj's indented output as nested (name, value, children) nodes."""
    root = ("", "", [])
    stack = [root]
    for raw in text.split("\n"):
        line = raw.strip()
        if not line:
            continue
        if line in ("}", "]"):
            if len(stack) > 1:
                stack.pop()
            continue
        m = re.fullmatch(r"(.*?) ?([\{\[])(.*)", line)
        if m and not re.match(r"[\w.]+: ", line):
            node = (m.group(1).strip(), m.group(3).strip(), [])
            stack[-1][2].append(node)
            stack.append(node)
            continue
        k, _, v = line.partition(":")
        stack[-1][2].append((k.strip(), v.strip(), []))
    return root


def children(node, name):
    return [c for c in node[2] if c[0] == name]


def field(node, name):
    for c in node[2]:
        if c[0] == name:
            return c[1]
    return None


def hexnum(text):
    """The number in '0x1234', 'name (0x1234)' or '1234'."""
    if text is None:
        return None
    m = re.search(r"\((0x[0-9A-Fa-f]+)\)\s*$", text) or re.search(r"(0x[0-9A-Fa-f]+)", text)
    if m:
        return int(m.group(1), 16)
    m = re.search(r"-?\d+", text)
    return int(m.group(0)) if m else None


class Checker:
    def __init__(self):
        self.diffs = []
        self.values = collections.Counter()

    def check(self, what, ours, theirs, who):
        self.values[re.split(r"[.\[]", what)[0] + " (" + who + ")"] += 1
        if ours != theirs:
            self.diffs.append("%s: quillet %r, %s %r" % (what, ours, who, theirs))


def h(cell):
    return int(cell, 16) if cell else None


def check_flags(c, ours, pe, objdump_names):
    rows = ours.get("Header Flags", [])
    fields = {r[0]: r[1] for r in rows if len(r) == 2}
    names = lambda text: [n for n in text.split(" ")[1:] if n] if text else []
    # pefile also names reserved and obsolete bits (IMAGE_FILE_16BIT_MACHINE,
    # IMAGE_SCN_TYPE_DSECT, ...) and spells one name its own way; only the
    # names both give are compared, the other bits stay numbers on our side.
    spelled = {"IMAGE_FILE_AGGRESIVE_WS_TRIM": "IMAGE_FILE_AGGRESSIVE_WS_TRIM"}
    legacy = {"IMAGE_FILE_16BIT_MACHINE", "IMAGE_SCN_TYPE_REG", "IMAGE_SCN_TYPE_DSECT", "IMAGE_SCN_TYPE_NOLOAD",
              "IMAGE_SCN_TYPE_GROUP", "IMAGE_SCN_TYPE_COPY", "IMAGE_SCN_TYPE_OVER", "IMAGE_SCN_LNK_OVER",
              "IMAGE_SCN_MEM_FARDATA", "IMAGE_SCN_MEM_SYSHEAP", "IMAGE_SCN_MEM_PROTECTED", "IMAGE_SCN_MEM_16BIT",
              "IMAGE_SCN_MEM_PURGEABLE", "IMAGE_DLLCHARACTERISTICS_RESERVED"}
    prefix_names = lambda obj, prefix: sorted(spelled.get(k, k) for k, v in obj.__dict__.items()
                                              if k.startswith(prefix) and v is True and k not in legacy)
    if "Characteristics" in fields:
        ours_names = sorted(n for n in names(fields["Characteristics"]) if not n.startswith("0x"))
        c.check("flags.file", ours_names, prefix_names(pe.FILE_HEADER, "IMAGE_FILE_"), "pefile")
    if "DllCharacteristics" in fields:
        ours_names = sorted(n for n in names(fields["DllCharacteristics"]) if not n.startswith("0x"))
        c.check("flags.dll", ours_names, prefix_names(pe.OPTIONAL_HEADER, "IMAGE_DLLCHARACTERISTICS_"), "pefile")
    if "Machine" in fields:
        m = names(fields["Machine"])
        c.check("flags.machine", m[0] if m else None, pefile.MACHINE_TYPE.get(pe.FILE_HEADER.Machine), "pefile")
    if "Subsystem" in fields:
        s = names(fields["Subsystem"])
        c.check("flags.subsystem", s[0] if s else None, pefile.SUBSYSTEM_TYPE.get(pe.OPTIONAL_HEADER.Subsystem), "pefile")
    sections = [r for r in rows if len(r) == 4]
    for i, (r, s) in enumerate(zip(sections, pe.sections)):
        ours_names = sorted(n for n in r[3].split(" ") if n and not n.startswith("0x") and "_ALIGN_" not in n)
        theirs = sorted(n for n in prefix_names(s, "IMAGE_SCN_") if "_ALIGN_" not in n and n != "IMAGE_SCN_MEM_16BIT"
                        and n != "IMAGE_SCN_MEM_PURGEABLE")
        ours_names = [n for n in ours_names if n != "IMAGE_SCN_MEM_PURGEABLE"]
        c.check("flags.section[%d]" % i, ours_names, theirs, "pefile")
        if r[1] and i in objdump_names:
            c.check("longname.section[%d]" % i, r[1], objdump_names[i], "objdump")


def check_tls(c, ours, pe, ro):
    rows = ours.get("TLS")
    tls = getattr(pe, "DIRECTORY_ENTRY_TLS", None)
    c.check("tls.present", rows is not None, tls is not None, "pefile")
    if rows is None or tls is None:
        return
    fields = {r[0]: r[1] for r in rows if r[0]}
    for name in ("StartAddressOfRawData", "EndAddressOfRawData", "AddressOfIndex", "AddressOfCallBacks",
                 "SizeOfZeroFill", "Characteristics"):
        c.check("tls." + name, h(fields.get(name)), getattr(tls.struct, name), "pefile")
        node = children(ro, "TLSDirectory")
        if node and name != "Characteristics":
            c.check("tls." + name, h(fields.get(name)), hexnum(field(node[0], name)), "llvm-readobj")
    # pefile reads the array itself: to its zero entry, within the file.
    theirs = []
    va = tls.struct.AddressOfCallBacks
    base = pe.OPTIONAL_HEADER.ImageBase
    size = 8 if pe.PE_TYPE == pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS else 4
    while va and len(theirs) < LIMIT:
        data = pe.get_data(va - base + len(theirs) * size, size) if va >= base else b""
        if len(data) < size:
            break
        v = int.from_bytes(data, "little")
        if v == 0:
            break
        theirs.append(v)
    ours_cb = [h(r[1]) for r in rows if not r[0] and len(r) > 1]
    c.check("tls.callbacks", ours_cb, theirs, "pefile")


def check_debug(c, ours, pe, ro):
    rows = ours.get("Debug", [])
    entries = [r for r in rows if r[0] and r[0] != "End"]
    theirs = getattr(pe, "DIRECTORY_ENTRY_DEBUG", [])
    c.check("debug.count", len(entries), len(theirs), "pefile")
    for i, (r, d) in enumerate(zip(entries, theirs)):
        s = d.struct
        c.check("debug[%d].type" % i, r[0], pefile.DEBUG_TYPE.get(s.Type, str(s.Type)).replace("IMAGE_DEBUG_TYPE_", ""), "pefile")
        c.check("debug[%d].fields" % i, [h(x) for x in r[1:5]],
                [s.TimeDateStamp, s.SizeOfData, s.AddressOfRawData, s.PointerToRawData], "pefile")
    ro_entries = [n for n in children(ro, "DebugDirectory")[0][2]] if children(ro, "DebugDirectory") else []
    ro_entries = [n for n in ro_entries if n[0] == "DebugEntry"]
    c.check("debug.count", len(entries), len(ro_entries), "llvm-readobj")
    for i, (r, n) in enumerate(zip(entries, ro_entries)):
        c.check("debug[%d].fields" % i, [h(x) for x in r[1:5]],
                [hexnum(field(n, k)) for k in ("TimeDateStamp", "SizeOfData", "AddressOfRawData", "PointerToRawData")],
                "llvm-readobj")
    cv = [r for r in rows if len(r) > 1 and not r[0] and r[1] in ("RSDS", "NB10")]
    theirs_cv = [d.entry for d in theirs if getattr(d, "entry", None) is not None and hasattr(d.entry, "PdbFileName")]
    for i, (r, e) in enumerate(zip(cv, theirs_cv)):
        c.check("debug.cv[%d].path" % i, r[4], e.PdbFileName.rstrip(b"\0").decode("utf-8", "replace"), "pefile")
        c.check("debug.cv[%d].age" % i, int(r[3]), e.Age, "pefile")


LC_NAMES = {"GuardCFCheckFunctionPointer": "GuardCFCheckFunction", "GuardCFDispatchFunctionPointer": "GuardCFCheckDispatch"}


def check_load_config(c, ours, pe, ro):
    rows = ours.get("Load Config")
    lc = getattr(pe, "DIRECTORY_ENTRY_LOAD_CONFIG", None)
    c.check("loadConfig.present", rows is not None, lc is not None, "pefile")
    if rows is None:
        return
    fields = {r[0]: r[1] for r in rows if len(r) == 2 and r[0]}
    node = children(ro, "LoadConfig")
    for name, text in fields.items():
        if not re.fullmatch(r"[0-9A-F]+( .*)?", text):
            continue
        v = int(text.split(" ")[0], 16)
        if lc is not None and hasattr(lc.struct, name):
            c.check("loadConfig." + name, v, getattr(lc.struct, name), "pefile")
        if node:
            theirs = field(node[0], LC_NAMES.get(name, name))
            if theirs is not None:
                c.check("loadConfig." + name, v, hexnum(theirs) if "(" not in theirs else hexnum(theirs), "llvm-readobj")


def check_delay(c, ours, pe):
    rows = ours.get("Delay Import", [])
    theirs = getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])
    descs = [r for r in rows if r[0] and r[0] != "End"]
    c.check("delayImports.count", len(descs), len(theirs), "pefile")
    funcs = []
    for r in rows:
        if not r[0] and len(r) >= 5:
            funcs.append(r[4])
    theirs_f = [(i.name.decode("utf-8", "replace") if i.name else str(i.ordinal)) for d in theirs for i in d.imports]
    c.check("delayImports.functions", funcs, theirs_f, "pefile")


def check_bound(c, ours, pe):
    # pefile reads the directory's address as a file offset; the loader reads
    # an RVA. The two agree in the headers, where linkers put the table.
    dd = pe.OPTIONAL_HEADER.DATA_DIRECTORY
    if len(dd) > 11 and dd[11].VirtualAddress >= pe.OPTIONAL_HEADER.SizeOfHeaders:
        c.values["boundImports (skipped: not in the headers)"] += 1
        return
    rows = ours.get("Bound Import", [])
    theirs = getattr(pe, "DIRECTORY_ENTRY_BOUND_IMPORT", [])
    descs = [(r[0], h(r[1])) for r in rows if r[0] and r[0] != "End"]
    c.check("boundImports", descs, [(d.name.decode("utf-8", "replace") if d.name else "", d.struct.TimeDateStamp)
                                    for d in theirs], "pefile")


def check_exceptions(c, ours, pe, ro):
    rows = ours.get("Exception")
    if rows is None:
        return
    entries = [r for r in rows[1:]]
    theirs = getattr(pe, "DIRECTORY_ENTRY_EXCEPTION", [])
    c.check("exceptions.count", len(entries), len(theirs), "pefile")
    for i, (r, e) in enumerate(zip(entries[:LIMIT], theirs)):
        s = e.struct
        if len(r) >= 3 and hasattr(s, "EndAddress"):
            c.check("exceptions[%d]" % i, [h(x) for x in r[:3]], [s.BeginAddress, s.EndAddress, s.UnwindData], "pefile")
            u = getattr(e, "unwindinfo", None)
            if u is not None and len(r) >= 9:
                handler = getattr(u, "ExceptionHandler", None) if u.Flags & 3 else None
                c.check("exceptions[%d].unwind" % i, [int(r[3]), int(r[5]), int(r[6]), int(r[7]), h(r[8])],
                        [u.Version, u.SizeOfProlog, u.CountOfCodes, u.FrameRegister, handler], "pefile")
    ro_entries = children(children(ro, "UnwindInformation")[0], "RuntimeFunction") if children(ro, "UnwindInformation") else []
    if ro_entries:
        base = pe.OPTIONAL_HEADER.ImageBase
        c.check("exceptions.count", len(entries), len(ro_entries), "llvm-readobj")
        for i, (r, n) in enumerate(zip(entries[:LIMIT], ro_entries)):
            theirs_v = [hexnum(field(n, k)) for k in ("StartAddress", "EndAddress", "UnwindInfoAddress")]
            c.check("exceptions[%d]" % i, [h(x) for x in r[:3]], [v - base if v is not None else None for v in theirs_v],
                    "llvm-readobj")
            u = children(n, "UnwindInfo")
            if u and len(r) >= 9:
                c.check("exceptions[%d].unwind" % i, [int(r[3]), int(r[5]), int(r[6])],
                        [int(field(u[0], "Version")), int(field(u[0], "PrologSize")), int(field(u[0], "UnwindCodeCount"))],
                        "llvm-readobj")


def check_symbols(c, ours, ro):
    rows = ours.get("COFF Symbols")
    ro_symbols = children(children(ro, "Symbols")[0], "Symbol") if children(ro, "Symbols") else []
    if rows is None:
        c.check("coffSymbols.count", 0, len(ro_symbols), "llvm-readobj")
        return
    syms = [r for r in rows[2:]]
    c.check("coffSymbols.count", len(syms), len(ro_symbols), "llvm-readobj")
    for i, (r, n) in enumerate(zip(syms[:LIMIT], ro_symbols)):
        c.check("coffSymbols[%d]" % i, [r[1], int(r[2], 16), int(r[3]), int(r[6])],
                [field(n, "Name"), int(field(n, "Value")), hexnum(field(n, "Section")), int(field(n, "AuxSymbolCount"))],
                "llvm-readobj")


def objdump_long_names(path):
    out = {}
    for line in (run(["x86_64-w64-mingw32-objdump", "-h", path]) or "").split("\n"):
        m = re.match(r"\s+(\d+)\s+(\S+)\s+[0-9a-f]{8}", line)
        if m:
            out[int(m.group(1))] = m.group(2)
    return out


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    dump = sys.argv[1]
    c = Checker()
    files = differing = 0
    for path in files_of(sys.argv[2:]):
        try:
            pe = pefile.PE(path, fast_load=True)
            pe.parse_data_directories(directories=[3, 6, 9, 10, 11, 13])
        except Exception:
            continue
        ours = our_sections(run([dump, path]) or "")
        if ours is None:
            continue
        files += 1
        ro_text = run(["llvm-readobj", "--coff-tls-directory", "--coff-debug-directory", "--coff-load-config",
                       "--unwind", "--symbols", path])
        if ro_text is None:
            continue
        ro = readobj_tree(ro_text)
        before = len(c.diffs)
        names = objdump_long_names(path) if any(len(r) == 4 and r[1] for r in ours.get("Header Flags", [])) else {}
        check_flags(c, ours, pe, names)
        check_tls(c, ours, pe, ro)
        check_debug(c, ours, pe, ro)
        check_load_config(c, ours, pe, ro)
        check_delay(c, ours, pe)
        check_bound(c, ours, pe)
        check_exceptions(c, ours, pe, ro)
        check_symbols(c, ours, ro)
        if len(c.diffs) > before:
            differing += 1
            print(path)
            for d in c.diffs[before:before + 20]:
                print("  " + d)
            sys.stdout.flush()
        if files % 50 == 0:
            summary(c, files, differing)
    summary(c, files, differing)
    return 1 if differing else 0


def summary(c, files, differing):
    print("%d files, %d with differences" % (files, differing))
    for k, v in sorted(c.values.items()):
        print("  %-40s %d values" % (k, v))
    sys.stdout.flush()


if __name__ == "__main__":
    sys.exit(main())
