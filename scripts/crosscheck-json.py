#!/usr/bin/python3
"""Compares the directory, signature and provenance keys of quillet-dump --json with independent tools.

Usage: crosscheck-json.py QUILLET_DUMP FILE_OR_DIR...

Runs quillet-dump --json once over all the files (JSON Lines) and checks, for
every PE file, the values of "tls", "debug", "loadConfig", "delayImports",
"boundImports", "exceptions", "coffSymbols", the header flags by name and the
long section names, "checksum", "richHeader", "overlay", the sections'
"entropy", "certificates" and "authenticode" against python3-pefile,
llvm-readobj (--coff-tls-directory --coff-debug-directory --coff-load-config
--unwind --symbols), x86_64-w64-mingw32-objdump -h (long section names) and
osslsigncode verify (the signed and the computed digest). pefile does not read
the certificate table's records: their headers are read here from the bytes
at pefile's directory entry 4. "clr" has no independent reader here and is
not compared. Prints each difference and a summary of the values compared per
key and tool; exits 1 when any file differs.
"""
import importlib.util
import json
import os
import re
import struct
import subprocess
import sys

import pefile

_spec = importlib.util.spec_from_file_location(
    "crosscheck_directories", os.path.join(os.path.dirname(os.path.abspath(__file__)), "crosscheck-directories.py"))
cd = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(cd)

# Table entries compared per file and table (CROSSCHECK_LIMIT to change it).
LIMIT = int(os.environ.get("CROSSCHECK_LIMIT", cd.LIMIT))
LEGACY = {"IMAGE_FILE_16BIT_MACHINE", "IMAGE_SCN_TYPE_REG", "IMAGE_SCN_TYPE_DSECT", "IMAGE_SCN_TYPE_NOLOAD",
          "IMAGE_SCN_TYPE_GROUP", "IMAGE_SCN_TYPE_COPY", "IMAGE_SCN_TYPE_OVER", "IMAGE_SCN_LNK_OVER",
          "IMAGE_SCN_MEM_FARDATA", "IMAGE_SCN_MEM_SYSHEAP", "IMAGE_SCN_MEM_PROTECTED", "IMAGE_SCN_MEM_16BIT",
          "IMAGE_SCN_MEM_PURGEABLE", "IMAGE_DLLCHARACTERISTICS_RESERVED"}
SPELLED = {"IMAGE_FILE_AGGRESIVE_WS_TRIM": "IMAGE_FILE_AGGRESSIVE_WS_TRIM"}


def pefile_names(obj, prefix):
    return sorted(SPELLED.get(k, k) for k, v in obj.__dict__.items()
                  if k.startswith(prefix) and v is True and k not in LEGACY and "_ALIGN_" not in k)


def ours_names(names):
    return sorted(n for n in (names or []) if not n.startswith("0x") and "_ALIGN_" not in n and n not in LEGACY)


def check_flags(c, j, pe, objdump_names):
    fh, oh = j["fileHeader"], j["optionalHeader"]
    c.check("flags.file", ours_names(fh["CharacteristicsNames"]), pefile_names(pe.FILE_HEADER, "IMAGE_FILE_"), "pefile")
    c.check("flags.machine", fh["MachineName"], pefile.MACHINE_TYPE.get(pe.FILE_HEADER.Machine), "pefile")
    if oh["DllCharacteristicsNames"] is not None:
        c.check("flags.dll", ours_names(oh["DllCharacteristicsNames"]),
                pefile_names(pe.OPTIONAL_HEADER, "IMAGE_DLLCHARACTERISTICS_"), "pefile")
    if oh["SubsystemName"] is not None or oh["Subsystem"] is not None:
        c.check("flags.subsystem", oh["SubsystemName"], pefile.SUBSYSTEM_TYPE.get(pe.OPTIONAL_HEADER.Subsystem), "pefile")
    for i, (s, t) in enumerate(zip(j["sections"], pe.sections)):
        c.check("flags.section[%d]" % i, ours_names(s["CharacteristicsNames"]), pefile_names(t, "IMAGE_SCN_"), "pefile")
        if s["longName"] is not None and i in objdump_names:
            c.check("longName.section[%d]" % i, s["longName"], objdump_names[i], "objdump")


