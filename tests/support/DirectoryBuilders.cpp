/*
 * Builds PE specs for the data-directory tests: each builder lays a directory's bytes out in a
 * vector, then either places them in a `.dirs` section through DirsSpec or writes them into the
 * file bytes through `spec.patch`, and points the matching data-directory slot at them.
 * Pointer-sized fields are 4 bytes on PE32 and 8 on PE64, chosen by `kind` through PutPointer.
 * Offsets inside a builder are relative to its own buffer, so the section or patch offset added
 * later turns them into RVAs, virtual addresses or file offsets.
 */
#include "DirectoryBuilders.h"

#include <cstring>

#include "format/DirectoryStructs.h"

namespace {

// Writes 8 bytes for PE_64; for any other kind the value is truncated to its low 32 bits.
void PutPointer(std::vector<uint8_t>& b, uint64_t off, int kind, uint64_t v) {
  if (kind == PE_64)
    Put64(b, off, v);
  else
    Put32(b, off, static_cast<uint32_t>(v));
}

// Copies the object's bytes as laid out in memory, padding included, so T must already have the
// on-disk layout.
template <class T>
void PutStruct(std::vector<uint8_t>& b, uint64_t off, const T& v) {
  PutBytes(b, off, &v, sizeof v);
}

}  // namespace

uint64_t DefaultImageBase(int kind) { return kind == PE_64 ? 0x140000000ull : 0x400000; }

// The image grows by `size` rounded up to a page: 0x1001 bytes add 0x2000. `resize` zero-fills
// short data and cuts long data, so bytes the builder never wrote read as zero. The flags mark
// initialized, readable, writable data.
PeSpec DirsSpec(int kind, std::vector<uint8_t> data, uint32_t size) {
  PeSpec spec = ThreeSectionSpec(kind);
  spec.sizeOfImage = kDirsRva + ((size + 0xFFF) & ~0xFFFu);
  data.resize(size);
  spec.sections.push_back({".dirs", kDirsRva, size, kDirsRaw, size, 0xC0000040, std::move(data)});
  return spec;
}

// Places the TLS directory at the start of `.dirs`, with the index slot at +0x30 and the callback
// array at +0x40, all given as virtual addresses.
PeSpec TlsSpec(int kind, const std::vector<uint64_t>& callbacks, bool terminated) {
  const uint64_t base = DefaultImageBase(kind);
  const uint32_t ptr = kind == PE_64 ? 8 : 4;
  std::vector<uint8_t> d;
  const uint64_t index = base + kDirsRva + 0x30, array = base + kDirsRva + 0x40;
  if (kind == PE_64) {
    PutStruct(d, 0, IMAGE_TLS_DIRECTORY64{base + 0x3000, base + 0x3010, index, array, 0x20, 0x00300000});
  } else {
    PutStruct(d, 0, IMAGE_TLS_DIRECTORY32{uint32_t(base + 0x3000), uint32_t(base + 0x3010), uint32_t(index),
                                          uint32_t(array), 0x20, 0x00300000});
  }
  const uint32_t size = 0x1000;
  // Callbacks fill consecutive slots from +0x40; a terminated array relies on the zero-filled slot
  // after them.
  for (size_t i = 0; i < callbacks.size(); ++i) PutPointer(d, 0x40 + i * ptr, kind, callbacks[i]);
  // Unterminated: every slot up to the end of the 0x1000 bytes repeats the last callback, or
  // base+0x1000 when there is none, so no zero slot follows inside the section. PE32 with two
  // callbacks fills 0x48 through 0xFFC.
  if (!terminated)
    for (uint64_t at = 0x40 + callbacks.size() * ptr; at + ptr <= size; at += ptr)
      PutPointer(d, at, kind, callbacks.empty() ? base + 0x1000 : callbacks.back());
  PeSpec spec = DirsSpec(kind, d, size);
  // The size is that of the 64-bit or 32-bit TLS directory structure.
  spec.directories[9] = {kDirsRva, kind == PE_64 ? 40u : 24u};
  return spec;
}

// RSDS layout: signature, 16-byte GUID at 4, age at 20, path at 24.
std::vector<uint8_t> CodeViewRsds(const std::array<uint8_t, 16>& guid, uint32_t age, const std::string& path) {
  std::vector<uint8_t> b;
  Put32(b, 0, CV_SIGNATURE_RSDS);
  PutBytes(b, 4, guid.data(), 16);
  Put32(b, 20, age);
  PutString(b, 24, path);
  return b;
}

