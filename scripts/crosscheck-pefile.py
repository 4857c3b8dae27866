#!/usr/bin/python3
"""Compares quillet-dump --json with python3-pefile, an independent PE parser.

Usage: crosscheck-pefile.py QUILLET_DUMP FILE_OR_DIR...

Runs quillet-dump once over all the files (JSON Lines, every digest) and
checks, for every PE file, the digests (hashlib), the import hash, the header
fields, the section table, the data directories, the imports, the named
exports, every resource data entry (type, name, language, RVA, size, code
page, file offset), the version records (fixed file info, every string table,
the translation), the manifests, and every relocation block and entry (page,
size, RVA, type and the value stored there) against pefile. Prints each difference and a summary; exits 1 when
any file differs. Needs the Debian package python3-pefile.
"""
import hashlib
import json
import os
import subprocess
import sys

import pefile


def files_of(args):
    for a in args:
        if os.path.isdir(a):
            for root, _, names in os.walk(a):
                for n in sorted(names):
                    p = os.path.join(root, n)
                    if os.path.isfile(p) and not os.path.islink(p):
                        yield p
        else:
            yield a


def compare(dump, pe, path, data):
    diffs = []

    def check(what, ours, theirs):
        if ours != theirs:
            diffs.append("%s: quillet %r, pefile %r" % (what, ours, theirs))

    check("md5", dump["md5"], hashlib.md5(data).hexdigest())
    check("sha1", dump["sha1"], hashlib.sha1(data).hexdigest())
    check("sha256", dump["sha256"], hashlib.sha256(data).hexdigest())
    theirs = pe.get_imphash() or None
    if theirs == hashlib.md5(b"").hexdigest():
        theirs = ""  # descriptors that import no function: no hash of nothing
    check("imphash", dump["imphash"], theirs)

    for name, struct in (("dosHeader", pe.DOS_HEADER), ("fileHeader", pe.FILE_HEADER),
                         ("optionalHeader", pe.OPTIONAL_HEADER)):
        for field, value in dump[name].items():
            if field.endswith("Hex") or value is None or field == "BaseOfData" and dump["kind"] == 3:
                continue
            if field in ("e_res", "e_res2"):
                raw = getattr(struct, field)
                value = b"".join(v.to_bytes(2, "little") for v in value)
                check("%s.%s" % (name, field), value, raw)
                continue
            theirs_name = {"Win32VersionValue": "Reserved1"}.get(field, field)
            check("%s.%s" % (name, field), value, getattr(struct, theirs_name))

    ours = dump["sections"]
    check("section count", len(ours), len(pe.sections))
    for i, (s, t) in enumerate(zip(ours, pe.sections)):
        check("section %d Name" % i, s["Name"].encode(), t.Name.rstrip(b"\0"))
        for field in ("VirtualSize", "VirtualAddress", "SizeOfRawData", "PointerToRawData", "PointerToRelocations",
                      "PointerToLinenumbers", "NumberOfRelocations", "NumberOfLinenumbers", "Characteristics"):
            tf = "Misc_VirtualSize" if field == "VirtualSize" else field
            check("section %d %s" % (i, field), s[field], getattr(t, tf))

    dirs = pe.OPTIONAL_HEADER.DATA_DIRECTORY
    for d in dump["dataDirectories"]:
        if d["VirtualAddress"] is None:
            if d["index"] < len(dirs):
                diffs.append("directory %d absent, pefile has it" % d["index"])
            continue
        t = dirs[d["index"]] if d["index"] < len(dirs) else None
        check("directory %d" % d["index"], (d["VirtualAddress"], d["Size"]),
              (t.VirtualAddress, t.Size) if t else None)

    theirs = getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])
    check("import descriptor count", len(dump["imports"]), len(theirs))
    for i, (d, t) in enumerate(zip(dump["imports"], theirs)):
        check("import %d dll" % i, (d["dll"] or "").encode(), t.dll)
        for field in ("OriginalFirstThunk", "TimeDateStamp", "ForwarderChain", "Name", "FirstThunk"):
            check("import %d %s" % (i, field), d[field], getattr(t.struct, field))
        ours = [(f["name"].encode() if f["name"] is not None else None, f["ordinal"], f["hint"]) for f in d["thunks"]]
        their = [(imp.name, imp.ordinal if imp.import_by_ordinal else None, imp.hint) for imp in t.imports]
        check("import %d thunks" % i, ours, their)

    exp = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    if exp is None:
        check("exports", dump["exports"] is None or not dump["exports"]["functions"], True)
    else:
        named = {}
        for s in exp.symbols:
            if s.name is not None:
                named[s.ordinal] = (s.name, s.address)
        ours = {f["ordinal"]: ((f["name"] or "").encode(), f["rva"]) for f in (dump["exports"] or {}).get("functions", [])
                if f["nameRva"] is not None}
        check("named exports", ours, named)
    compare_resources(dump, pe, check)
    compare_relocations(dump, pe, check)
    return diffs