def check_tls(c, j, pe, ro):
    ours = j["tls"]
    tls = getattr(pe, "DIRECTORY_ENTRY_TLS", None)
    c.check("tls.present", ours is not None, tls is not None, "pefile")
    if ours is None or tls is None:
        return
    node = cd.children(ro, "TLSDirectory")
    for name in ("StartAddressOfRawData", "EndAddressOfRawData", "AddressOfIndex", "AddressOfCallBacks",
                 "SizeOfZeroFill", "Characteristics"):
        c.check("tls." + name, ours[name], getattr(tls.struct, name), "pefile")
        if node and name != "Characteristics":
            c.check("tls." + name, ours[name], cd.hexnum(cd.field(node[0], name)), "llvm-readobj")
    theirs, va, base = [], tls.struct.AddressOfCallBacks, pe.OPTIONAL_HEADER.ImageBase
    size = 8 if pe.PE_TYPE == pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS else 4
    while va and len(theirs) < LIMIT:
        data = pe.get_data(va - base + len(theirs) * size, size) if va >= base else b""
        if len(data) < size or int.from_bytes(data, "little") == 0:
            break
        theirs.append(int.from_bytes(data, "little"))
    c.check("tls.callbacks", [cb["va"] for cb in ours["callbacks"]], theirs, "pefile")


def guid_of(cv):
    d4 = cv.Signature_Data4 if isinstance(cv.Signature_Data4, bytes) else bytes(cv.Signature_Data4)
    return "{%08X-%04X-%04X-%s-%s}" % (cv.Signature_Data1, cv.Signature_Data2, cv.Signature_Data3,
                                        d4[:2].hex().upper(), d4[2:].hex().upper())


def check_debug(c, j, pe, ro):
    ours = (j["debug"] or {}).get("entries", [])
    theirs = getattr(pe, "DIRECTORY_ENTRY_DEBUG", [])
    c.check("debug.count", len(ours), len(theirs), "pefile")
    keys = ("TimeDateStamp", "SizeOfData", "AddressOfRawData", "PointerToRawData")
    for i, (e, d) in enumerate(zip(ours, theirs)):
        s = d.struct
        c.check("debug[%d].fields" % i, [e["Type"]] + [e[k] for k in keys], [s.Type] + [getattr(s, k) for k in keys], "pefile")
        name = pefile.DEBUG_TYPE.get(s.Type)
        if name and e["typeName"]:
            c.check("debug[%d].typeName" % i, e["typeName"], name.replace("IMAGE_DEBUG_TYPE_", ""), "pefile")
        cv, entry = e["codeView"], getattr(d, "entry", None)
        if cv is not None and entry is not None and hasattr(entry, "PdbFileName"):
            c.check("debug[%d].codeView" % i, [cv["PdbFileName"], cv["Age"]],
                    [entry.PdbFileName.split(b"\0")[0].decode("utf-8", "replace"), entry.Age], "pefile")
            if cv["format"] == "RSDS" and hasattr(entry, "Signature_Data1"):
                c.check("debug[%d].guid" % i, cv["guid"], guid_of(entry), "pefile")
    ro_dir = cd.children(ro, "DebugDirectory")
    ro_entries = [n for n in ro_dir[0][2] if n[0] == "DebugEntry"] if ro_dir else []
    c.check("debug.count", len(ours), len(ro_entries), "llvm-readobj")
    for i, (e, n) in enumerate(zip(ours, ro_entries)):
        c.check("debug[%d].fields" % i, [e[k] for k in keys], [cd.hexnum(cd.field(n, k)) for k in keys], "llvm-readobj")
        pdb = cd.field(n, "PDBFileName")
        if pdb is not None and e["codeView"] is not None:
            c.check("debug[%d].pdb" % i, e["codeView"]["PdbFileName"], pdb, "llvm-readobj")