// NB10 layout: signature, a zero offset at 4, the signature value at 8, age at 12, path at 16.
std::vector<uint8_t> CodeViewNb10(uint32_t signature, uint32_t age, const std::string& path) {
  std::vector<uint8_t> b;
  Put32(b, 0, CV_SIGNATURE_NB10);
  Put32(b, 4, 0);
  Put32(b, 8, signature);
  Put32(b, 12, age);
  PutString(b, 16, path);
  return b;
}

std::vector<uint8_t> ReproData(const std::vector<uint8_t>& hash) {
  std::vector<uint8_t> b;
  Put32(b, 0, static_cast<uint32_t>(hash.size()));
  // An empty hash leaves only the 4-byte length of zero.
  if (!hash.empty()) PutBytes(b, 4, hash.data(), hash.size());
  return b;
}

PeSpec DebugSpec(int kind, const std::vector<DebugEntrySpec>& entries) {
  std::vector<uint8_t> d;
  // Entry data starts after the whole directory array and each block is aligned to 16: two 28-byte
  // entries put the first data at 64, and 10 bytes there push the next block to 80.
  uint32_t at = static_cast<uint32_t>(entries.size() * sizeof(IMAGE_DEBUG_DIRECTORY));
  for (size_t i = 0; i < entries.size(); ++i) {
    at = (at + 15) & ~15u;
    const auto& e = entries[i];
    IMAGE_DEBUG_DIRECTORY dd{};
    // Distinct stamps tell entries apart in assertions.
    dd.TimeDateStamp = 0x5F000000 + uint32_t(i);
    dd.Type = e.type;
    dd.SizeOfData = static_cast<uint32_t>(e.data.size());
    // An entry without data gets zero for both its address and its file pointer instead of
    // pointing past the array.
    dd.AddressOfRawData = e.data.empty() ? 0 : kDirsRva + at;
    dd.PointerToRawData = e.data.empty() ? 0 : kDirsRaw + at;
    PutStruct(d, i * sizeof dd, dd);
    if (!e.data.empty()) PutBytes(d, at, e.data.data(), e.data.size());
    at += static_cast<uint32_t>(e.data.size());
  }
  PeSpec spec = DirsSpec(kind, d);
  spec.directories[6] = {kDirsRva, uint32_t(entries.size() * sizeof(IMAGE_DEBUG_DIRECTORY))};
  return spec;
}

PeSpec LoadConfigImage(int kind, const LoadConfigSpec& lc) {
  const bool pe64 = kind == PE_64;
  const uint64_t base = DefaultImageBase(kind);
  std::vector<uint8_t> d;
  // The Size field and the data-directory size are separate knobs: `lc.size` sets the former,
  // `lc.directorySize` the latter, each falling back to the default structure size.
  const uint32_t size = lc.size ? lc.size : (pe64 ? 0x140 : 0xC0);
  const uint64_t guardTable = lc.guardFunctions.empty() ? 0 : base + kDirsRva + 0x400;
  // A nonzero `guardFunctionCount` overrides the real number of entries written, allowing counts
  // that disagree with the table.
  const uint64_t guardCount = lc.guardFunctionCount ? lc.guardFunctionCount : lc.guardFunctions.size();
  if (pe64) {
    IMAGE_LOAD_CONFIG_DIRECTORY64 c{};
    c.Size = size;
    c.SecurityCookie = lc.securityCookie;
    c.GuardCFFunctionTable = guardTable;
    c.GuardCFFunctionCount = guardCount;
    c.GuardFlags = lc.guardFlags;
    PutStruct(d, 0, c);
  } else {
    IMAGE_LOAD_CONFIG_DIRECTORY32 c{};
    c.Size = size;
    c.SecurityCookie = static_cast<uint32_t>(lc.securityCookie);
    // Only the PE32 structure has the SEH handler table fields; the handlers below are written at
    // +0x200 for PE64 too, where no field points at them.
    c.SEHandlerTable = lc.seHandlers.empty() ? 0 : uint32_t(base + kDirsRva + 0x200);
    c.SEHandlerCount = static_cast<uint32_t>(lc.seHandlers.size());
    c.GuardCFFunctionTable = static_cast<uint32_t>(guardTable);
    c.GuardCFFunctionCount = static_cast<uint32_t>(guardCount);
    c.GuardFlags = lc.guardFlags;
    PutStruct(d, 0, c);
  }
  // Bytes past the declared Size stay as the structure wrote them: the walk
  // must not read them as fields.
  for (size_t i = 0; i < lc.seHandlers.size(); ++i) Put32(d, 0x200 + 4 * i, lc.seHandlers[i]);
  // The top four bits of GuardFlags give the extra bytes per entry: 0x10000000 makes a stride of
  // 5, and entry i then carries the flag byte i+1 after its RVA.
  const uint32_t stride = 4 + (lc.guardFlags >> 28);
  for (size_t i = 0; i < lc.guardFunctions.size(); ++i) {
    Put32(d, 0x400 + stride * i, lc.guardFunctions[i]);
    if (stride > 4) {
      const uint8_t flag = uint8_t(i + 1);
      PutBytes(d, 0x400 + stride * i + 4, &flag, 1);
    }
  }
  PeSpec spec = DirsSpec(kind, d);
  spec.directories[10] = {kDirsRva, lc.directorySize ? lc.directorySize : size};
  return spec;
}

