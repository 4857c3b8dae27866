#!/usr/bin/python3
"""Compares quillet-dump --json with python3-pefile, an independent PE parser.

Usage: crosscheck-pefile.py QUILLET_DUMP FILE_OR_DIR...

Runs quillet-dump once over all the files (JSON Lines, every digest) and
checks, for every PE file, the digests (hashlib), the import hash, the header
fields, the section table, the data directories, the imports and the named
exports against pefile. Prints each difference and a summary; exits 1 when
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
        ours = {f["ordinal"]: ((f["name"] or "").encode(), f["rva"]) for f in dump["exports"]["functions"]}
        check("named exports", ours, named)
    return diffs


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
        diffs = compare(dump, pe, path, data)
        if diffs:
            differing += 1
            print(path)
            for d in diffs[:12]:
                print("   ", d if len(d) < 400 else d[:400] + " ...")
    print("%d PE files, %d agree on every field, %d differ" % (pe_files, pe_files - differing, differing))
    sys.exit(1 if differing else 0)


if __name__ == "__main__":
    main()