def check_load_config(c, j, pe, ro):
    ours = j["loadConfig"]
    lc = getattr(pe, "DIRECTORY_ENTRY_LOAD_CONFIG", None)
    c.check("loadConfig.present", ours is not None, lc is not None, "pefile")
    if ours is None:
        return
    node = cd.children(ro, "LoadConfig")
    for name, v in ours.items():
        if not isinstance(v, int) or isinstance(v, bool) or name in ("fileOffset",):
            continue
        if lc is not None and hasattr(lc.struct, name):
            c.check("loadConfig." + name, v, getattr(lc.struct, name), "pefile")
        if node:
            theirs = cd.field(node[0], cd.LC_NAMES.get(name, name))
            if theirs is not None:
                c.check("loadConfig." + name, v, cd.hexnum(theirs), "llvm-readobj")
    table = ours["seHandlers"]
    ro_seh = cd.children(ro, "SEHTable")
    if table is not None and ro_seh:
        c.check("loadConfig.seHandlers", [r + pe.OPTIONAL_HEADER.ImageBase for r in table["rvas"]],
                [cd.hexnum(x[0]) for x in ro_seh[0][2]], "llvm-readobj")
    table = ours["guardCFFunctions"]
    ro_cf = cd.children(ro, "GuardFidTable")
    if table is not None and ro_cf:
        c.check("loadConfig.guardCFFunctions", [r + pe.OPTIONAL_HEADER.ImageBase for r in table["rvas"]],
                [cd.hexnum(x[0]) for x in ro_cf[0][2]], "llvm-readobj")


def check_delay(c, j, pe):
    ours = (j["delayImports"] or {}).get("descriptors", [])
    theirs = getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])
    c.check("delayImports.count", len(ours), len(theirs), "pefile")
    for i, (d, t) in enumerate(zip(ours, theirs)):
        c.check("delayImports[%d].dll" % i, d["dll"], t.dll.decode("utf-8", "replace") if t.dll else None, "pefile")
        c.check("delayImports[%d].functions" % i, [(f["name"], f["ordinal"]) for f in d["functions"]],
                [(f.name.decode("utf-8", "replace") if f.name else None, f.ordinal if not f.name else None)
                 for f in t.imports], "pefile")


def check_bound(c, j, pe):
    dd = pe.OPTIONAL_HEADER.DATA_DIRECTORY
    if len(dd) > 11 and dd[11].VirtualAddress >= pe.OPTIONAL_HEADER.SizeOfHeaders:
        c.values["boundImports (skipped: not in the headers)"] += 1
        return
    ours = (j["boundImports"] or {}).get("descriptors", [])
    theirs = getattr(pe, "DIRECTORY_ENTRY_BOUND_IMPORT", [])
    c.check("boundImports", [(d["moduleName"], d["TimeDateStamp"], [(f["moduleName"], f["TimeDateStamp"]) for f in d["forwarders"]])
                             for d in ours],
            [(d.name.decode("utf-8", "replace") if d.name else "", d.struct.TimeDateStamp,
              [(f.name.decode("utf-8", "replace") if f.name else "", f.struct.TimeDateStamp) for f in d.entries])
             for d in theirs], "pefile")