PeSpec DelayImportImage(int kind, const std::vector<ImportSpec>& dlls, bool rvaBased) {
  const bool pe64 = kind == PE_64;
  const uint32_t ptr = pe64 ? 8 : 4;
  const uint64_t base = DefaultImageBase(kind);
  // With `rvaBased` every stored address is an RVA; otherwise it is a virtual address, cut to 32
  // bits in the descriptor fields.
  const auto addr = [&](uint32_t at) -> uint64_t { return rvaBased ? kDirsRva + at : base + kDirsRva + at; };
  std::vector<uint8_t> d;
  // Room for one zero descriptor after the DLLs ends the array.
  uint32_t at = static_cast<uint32_t>((dlls.size() + 1) * sizeof(IMAGE_DELAYLOAD_DESCRIPTOR));
  for (size_t i = 0; i < dlls.size(); ++i) {
    const ImportSpec& imp = dlls[i];
    const uint32_t count = static_cast<uint32_t>(imp.entries.size());
    at = (at + 7) & ~7u;
    // Per DLL, 8-aligned: the name table and the address table, each with a zero slot after its
    // entries, then an 8-byte module handle, then the hint/name records.
    const uint32_t intAt = at, iatAt = intAt + (count + 1) * ptr, handle = iatAt + (count + 1) * ptr;
    at = handle + 8;
    for (uint32_t k = 0; k < count; ++k) {
      const auto& e = imp.entries[k];
      uint64_t v;
      if (e.name.empty()) {
        // Entries without a name import by ordinal with the top bit of the pointer-sized slot set.
        v = pe64 ? (0x8000000000000000ull | e.ordinal) : (0x80000000u | e.ordinal);
      } else {
        v = addr(at);
        Put16(d, at, e.hint);
        PutString(d, at + 2, e.name);
        // Hint, name and NUL rounded up to an even offset: a 3-character name takes 6 bytes, a
        // 4-character one 8 with a pad byte.
        at = (at + 2 + uint32_t(e.name.size()) + 2) & ~1u;
      }
      PutPointer(d, intAt + k * ptr, kind, v);
      // Address-table slots hold distinct values base+0x1000+k.
      PutPointer(d, iatAt + k * ptr, kind, base + 0x1000 + k);
    }
    const uint32_t name = at;
    PutString(d, at, imp.dll);
    at += uint32_t(imp.dll.size()) + 1;
    IMAGE_DELAYLOAD_DESCRIPTOR desc{};
    desc.Attributes = rvaBased ? 1 : 0;
    desc.DllNameRVA = uint32_t(addr(name));
    desc.ModuleHandleRVA = uint32_t(addr(handle));
    desc.ImportAddressTableRVA = uint32_t(addr(iatAt));
    desc.ImportNameTableRVA = uint32_t(addr(intAt));
    desc.TimeDateStamp = 0;
    PutStruct(d, i * sizeof desc, desc);
  }
  PeSpec spec = DirsSpec(kind, d);
  spec.directories[13] = {kDirsRva, uint32_t((dlls.size() + 1) * sizeof(IMAGE_DELAYLOAD_DESCRIPTOR))};
  return spec;
}