RELOC_TYPES = {"ABSOLUTE": 0, "HIGH": 1, "LOW": 2, "HIGHLOW": 3, "HIGHADJ": 4, "RESERVED": 6, "DIR64": 10,
               "ARM_MOV32": 5, "MIPS_JMPADDR": 5, "RISCV_HIGH20": 5, "THUMB_MOV32": 7, "RISCV_LOW12I": 7,
               "RISCV_LOW12S": 8, "LOONGARCH32_MARK_LA": 8, "LOONGARCH64_MARK_LA": 8, "MIPS_JMPADDR16": 9,
               "IA64_IMM64": 9}
RELOC_TYPES.update({"MACHINE_SPECIFIC_%d" % n: n for n in (5, 7, 8, 9)})
RELOC_TYPES.update({"TYPE_%X" % n: n for n in range(11, 16)})


def our_leaves(res):
    """(type, name, language, data) of every data entry, ids as numbers and names as text."""
    def key(node):
        return node["id"] if node["id"] is not None else node["name"]

    leaves = []
    for t in res["types"]:
        for n in t["names"] or []:
            for lang in n["languages"] or []:
                if lang["kind"] == "data":
                    leaves.append((key(t), key(n), key(lang), lang["data"]))
    return leaves


def their_leaves(pe):
    def key(entry):
        return entry.id if entry.name is None else entry.name.decode("utf-8", "replace")

    leaves = []
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for n in getattr(getattr(t, "directory", None), "entries", []):
            for lang in getattr(getattr(n, "directory", None), "entries", []):
                if hasattr(lang, "data"):
                    leaves.append((key(t), key(n), key(lang), lang.data.struct))
    return leaves