def check_exceptions(c, j, pe, ro):
    ours = j["exceptions"]
    if ours is None or ours["form"] != "x64":
        return
    entries = ours["entries"]
    theirs = getattr(pe, "DIRECTORY_ENTRY_EXCEPTION", [])
    c.check("exceptions.count", len(entries), len(theirs), "pefile")
    for i, (e, t) in enumerate(zip(entries[:LIMIT], theirs)):
        s = t.struct
        c.check("exceptions[%d]" % i, e[:3], [s.BeginAddress, s.EndAddress, s.UnwindData], "pefile")
        u = getattr(t, "unwindinfo", None)
        if u is not None and e[3] is not None:
            handler = getattr(u, "ExceptionHandler", None) if u.Flags & 3 else None
            c.check("exceptions[%d].unwind" % i, e[3:10],
                    [u.Version, u.Flags, u.SizeOfProlog, u.CountOfCodes, u.FrameRegister, u.FrameOffset, handler], "pefile")
    unwind = cd.children(ro, "UnwindInformation")
    ro_entries = cd.children(unwind[0], "RuntimeFunction") if unwind else []
    if ro_entries:
        base = pe.OPTIONAL_HEADER.ImageBase
        c.check("exceptions.count", len(entries), len(ro_entries), "llvm-readobj")
        for i, (e, n) in enumerate(zip(entries[:LIMIT], ro_entries)):
            v = [cd.hexnum(cd.field(n, k)) for k in ("StartAddress", "EndAddress", "UnwindInfoAddress")]
            c.check("exceptions[%d]" % i, e[:3], [x - base if x is not None else None for x in v], "llvm-readobj")
            u = cd.children(n, "UnwindInfo")
            if u and e[3] is not None:
                c.check("exceptions[%d].unwind" % i, [e[3], e[5], e[6]],
                        [int(cd.field(u[0], k)) for k in ("Version", "PrologSize", "UnwindCodeCount")], "llvm-readobj")


def check_symbols(c, j, ro):
    ours = (j["coffSymbols"] or {}).get("symbols", [])
    node = cd.children(ro, "Symbols")
    theirs = cd.children(node[0], "Symbol") if node else []
    c.check("coffSymbols.count", len(ours), len(theirs), "llvm-readobj")
    for i, (s, n) in enumerate(zip(ours[:LIMIT], theirs)):
        c.check("coffSymbols[%d]" % i, [s[1], s[2], s[3], s[6]],
                [cd.field(n, "Name"), int(cd.field(n, "Value")), cd.hexnum(cd.field(n, "Section")),
                 int(cd.field(n, "AuxSymbolCount"))], "llvm-readobj")


def check_provenance(c, j, pe, data):
    ck = j["checksum"]
    if ck is not None:
        c.check("checksum.stored", ck["stored"], pe.OPTIONAL_HEADER.CheckSum, "pefile")
        c.check("checksum.computed", ck["computed"], pe.generate_checksum(), "pefile")
    rich = pe.parse_rich_header()
    ours = j["richHeader"]
    c.check("richHeader.present", ours is not None and ours["state"] == "found", rich is not None, "pefile")
    if ours is not None and rich is not None and ours["state"] == "found":
        c.check("richHeader.key", ours["key"], struct.unpack("<I", rich["key"])[0], "pefile")
        c.check("richHeader.checksum", ours["computedChecksum"], rich["checksum"], "pefile")
        v = rich["values"]
        c.check("richHeader.entries", [[(e["productId"] << 16) | e["build"], e["count"]] for e in ours["entries"]],
                [[v[k], v[k + 1]] for k in range(0, len(v), 2)], "pefile")
    # pefile's overlay starts after the sections' raw data; ours also after a
    # COFF symbol table and its string table (mingw leaves the string table of
    # the long section names even with no symbols), so only files without
    # PointerToSymbolTable are compared.
    start = pe.get_overlay_data_start_offset()
    if not pe.FILE_HEADER.PointerToSymbolTable:
        c.check("overlay.offset", j["overlay"]["offset"] if j["overlay"] else None, start, "pefile")
    for i, (s, t) in enumerate(zip(j["sections"], pe.sections)):
        e = s["entropy"]
        if e is None or e["bitsPerByte"] is None or e["cut"] or e["overBudget"]:
            continue
        if t.SizeOfRawData != e["measured"]:
            continue  # pefile measures SizeOfRawData as stored, ours the raw data the loader reads
        c.check("entropy.section[%d]" % i, round(e["bitsPerByte"], 9), round(t.get_entropy(), 9), "pefile")
    dd = pe.OPTIONAL_HEADER.DATA_DIRECTORY
    sec = dd[4] if len(dd) > 4 else None
    ours = j["certificates"]
    has = sec is not None and sec.VirtualAddress != 0 and sec.Size != 0
    c.check("certificates.present", ours is not None, has, "pefile")
    if ours is None or not has:
        return
    c.check("certificates.directory", [ours["directory"]["VirtualAddress"], ours["directory"]["Size"]],
            [sec.VirtualAddress, sec.Size], "pefile")
    records, at, end = [], sec.VirtualAddress, min(sec.VirtualAddress + sec.Size, len(data))
    while at + 8 <= end and len(records) < 4096:
        length, revision, kind = struct.unpack_from("<IHH", data, at)
        records.append([at, length, revision, kind])
        if length < 8:
            break
        at += (length + 7) & ~7
    c.check("certificates.records", [[r["offset"], r["dwLength"], r["wRevision"], r["wCertificateType"]]
                                     for r in ours["records"]], records, "pefile's directory entry")