PeSpec BoundImportImage(int kind, const std::vector<BoundImportSpec>& dlls) {
  PeSpec spec = ThreeSectionSpec(kind);
  // One 8-byte record per DLL and per forwarder, plus one left for the end of the table.
  size_t records = 1;
  for (const auto& d : dlls) records += 1 + d.forwarders.size();
  const uint32_t size = static_cast<uint32_t>(records * 8);
  // Written into the file bytes at kBoundImportAt, the same value the directory slot holds; names
  // follow the records and their offsets count from the table start, cut to 16 bits.
  spec.patch = [dlls, size](std::vector<uint8_t>& b) {
    uint32_t names = size, at = 0;
    const auto name = [&](const std::string& s) {
      PutString(b, kBoundImportAt + names, s);
      const uint32_t off = names;
      names += uint32_t(s.size()) + 1;
      return uint16_t(off);
    };
    for (const auto& d : dlls) {
      PutStruct(b, kBoundImportAt + at, IMAGE_BOUND_IMPORT_DESCRIPTOR{d.timeDateStamp, name(d.dll), uint16_t(d.forwarders.size())});
      at += 8;
      for (const auto& [fname, stamp] : d.forwarders) {
        PutStruct(b, kBoundImportAt + at, IMAGE_BOUND_FORWARDER_REF{stamp, name(fname), 0});
        at += 8;
      }
    }
  };
  spec.directories[11] = {kBoundImportAt, size};
  return spec;
}

PeSpec ExceptionSpec(uint16_t machine, uint32_t count) {
  // Any machine other than 0x8664 gets the 8-byte ARM64 entry form.
  const bool x64 = machine == 0x8664;
  PeSpec spec;
  spec.kind = PE_64;
  spec.machine = machine;
  const uint32_t entry = x64 ? 12 : 8;
  // Raw size is the entries rounded up to 0x200 plus another 0x200: three x64 entries (36 bytes)
  // give 0x400.
  const uint32_t size = ((count * entry + 0x1FF) & ~0x1FFu) + 0x200;
  std::vector<uint8_t> text(0x200);
  // UNWIND_INFO: version 1 | EHANDLER << 3, prolog 4, 2 codes, frame register 5 offset 2.
  PutBytes(text, 0x100, std::array<uint8_t, 4>{0x09, 4, 2, 0x25}.data(), 4);
  Put16(text, 0x104, 0x0204);
  Put16(text, 0x106, 0x5001);
  // The handler RVA that follows the unwind codes.
  Put32(text, 0x108, 0x1080);
  spec.sections = {{".text", 0x1000, 0x200, 0x400, 0x200, 0x60000020, text},
                   {".pdata", 0x2000, count * entry, 0x600, size, 0x40000040, {}}};
  spec.directories[3] = {0x2000, count * entry};
  spec.patch = [count, x64](std::vector<uint8_t>& b) {
    for (uint32_t i = 0; i < count; ++i) {
      if (x64) {
        // Each x64 entry covers 2 bytes and shares the unwind data at 0x1100.
        PutStruct(b, 0x600 + 12ull * i, IMAGE_RUNTIME_FUNCTION_ENTRY{0x1000 + i * 2, 0x1000 + i * 2 + 2, 0x1100});
      } else {
        // Odd ARM64 entries get a value built from the entry index; even ones point at 0x1100.
        const uint32_t unwind = i % 2 ? 0x00200001u | (i << 2 & 0x1FFC) : 0x1100;
        PutStruct(b, 0x600 + 8ull * i, IMAGE_ARM64_RUNTIME_FUNCTION_ENTRY{0x1000 + i * 4, unwind});
      }
    }
  };
  return spec;
}

