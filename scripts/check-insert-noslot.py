#!/usr/bin/python3
# Compares a PE file before and after quillet-addsection with python3-pefile:
# the new file parses, has one section more, and every byte of the old image
# is where the loader finds it, both through RVAs (the mapped image) and at
# each section's (possibly moved) raw data; where the headers grew, every file
# pointer (sections, debug entries, COFF symbol table) moved by the same
# amount and the data it names is unchanged. Exit status 0 when all agree.
# Usage: check-insert-noslot.py OLD NEW
import re
import struct
import sys

import pefile


def loader_pointer(pe, pointer):
    # The loader reads raw data from PointerToRawData rounded down to 0x200
    # when FileAlignment is at least 0x200.
    return pointer & ~0x1FF if pe.OPTIONAL_HEADER.FileAlignment >= 0x200 else pointer


def debug_fields(pe):
    # (RVA of the PointerToRawData field, its value) of each debug entry.
    out = []
    for d in getattr(pe, "DIRECTORY_ENTRY_DEBUG", []):
        out.append((pe.get_rva_from_offset(d.struct.get_file_offset()) + 24, d.struct.PointerToRawData,
                    d.struct.SizeOfData))
    return out


def main():
    old_path, new_path = sys.argv[1], sys.argv[2]
    old = pefile.PE(old_path)
    new = pefile.PE(new_path)
    old_bytes = open(old_path, "rb").read()
    new_bytes = open(new_path, "rb").read()
    problems = []
    n = len(old.sections)
    if len(new.sections) != n + 1:
        problems.append(f"{len(new.sections)} sections, expected {n + 1}")
    grow = new.OPTIONAL_HEADER.SizeOfHeaders - old.OPTIONAL_HEADER.SizeOfHeaders
    if grow not in (0, old.OPTIONAL_HEADER.FileAlignment):
        problems.append(f"SizeOfHeaders grew by {grow:#x}")
    moved_from = old.OPTIONAL_HEADER.SizeOfHeaders

    def moved(pointer):
        return pointer + grow if pointer and pointer >= moved_from else pointer

    # The debug entries' file pointers are the only bytes of the sections
    # that may change.
    masked = set()
    for (rva, pointer, size), (rva2, pointer2, _) in zip(debug_fields(old), debug_fields(new)):
        masked.update(range(rva, rva + 4))
        if rva2 != rva or pointer2 != moved(pointer):
            problems.append(f"debug entry at {rva:#x}: pointer {pointer:#x} became {pointer2:#x}")
        elif pointer and old_bytes[pointer:pointer + size] != new_bytes[pointer2:pointer2 + size]:
            problems.append(f"debug data at {pointer:#x} differs at {pointer2:#x}")
    if len(debug_fields(old)) != len(debug_fields(new)):
        problems.append("the number of debug entries changed")

    for s, t in zip(old.sections, new.sections):
        name = s.Name.rstrip(b"\0").decode("latin-1")
        for field in ("Name", "Misc_VirtualSize", "VirtualAddress", "SizeOfRawData", "Characteristics"):
            if getattr(s, field) != getattr(t, field):
                problems.append(f"{name}: {field} changed")
        for field in ("PointerToRawData", "PointerToRelocations", "PointerToLinenumbers"):
            if getattr(t, field) != moved(getattr(s, field)):
                problems.append(f"{name}: {field} {getattr(s, field):#x} became {getattr(t, field):#x}")
        if s.SizeOfRawData and s.PointerToRawData:
            a = loader_pointer(old, s.PointerToRawData)
            b = loader_pointer(new, t.PointerToRawData)
            span = s.PointerToRawData + s.SizeOfRawData - a
            before, after = bytearray(old_bytes[a:a + span]), bytearray(new_bytes[b:b + span])
            for rva in masked:
                off = rva - s.VirtualAddress + (s.PointerToRawData - a)
                if 0 <= off < len(before) and off < len(after):
                    before[off] = after[off] = 0
            if before != after:
                problems.append(f"{name}: raw data differs at its new place")

    if old.FILE_HEADER.PointerToSymbolTable:
        p, q = old.FILE_HEADER.PointerToSymbolTable, new.FILE_HEADER.PointerToSymbolTable
        if q != moved(p):
            problems.append(f"PointerToSymbolTable {p:#x} became {q:#x}")
        else:
            strings = p + 18 * old.FILE_HEADER.NumberOfSymbols
            (length,) = struct.unpack_from("<I", old_bytes, strings)
            if old_bytes[p:strings + length] != new_bytes[q:q - p + strings + length]:
                problems.append("the COFF symbol table differs at its new place")

    # The image as mapped: unchanged from the first section to the old end.
    first = min(s.VirtualAddress for s in old.sections)
    end = old.OPTIONAL_HEADER.SizeOfImage
    # (pefile's image stops where the file does; the loader's has zeros there.)
    was = bytearray(old.get_memory_mapped_image()[first:end]).ljust(end - first, b"\0")
    now = bytearray(new.get_memory_mapped_image()[first:end]).ljust(end - first, b"\0")
    for rva in masked:
        if first <= rva < end and rva - first < len(was) and rva - first < len(now):
            was[rva - first] = now[rva - first] = 0
    if was != now:
        diff = next((i for i in range(min(len(was), len(now))) if was[i] != now[i]), min(len(was), len(now)))
        problems.append(f"mapped image differs at RVA {first + diff:#x}")

    if new.OPTIONAL_HEADER.CheckSum and not new.verify_checksum():
        problems.append("CheckSum does not verify")
    # pefile's new warnings, compared without their numbers (offsets move), but
    # for its share of one byte value (the new section is zeros) and what it
    # says of the new section itself (it lies past the old ones).
    def plain(w):
        return re.sub(r"(0x)?[0-9A-Fa-f]*[0-9][0-9A-Fa-f.]*", "#", w)
    known = {plain(w) for w in old.get_warnings()}
    warnings = [w for w in new.get_warnings()
                if plain(w) not in known and "makes up" not in w and f"parsing section {n}." not in w]
    for w in warnings:
        problems.append("pefile: " + w)

    print(f"{old_path}: {n} sections, headers grew by {grow:#x}, "
          f"{len(debug_fields(old))} debug entries, symbol table at {old.FILE_HEADER.PointerToSymbolTable:#x}: "
          + ("ok" if not problems else "; ".join(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