def check_authenticode(c, j, path):
    a = j["authenticode"]
    if a is None or a["signature"] is None:
        return
    out = cd.run(["osslsigncode", "verify", "-in", path]) or ""
    current = re.search(r"Current message digest\s*:\s*([0-9A-Fa-f]+)", out)
    calculated = re.search(r"Calculated message digest\s*:\s*([0-9A-Fa-f]+)", out)
    algorithm = re.search(r"Message digest algorithm\s*:\s*(\S+)", out)
    s = a["signature"]
    if current:
        c.check("authenticode.signedDigest", s["signedDigest"], current.group(1).lower(), "osslsigncode")
    if calculated:
        c.check("authenticode.computedDigest", s["computedDigest"], calculated.group(1).lower(), "osslsigncode")
    if algorithm:
        c.check("authenticode.digestAlgorithm", s["digestAlgorithm"], algorithm.group(1).lower(), "osslsigncode")


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    dump = sys.argv[1]
    paths = [p for p in cd.files_of(sys.argv[2:]) if not os.path.islink(p) or os.path.isfile(p)]
    c = cd.Checker()
    files = differing = 0
    for start in range(0, len(paths), 50):
        batch = paths[start:start + 50]
        out = subprocess.run([dump, "--json", "-j", "2"] + batch, capture_output=True).stdout.decode("utf-8")
        for path, line in zip(batch, out.splitlines()):
            j = json.loads(line)
            if j["status"] != "pe":
                continue
            try:
                pe = pefile.PE(path, fast_load=True)
                pe.parse_data_directories(directories=[3, 6, 9, 10, 11, 13])
            except Exception:
                continue
            ro_text = cd.run(["llvm-readobj", "--coff-tls-directory", "--coff-debug-directory", "--coff-load-config",
                              "--unwind", "--symbols", path])
            if ro_text is None:
                continue
            files += 1
            ro = cd.readobj_tree(ro_text)
            before = len(c.diffs)
            names = cd.objdump_long_names(path) if any(s["longName"] for s in j["sections"]) else {}
            check_flags(c, j, pe, names)
            check_tls(c, j, pe, ro)
            check_debug(c, j, pe, ro)
            check_load_config(c, j, pe, ro)
            check_delay(c, j, pe)
            check_bound(c, j, pe)
            check_exceptions(c, j, pe, ro)
            check_symbols(c, j, ro)
            check_provenance(c, j, pe, pe.__data__)
            check_authenticode(c, j, path)
            if len(c.diffs) > before:
                differing += 1
                print(path)
                for d in c.diffs[before:before + 20]:
                    print("  " + d)
                sys.stdout.flush()
        cd.summary(c, files, differing)
    print("final:")
    cd.summary(c, files, differing)
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