PeSpec ClrImage(const ClrSpec& clr) {
  std::vector<uint8_t> d;
  IMAGE_COR20_HEADER h{};
  h.cb = sizeof h;
  h.MajorRuntimeVersion = 2;
  h.MinorRuntimeVersion = 5;
  h.Flags = clr.flags;
  h.EntryPointTokenOrRva = clr.entryPointToken;
  h.StrongNameSignatureRva = kDirsRva + 0x80;
  h.StrongNameSignatureSize = 0x80;

  // The metadata root at +0x100.
  std::vector<uint8_t> m;
  // The version string, its NUL and padding to 4: 5 characters take 8 bytes.
  const uint32_t length = (uint32_t(clr.version.size()) + 1 + 3) & ~3u;
  PutStruct(m, 0, METADATA_ROOT{METADATA_SIGNATURE, 1, 1, 0, length});
  PutString(m, 16, clr.version);
  uint32_t at = 16 + length;
  const std::vector<std::string> names = {"#~", "#Strings", "#US", "#GUID", "#Blob"};
  Put16(m, at, 0);
  // A nonzero `streamCount` overrides the count while five stream headers are still written.
  Put16(m, at + 2, clr.streamCount ? clr.streamCount : uint16_t(names.size()));
  at += 4;
  std::vector<uint32_t> headerAt;
  for (const auto& n : names) {
    headerAt.push_back(at);
    PutString(m, at + 8, n);
    at += 8 + ((uint32_t(n.size()) + 1 + 3) & ~3u);
  }
  // The streams: #~ first, then 16 bytes for each of the others.
  std::vector<uint8_t> tables;
  uint64_t valid = 0;
  // Each listed table index sets its bit; a repeated index sets the bit once but writes its row
  // count twice.
  for (const auto& [index, rows] : clr.tables) valid |= 1ull << index;
  PutStruct(tables, 0, METADATA_TABLES_HEADER{0, 2, 0, 0, 1, valid, 0});
  uint32_t t = sizeof(METADATA_TABLES_HEADER);
  // Row counts go out in ascending table index regardless of the order in `clr.tables`.
  for (uint8_t i = 0; i < 64; ++i)
    for (const auto& [index, rows] : clr.tables)
      if (index == i) {
        Put32(tables, t, rows);
        t += 4;
      }
  std::vector<std::pair<uint32_t, uint32_t>> streams = {{at, uint32_t(tables.size())}};
  PutBytes(m, at, tables.data(), tables.size());
  at += (uint32_t(tables.size()) + 3) & ~3u;
  for (size_t i = 1; i < names.size(); ++i) {
    streams.push_back({at, 16});
    at += 16;
  }
  m.resize(at);
  for (size_t i = 0; i < names.size(); ++i) {
    // Stream offsets count from the metadata root, so they are patched only after every stream is
    // placed.
    Put32(m, headerAt[i], streams[i].first);
    Put32(m, headerAt[i] + 4, streams[i].second);
  }
  h.MetaDataRva = kDirsRva + 0x100;
  h.MetaDataSize = at;
  PutStruct(d, 0, h);
  PutBytes(d, 0x100, m.data(), m.size());
  PeSpec spec = DirsSpec(PE_32, d);
  spec.directories[14] = {kDirsRva, sizeof h};
  return spec;
}

PeSpec CoffSymbolImage(const std::vector<CoffSymbolSpec>& symbols, const std::vector<std::string>& strings,
                       std::vector<uint32_t>* stringOffsets, uint32_t stringTableSize) {
  PeSpec spec = ThreeSectionSpec(PE_32);
  // The symbol table's file offset; it lands after the image's section data, and the file size is
  // extended to hold it.
  constexpr uint32_t kTable = 0xA00;  // after .data's raw data
  std::vector<uint8_t> b;
  // The string table begins with its 4-byte size, so the first string's offset is 4.
  std::vector<uint8_t> str(4, 0);
  const auto addString = [&](const std::string& s) {
    const uint32_t off = uint32_t(str.size());
    str.insert(str.end(), s.begin(), s.end());
    str.push_back(0);
    return off;
  };
  uint32_t records = 0;
  for (const auto& s : symbols) {
    IMAGE_SYMBOL r{};
    // Names up to 8 bytes sit inline; longer ones leave the first four bytes zero and store a
    // string-table offset in the next four.
    if (s.name.size() <= 8) {
      std::memcpy(r.Name, s.name.data(), s.name.size());
    } else {
      const uint32_t off = addString(s.name);
      std::memcpy(r.Name + 4, &off, 4);
    }
    r.Value = s.value;
    r.SectionNumber = s.section;
    r.Type = s.type;
    r.StorageClass = s.storageClass;
    r.NumberOfAuxSymbols = s.aux;
    PutStruct(b, records * sizeof r, r);
    // Auxiliary records are counted and left as zero records after their symbol by the resize
    // below.
    records += 1 + s.aux;
  }
  b.resize(records * sizeof(IMAGE_SYMBOL));
  for (const auto& s : strings) {
    const uint32_t off = addString(s);
    if (stringOffsets) stringOffsets->push_back(off);
  }
  const uint32_t trueSize = uint32_t(str.size());
  // A nonzero `stringTableSize` replaces the true size: one string "ab" gives a true size of 7.
  std::memcpy(str.data(), stringTableSize ? &stringTableSize : &trueSize, 4);
  b.insert(b.end(), str.begin(), str.end());
  spec.pointerToSymbolTable = kTable;
  spec.numberOfSymbols = records;
  spec.fileSize = kTable + b.size();
  spec.patch = [b](std::vector<uint8_t>& bytes) { PutBytes(bytes, kTable, b.data(), b.size()); };
  return spec;
}