def compare_resources(dump, pe, check):
    res = dump["resources"]
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        check("resources", res is None or not our_leaves(res), True)
        return
    ours = our_leaves(res)
    theirs = their_leaves(pe)
    check("resource leaves", [(t, n, l, d["OffsetToData"], d["Size"], d["CodePage"]) for t, n, l, d in ours],
          [(t, n, l, s.OffsetToData, s.Size, s.CodePage) for t, n, l, s in theirs])
    for t, n, l, d in ours:
        if d["fileOffset"] is not None:
            check("resource %s/%s/%s file offset" % (t, n, l), d["fileOffset"], pe.get_offset_from_rva(d["OffsetToData"]))

    # pefile reads the version records of the first name of the version type.
    first = [v for v in res["versionInfo"] if v["resource"].split("/")[:2] == ours_first_version(ours)]
    fixed = getattr(pe, "VS_FIXEDFILEINFO", [])
    infos = getattr(pe, "FileInfo", [])
    check("version records", len(first), len(fixed))
    for i, (v, f) in enumerate(zip(first, fixed)):
        for field, value in (v["fixedFileInfo"] or {}).items():
            if field.startswith("dw"):
                check("version %d %s" % (i, field), value, getattr(f, field[2:]))
    for i, (v, finfo) in enumerate(zip(first, infos)):
        tables = []
        translation = None
        for entry in finfo:
            for st in getattr(entry, "StringTable", []):
                tables.append((st.LangID.decode("utf-8", "replace"),
                               {k.decode("utf-8", "replace"): val.decode("utf-8", "replace") for k, val in st.entries.items()}))
            for var in getattr(entry, "Var", []):
                translation = var.entry.get(b"Translation", translation) if hasattr(var, "entry") else translation
        ours_tables = [(t["key"], {s["key"]: s["value"] for s in t["strings"]}) for t in v["stringFileInfo"]]
        check("version %d string tables" % i, [(k.lower(), d) for k, d in ours_tables], [(k.lower(), d) for k, d in tables])
        if translation is not None and v["translations"]:
            last = v["translations"][-1]
            check("version %d translation" % i, "0x%04x 0x%04x" % (last["language"], last["codePage"]), translation)

    for m in res["manifests"]:
        parts = m["resource"].split("/")
        for tt, nn, ll, s in theirs:
            if tt == 24 and [str(nn), str(ll)] == parts[1:]:
                data = pe.get_data(s.OffsetToData, s.Size)
                if data.startswith(b"\xef\xbb\xbf"):
                    data = data[3:]
                if data.startswith(b"\xff\xfe"):
                    text = data[2:].decode("utf-16-le", "replace")
                else:
                    text = data.decode("utf-8", "replace")
                check("manifest %s" % m["resource"], m["text"], text.split("\0")[0])
                break


def ours_first_version(leaves):
    for t, n, l, d in leaves:
        if t == 16:
            return ["VERSION", str(n)]
    return None


def compare_relocations(dump, pe, check):
    rel = dump["relocations"]
    theirs = getattr(pe, "DIRECTORY_ENTRY_BASERELOC", [])
    ours = rel["blocks"] if rel else []
    check("relocation blocks", [(b["VirtualAddress"], b["SizeOfBlock"]) for b in ours],
          [(b.struct.VirtualAddress, b.struct.SizeOfBlock) for b in theirs])
    for b, t in zip(ours, theirs):
        entries = [(e[2], RELOC_TYPES.get(e[1], e[1])) for e in b["entries"]]
        check("relocations of page 0x%x" % b["VirtualAddress"], entries, [(e.rva, e.type) for e in t.entries])
        for offset, name, rva, value, _ in b["entries"]:
            width = {"HIGHLOW": 4, "DIR64": 8}.get(name)
            if width and value is not None:
                stored = pe.get_dword_at_rva(rva) if width == 4 else pe.get_qword_at_rva(rva)
                check("relocated value at 0x%x" % rva, value, stored)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    dump_tool = sys.argv[1]
    paths = list(files_of(sys.argv[2:]))
    run = subprocess.run([dump_tool, "--json", "--hash", "md5,sha1,sha256,imphash", "--"] + paths,
                         stdout=subprocess.PIPE, check=False)
    lines = run.stdout.decode("utf-8").splitlines()
    if len(lines) != len(paths):
        sys.exit("expected %d lines, got %d" % (len(paths), len(lines)))
    pe_files = differing = 0
    for path, line in zip(paths, lines):
        dump = json.loads(line)
        assert dump["path"] == path, (dump["path"], path)
        if dump["status"] != "pe":
            continue
        try:
            pe = pefile.PE(path)
        except pefile.PEFormatError as e:
            print("%s: pefile refuses it (%s); quillet reads it as %s" % (path, e, dump["format"]))
            continue
        pe_files += 1
        with open(path, "rb") as f:
            data = f.read()
        try:
            diffs = compare(dump, pe, path, data)
        except Exception as e:  # a hostile file that one side reads in a shape the script does not expect
            diffs = ["cannot compare: %r" % e]
        if diffs:
            differing += 1
            print(path)
            for d in diffs[:12]:
                print("   ", d if len(d) < 400 else d[:400] + " ...")
    print("%d PE files, %d agree on every field, %d differ" % (pe_files, pe_files - differing, differing))
    sys.exit(1 if differing else 0)


if __name__ == "__main__":
    main()
