/*
 * Builds PE files in memory from a PeSpec description, and adds version records, Rich headers and
 * Authenticode signatures on top. BuildPe writes the DOS header, then for PE_32 and PE_64 the NT
 * headers. The Place* functions lay out imports, exports, resources and relocations in their
 * chosen sections before the optional header takes the resulting directories. Section data is
 * copied next, the file is sized, and spec.patch runs last, so later steps overwrite earlier ones.
 * SignPe works on finished bytes: it hashes the file, wraps the digest in PKCS#7 SignedData
 * through OpenSSL, and appends a certificate table that the security directory points at.
 */
#include "PeBuilder.h"

#include <dirent.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <type_traits>

#include "walk/ResourceWalk.h"

// Writes grow the vector with zero bytes as needed, so callers can write past the current end. A
// gap left between writes reads as zeros.
void PutBytes(std::vector<uint8_t>& b, uint64_t off, const void* p, size_t n) {
  if (b.size() < off + n) b.resize(off + n);
  std::memcpy(b.data() + off, p, n);
}
void Put16(std::vector<uint8_t>& b, uint64_t off, uint16_t v) { PutBytes(b, off, &v, 2); }
void Put32(std::vector<uint8_t>& b, uint64_t off, uint32_t v) { PutBytes(b, off, &v, 4); }
void Put64(std::vector<uint8_t>& b, uint64_t off, uint64_t v) { PutBytes(b, off, &v, 8); }
// The terminating NUL is written too, so s.size() + 1 bytes are used.
void PutString(std::vector<uint8_t>& b, uint64_t off, const std::string& s) { PutBytes(b, off, s.c_str(), s.size() + 1); }

namespace {

// An alignment of 0 returns v unchanged. For example, Align(0x3C, 8) is 0x40.
uint32_t Align(uint32_t v, uint32_t a) { return a ? (v + a - 1) / a * a : v; }

// Lays the import tables out from the start of one section's raw data.
void PlaceImports(const PeSpec& spec, std::vector<uint8_t>& b, IMAGE_DATA_DIRECTORY& dir) {
  // All offsets are measured from the section's start: `at` is the next free offset, and rva0 + at
  // and raw0 + at are its RVA and file offset.
  const SectionSpec& s = spec.sections.at(static_cast<size_t>(spec.importSection));
  const bool pe64 = spec.kind == PE_64;
  const uint32_t thunkSize = pe64 ? 8 : 4;
  const uint32_t rva0 = s.virtualAddress;
  const uint64_t raw0 = s.pointerToRawData;
  // Room is left for one descriptor more than there are DLLs. That extra descriptor is never
  // written and stays zero to end the array. The directory's size covers only the descriptors.
  uint32_t at = static_cast<uint32_t>((spec.imports.size() + 1) * sizeof(IMAGE_IMPORT_DESCRIPTOR));
  dir = {rva0, at};
  for (size_t d = 0; d < spec.imports.size(); ++d) {
    const ImportSpec& imp = spec.imports[d];
    const uint32_t count = static_cast<uint32_t>(imp.entries.size());
    // Worked example: two DLLs in a PE32 file give at = 60, so ilt = 60. Three entries then give
    // iat = 60 + 16 = 76, and the hint and name records start at 92.
    const uint32_t ilt = Align(at, thunkSize);  // thunk arrays are aligned, as linkers lay them out
    const uint32_t iat = ilt + (count + 1) * thunkSize;
    // Each table keeps one unwritten zero thunk after its `count` entries as its terminator.
    at = iat + (count + 1) * thunkSize;
    for (uint32_t k = 0; k < count; ++k) {
      const auto& e = imp.entries[k];
      uint64_t value;
      if (e.name.empty()) {
        // An entry with an empty name is an import by ordinal: the top bit of the thunk's width is
        // set and the ordinal sits below it.
        value = pe64 ? (0x8000000000000000ull | e.ordinal) : (0x80000000u | e.ordinal);
      } else {
        // A by-name thunk holds the RVA of a 2-byte hint followed by the NUL-terminated name. Each
        // record is padded to an even offset.
        value = rva0 + at;
        Put16(b, raw0 + at, e.hint);
        PutString(b, raw0 + at + 2, e.name);
        at = Align(at + 2 + static_cast<uint32_t>(e.name.size()) + 1, 2);
      }
      // The lookup table and the address table receive the same values, as they do in a file that
      // has not been bound.
      for (uint32_t table : {ilt, iat}) {
        if (pe64)
          Put64(b, raw0 + table + k * thunkSize, value);
        else
          Put32(b, raw0 + table + k * thunkSize, static_cast<uint32_t>(value));
      }
    }
    const uint32_t name = at;
    PutString(b, raw0 + at, imp.dll);
    at += static_cast<uint32_t>(imp.dll.size()) + 1;
    // When useFirstThunkOnly is set, OriginalFirstThunk is 0 and only the address table describes
    // the imports.
    IMAGE_IMPORT_DESCRIPTOR desc{imp.useFirstThunkOnly ? 0 : rva0 + ilt, 0, 0, rva0 + name, rva0 + iat};
    PutBytes(b, raw0 + d * sizeof desc, &desc, sizeof desc);
  }
}

void PlaceExports(const PeSpec& spec, std::vector<uint8_t>& b, IMAGE_DATA_DIRECTORY& dir) {
  // The export directory sits at the section's start, followed by the function slots, name RVAs,
  // ordinals and then the strings. The directory's size runs to the end of the last string.
  const SectionSpec& s = spec.sections.at(static_cast<size_t>(spec.exportSection));
  const ExportSpec& e = *spec.exports;
  const uint32_t rva0 = s.virtualAddress;
  const uint64_t raw0 = s.pointerToRawData;
  // A count of 0 means just enough slots for the highest named index. For example, names at
  // indices 0, 3 and 5 give 6 slots.
  uint32_t functions = e.numberOfFunctions;
  if (functions == 0)
    for (const auto& n : e.names) functions = std::max<uint32_t>(functions, n.index + 1u);
  const uint32_t names = static_cast<uint32_t>(e.names.size());
  const uint32_t aof = sizeof(IMAGE_EXPORT_DIRECTORY);
  const uint32_t aon = aof + functions * 4;
  const uint32_t aoo = aon + names * 4;
  // Worked example for EveryExportSpec: aof = 40, aon = 64 and aoo = 76, so the strings begin at
  // Align(82, 4) = 84.
  uint32_t at = Align(aoo + names * 2, 4);
  // Every slot starts out pointing at a distinct RVA (0x1000, 0x1010, …). slotRvas and forwarders
  // then overwrite the slots they name.
  for (uint32_t i = 0; i < functions; ++i) Put32(b, raw0 + aof + i * 4, 0x1000 + i * 0x10);
  for (uint32_t i = 0; i < names; ++i) {
    Put32(b, raw0 + aon + i * 4, rva0 + at);
    Put16(b, raw0 + aoo + i * 2, e.names[i].index);
    PutString(b, raw0 + at, e.names[i].name);
    at += static_cast<uint32_t>(e.names[i].name.size()) + 1;
  }
  const uint32_t dllName = at;
  PutString(b, raw0 + at, e.dll);
  at += static_cast<uint32_t>(e.dll.size()) + 1;
  // An RVA of 0 here leaves that slot empty.
  for (const auto& [index, rva] : e.slotRvas) Put32(b, raw0 + aof + index * 4, rva);
  // A forwarder slot holds the RVA of its text inside the export directory's own range. That
  // placement is what marks a slot as forwarded, which is why the directory's size is set only
  // after these strings.
  for (const auto& [index, text] : e.forwarders) {
    Put32(b, raw0 + aof + index * 4, rva0 + at);
    PutString(b, raw0 + at, text);
    at += static_cast<uint32_t>(text.size()) + 1;
  }
  IMAGE_EXPORT_DIRECTORY ed{};
  ed.Name = rva0 + dllName;
  ed.Base = e.base;
  ed.NumberOfFunctions = functions;
  ed.NumberOfNames = names;
  ed.AddressOfFunctions = rva0 + aof;
  ed.AddressOfNames = rva0 + aon;
  ed.AddressOfNameOrdinals = rva0 + aoo;
  PutBytes(b, raw0, &ed, sizeof ed);
  // Any directory the spec already gave is replaced, unlike resources and relocations, which keep
  // it.
  dir = {rva0, at};
}

// Types, names and languages in the order a linker sorts them: names first
// (by their text), then ids.
struct KeyOrder {
  // A strict weak ordering for std::map: named keys come before id keys, names compare by their
  // UTF-16 text and ids numerically.
  bool operator()(const ResourceKey& a, const ResourceKey& b) const {
    const bool an = !a.name.empty(), bn = !b.name.empty();
    // When exactly one key is named, that one sorts first.
    if (an != bn) return an;
    return an ? a.name < b.name : a.id < b.id;
  }
};

// Lays out the tree from the section's start in this order: the root, every type's directory,
// every name's language directory, the data entries in spec order, each distinct name string once,
// and then the data.
void PlaceResources(const PeSpec& spec, std::vector<uint8_t>& b, IMAGE_DATA_DIRECTORY& dir) {
  const SectionSpec& s = spec.sections.at(static_cast<size_t>(spec.resourceSection));
  using Langs = std::map<uint32_t, const ResourceSpec*>;
  using Names = std::map<ResourceKey, Langs, KeyOrder>;
  // The maps sort every level the way KeyOrder says. A repeated type, name and language keeps only
  // the last resource's pointer in the tree.
  std::map<ResourceKey, Names, KeyOrder> types;
  for (const ResourceSpec& r : spec.resources) types[r.type][r.name][r.lang] = &r;

  const auto dirSize = [](size_t entries) { return uint32_t(16 + 8 * entries); };
  // Offsets from the start of the directory: the directories first.
  uint32_t at = dirSize(types.size());
  // Directories are keyed by the address of their map. std::map nodes do not move, so those
  // addresses stay valid while the tree is written.
  std::map<const void*, uint32_t> dirAt;  // of each Names and Langs
  for (auto& [type, names] : types) {
    dirAt[&names] = at;
    at += dirSize(names.size());
  }
  for (auto& [type, names] : types)
    for (auto& [name, langs] : names) {
      dirAt[&langs] = at;
      at += dirSize(langs.size());
    }
  std::map<const ResourceSpec*, uint32_t> entryAt;
  for (const ResourceSpec& r : spec.resources) {
    entryAt[&r] = at;
    at += 16;
  }
  // Strings are shared by text: a type and a name with the same text point at one copy.
  std::map<std::u16string, uint32_t> stringAt;
  for (const ResourceSpec& r : spec.resources)
    for (const ResourceKey* k : {&r.type, &r.name})
      if (!k->name.empty() && !stringAt.count(k->name)) {
        stringAt[k->name] = at;
        at += uint32_t(2 + 2 * k->name.size());
      }

  const uint64_t raw0 = s.pointerToRawData;
  const uint32_t rva0 = s.virtualAddress;
  // Each string is stored as a length in UTF-16 units followed by the units, with no terminator.
  for (const auto& [text, off] : stringAt) {
    Put16(b, raw0 + off, uint16_t(text.size()));
    PutBytes(b, raw0 + off + 2, text.data(), 2 * text.size());
  }
  for (const ResourceSpec& r : spec.resources) {
    // Each resource's data starts on an 8-byte boundary. Worked example: one type, one name and
    // one language give the root at 0, directories at 24 and 48, the data entry at 72, and data at
    // Align(88, 8) = 88.
    at = Align(at, 8);
    // The data entry's OffsetToData is an RVA, not an offset in the tree.
    const IMAGE_RESOURCE_DATA_ENTRY e{rva0 + at, uint32_t(r.data.size()), r.codePage, 0};
    PutBytes(b, raw0 + entryAt[&r], &e, sizeof e);
    if (!r.data.empty()) PutBytes(b, raw0 + at, r.data.data(), r.data.size());
    at += uint32_t(r.data.size());
  }
  // Each directory gets MajorVersion 4 and zero for its other fields, apart from the two entry
  // counts.
  const auto putDirectory = [&](uint32_t off, size_t named, size_t ids) {
    const IMAGE_RESOURCE_DIRECTORY d{0, 0, 4, 0, uint16_t(named), uint16_t(ids)};
    PutBytes(b, raw0 + off, &d, sizeof d);
  };
  const auto putEntry = [&](uint32_t off, const ResourceKey& k, uint32_t target) {
    // A named key's entry holds the string's offset with the name flag set. An id key's entry
    // holds the bare id.
    const uint32_t name = k.name.empty() ? k.id : (IMAGE_RESOURCE_NAME_IS_STRING | stringAt[k.name]);
    const IMAGE_RESOURCE_DIRECTORY_ENTRY e{name, target};
    PutBytes(b, raw0 + off, &e, sizeof e);
  };
  const auto namedCount = [](const auto& m) {
    size_t n = 0;
    for (const auto& [k, v] : m) n += !k.name.empty();
    return n;
  };
  // Named entries precede id entries within each directory because the maps are sorted that way,
  // which matches the counts written here.
  putDirectory(0, namedCount(types), types.size() - namedCount(types));
  uint32_t slot = 16;
  for (auto& [type, names] : types) {
    putEntry(slot, type, IMAGE_RESOURCE_DATA_IS_DIRECTORY | dirAt[&names]);
    slot += 8;
    putDirectory(dirAt[&names], namedCount(names), names.size() - namedCount(names));
    uint32_t nameSlot = dirAt[&names] + 16;
    for (auto& [name, langs] : names) {
      putEntry(nameSlot, name, IMAGE_RESOURCE_DATA_IS_DIRECTORY | dirAt[&langs]);
      nameSlot += 8;
      putDirectory(dirAt[&langs], 0, langs.size());
      uint32_t langSlot = dirAt[&langs] + 16;
      for (const auto& [lang, r] : langs) {
        // Language entries lead to a data entry, so their target lacks the directory flag.
        putEntry(langSlot, ResourceKey{lang, {}}, entryAt[r]);
        langSlot += 8;
      }
    }
  }
  // A directory the spec set by hand survives, so tests can point it somewhere else while the tree
  // is still written.
  if (dir.VirtualAddress == 0 && dir.Size == 0) dir = {rva0, at};
}

void PlaceRelocations(const PeSpec& spec, std::vector<uint8_t>& b, IMAGE_DATA_DIRECTORY& dir) {
  const SectionSpec& s = spec.sections.at(static_cast<size_t>(spec.relocSection));
  // Blocks are written one after another from the section's raw start.
  uint64_t at = s.pointerToRawData;
  for (const RelocBlockSpec& block : spec.relocations) {
    const uint32_t size = uint32_t(8 + 2 * block.entries.size());
    Put32(b, at, block.pageRva);
    // A sizeOfBlock override changes only the stored field. The next block still follows the true
    // size, so tests can declare a size that disagrees with the layout.
    Put32(b, at + 4, block.sizeOfBlock.value_or(size));
    if (!block.entries.empty()) PutBytes(b, at + 8, block.entries.data(), 2 * block.entries.size());
    at += size;
  }
  // The directory's size is the sum of the true block sizes, unless the spec set the directory
  // itself.
  if (dir.VirtualAddress == 0 && dir.Size == 0) dir = {s.virtualAddress, uint32_t(at - s.pointerToRawData)};
}

// The optional header of either form, from the description.
template <class Header>
void PutOptionalHeader(std::vector<uint8_t>& b, uint64_t at, const PeSpec& spec, uint32_t sizeOfImage,
                       const std::array<IMAGE_DATA_DIRECTORY, 16>& dirs) {
  // One template serves both layouts. The PE32-only BaseOfData and the image base's width are
  // chosen at compile time.
  constexpr bool pe64 = std::is_same_v<Header, IMAGE_OPTIONAL_HEADER64>;
  Header oh{};
  // A spec.magic override lets a header claim the other form's magic without changing its layout.
  oh.Magic = spec.magic.value_or(pe64 ? IMAGE_NT_OPTIONAL_HDR64_MAGIC : IMAGE_NT_OPTIONAL_HDR32_MAGIC);
  oh.SizeOfCode = 0x200;
  oh.AddressOfEntryPoint = spec.entryPoint;
  oh.BaseOfCode = 0x1000;
  if constexpr (pe64) {
    // An imageBase of 0 selects the default base of each kind.
    oh.ImageBase = spec.imageBase ? spec.imageBase : 0x140000000ull;
    oh.MajorSubsystemVersion = 6;
  } else {
    oh.BaseOfData = 0x2000;
    oh.ImageBase = static_cast<uint32_t>(spec.imageBase ? spec.imageBase : 0x400000);
    oh.MajorSubsystemVersion = 4;
  }
  oh.SectionAlignment = spec.sectionAlignment;
  oh.FileAlignment = spec.fileAlignment;
  oh.SizeOfImage = sizeOfImage;
  oh.SizeOfHeaders = spec.sizeOfHeaders;
  oh.CheckSum = spec.checkSum;
  oh.Subsystem = 3;
  oh.NumberOfRvaAndSizes = spec.numberOfRvaAndSizes;
  std::copy(dirs.begin(), dirs.end(), oh.DataDirectory);
  PutBytes(b, at, &oh, sizeof oh);
}

}  // namespace

std::vector<uint8_t> BuildPe(const PeSpec& spec) {
  // The buffer starts as sizeOfHeaders zero bytes, so the headers and any unwritten fields are
  // zero.
  std::vector<uint8_t> b(spec.sizeOfHeaders, 0);
  IMAGE_DOS_HEADER dos{};
  dos.e_magic = IMAGE_DOS_SIGNATURE;
  dos.e_cblp = 0x90;
  dos.e_cp = 3;
  dos.e_cparhdr = 4;
  dos.e_maxalloc = 0xFFFF;
  dos.e_ss = spec.e_ss;
  dos.e_sp = spec.e_sp;
  dos.e_ip = spec.e_ip;
  dos.e_cs = spec.e_cs;
  dos.e_lfarlc = 0x40;
  dos.e_lfanew = spec.e_lfanew;
  PutBytes(b, 0, &dos, sizeof dos);

  // A kind other than PE_32 or PE_64 gets only the DOS header.
  if (spec.kind == PE_32 || spec.kind == PE_64) {
    const bool pe64 = spec.kind == PE_64;
    const uint64_t nt = spec.e_lfanew;
    Put32(b, nt, IMAGE_NT_SIGNATURE);
    IMAGE_FILE_HEADER fh{};
    fh.Machine = spec.machine ? spec.machine : (pe64 ? 0x8664 : 0x014C);
    // numberOfSections can claim a count other than the number of table entries actually written.
    fh.NumberOfSections = spec.numberOfSections.value_or(static_cast<uint16_t>(spec.sections.size()));
    fh.TimeDateStamp = spec.timeDateStamp;
    fh.PointerToSymbolTable = spec.pointerToSymbolTable;
    fh.NumberOfSymbols = spec.numberOfSymbols;
    // The defaults are the usual optional header sizes: 224 for PE32 and 240 for PE32+.
    fh.SizeOfOptionalHeader = spec.sizeOfOptionalHeader.value_or(pe64 ? 240 : 224);
    fh.Characteristics = spec.characteristics;
    PutBytes(b, nt + 4, &fh, sizeof fh);

    uint32_t sizeOfImage = spec.sizeOfImage;
    // A SizeOfImage of 0 is derived from the sections. For example, with sectionAlignment 0x1000,
    // a section at 0x3000 with virtual size 0x80 ends at 0x4000. A section of size 0 still counts
    // as one aligned page.
    if (sizeOfImage == 0) {
      sizeOfImage = Align(spec.sizeOfHeaders, spec.sectionAlignment);
      for (const auto& s : spec.sections)
        sizeOfImage = std::max(sizeOfImage, s.virtualAddress + Align(std::max(s.virtualSize, 1u), spec.sectionAlignment));
    }

    // The spec's directories are copied first, so each Place* call replaces only its own entry,
    // and only when that table is placed.
    std::array<IMAGE_DATA_DIRECTORY, 16> dirs = spec.directories;
    // The tables are placed before the optional header is written because the header copies the
    // directories they produce.
    if (spec.importSection >= 0) PlaceImports(spec, b, dirs[1]);
    if (spec.exports && spec.exportSection >= 0) PlaceExports(spec, b, dirs[0]);
    if (spec.resourceSection >= 0) PlaceResources(spec, b, dirs[2]);
    if (spec.relocSection >= 0) PlaceRelocations(spec, b, dirs[5]);

    if (pe64)
      PutOptionalHeader<IMAGE_OPTIONAL_HEADER64>(b, nt + 24, spec, sizeOfImage, dirs);
    else
      PutOptionalHeader<IMAGE_OPTIONAL_HEADER32>(b, nt + 24, spec, sizeOfImage, dirs);

    // The section table follows the optional header as SizeOfOptionalHeader
    // gives it, over the fixed header's tail when that is shorter.
    const uint64_t table = nt + 24 + fh.SizeOfOptionalHeader;
    // Section data is copied after the tables are placed, so a section's own data overwrites any
    // table laid out in the same bytes.
    for (size_t i = 0; i < spec.sections.size(); ++i) {
      const SectionSpec& s = spec.sections[i];
      IMAGE_SECTION_HEADER h{};
      std::memcpy(h.Name, s.name.data(), std::min<size_t>(s.name.size(), 8));
      h.VirtualSize = s.virtualSize;
      h.VirtualAddress = s.virtualAddress;
      h.SizeOfRawData = s.sizeOfRawData;
      h.PointerToRawData = s.pointerToRawData;
      h.Characteristics = s.characteristics;
      PutBytes(b, table + i * sizeof h, &h, sizeof h);
      // Data is cut to sizeOfRawData, so a spec cannot write past its section through `data`.
      if (!s.data.empty()) PutBytes(b, s.pointerToRawData, s.data.data(), std::min<size_t>(s.data.size(), s.sizeOfRawData));
    }
  }

  // A fileSize of 0 grows the file to the end of every section's raw data (sections with a zero
  // PointerToRawData are skipped). A nonzero fileSize can also cut the file short, as WriteBig
  // does at 0x600.
  uint64_t fileSize = spec.fileSize;
  if (fileSize == 0) {
    fileSize = std::max<uint64_t>(b.size(), spec.sizeOfHeaders);
    for (const auto& s : spec.sections)
      if (s.pointerToRawData != 0) fileSize = std::max<uint64_t>(fileSize, uint64_t(s.pointerToRawData) + s.sizeOfRawData);
  }
  b.resize(fileSize);
  // The patch runs on the finished, sized file, so it can overwrite anything above. PutBytes
  // inside it can also grow the file.
  if (spec.patch) spec.patch(b);
  return b;
}

// The sections sit at RVAs 0x1000, 0x2000 and 0x3000, with raw data at 0x400, 0x600 and 0x800
// (0x200 bytes each). .text's virtual size reaches past its raw size.
PeSpec ThreeSectionSpec(int kind) {
  PeSpec spec;
  spec.kind = kind;
  spec.sizeOfImage = 0x4000;
  spec.sections = {
      {".text", 0x1000, 0x0E00, 0x400, 0x200, 0x60000020, {}},
      {".rdata", 0x2000, 0x0100, 0x600, 0x200, 0x40000040, {}},
      {".data", 0x3000, 0x0080, 0x800, 0x200, 0xC0000040, {}},
  };
  return spec;
}

PeSpec ResourceRelocSpec(int kind, uint32_t resourceSize) {
  PeSpec spec = ThreeSectionSpec(kind);
  // .reloc follows .rsrc at the next 0x1000 boundary, and its raw data follows directly after. For
  // example, a resourceSize of 0x1800 puts .reloc at 0x6000 and SizeOfImage at 0x7000.
  const uint32_t reloc = 0x4000 + Align(resourceSize, 0x1000);
  spec.sizeOfImage = reloc + 0x1000;
  spec.sections.push_back({".rsrc", 0x4000, resourceSize, 0xA00, resourceSize, 0x40000040, {}});
  spec.sections.push_back({".reloc", reloc, 0x400, 0xA00 + resourceSize, 0x400, 0x42000040, {}});
  spec.resourceSection = 3;
  spec.relocSection = 4;
  return spec;
}

PeSpec ManyRelocationsSpec(uint32_t entries) {
  PeSpec spec;
  spec.kind = PE_32;
  // Each 4 KB page takes 1,024 entries, one per 32-bit word. For 1,000,000 entries that gives 977
  // pages, a .text of 0x3D1000 bytes and 2,007,816 bytes of blocks.
  const uint32_t pages = (entries + 1023) / 1024;
  const uint32_t textSize = pages * 0x1000;
  const uint32_t relocSize = pages * 8 + entries * 2;
  spec.sections = {{".text", 0x1000, textSize, 0x400, textSize, 0x60000020, {}},
                   {".reloc", 0x1000 + textSize, relocSize, 0x400 + textSize, Align(relocSize, 0x200), 0x42000040, {}}};
  spec.relocSection = 1;
  for (uint32_t page = 0, left = entries; left > 0; ++page) {
    RelocBlockSpec block{0x1000 + page * 0x1000, {}, {}};
    // The high nibble 3 marks a HIGHLOW entry and the low 12 bits hold the word's offset in the
    // page. The last page gets only the entries that are left.
    for (uint32_t k = 0; k < 1024 && left > 0; ++k, --left) block.entries.push_back(uint16_t(0x3000 | (k * 4)));
    spec.relocations.push_back(std::move(block));
  }
  // Each word of .text holds 0x401000 + its offset: its own VA under the PE32 default base.
  // Applying the relocations therefore moves every word by the same delta.
  spec.patch = [textSize](std::vector<uint8_t>& b) {
    for (uint32_t off = 0; off < textSize; off += 4) Put32(b, 0x400 + off, 0x00401000 + off);
  };
  return spec;
}

PeSpec ManyResourcesSpec() {
  PeSpec spec;
  spec.kind = PE_64;
  spec.sections = {{".rsrc", 0x1000, 0x200000, 0x400, 0x200000, 0x40000040, {}}};
  spec.resourceSection = 0;
  // 10,000 names spread over 20 type ids (100 to 119), each in two languages, give 20,000 data
  // entries. Each entry holds 16 copies of the low byte of i. A version resource is added at the
  // end.
  for (uint32_t i = 0; i < 10000; ++i)
    for (uint32_t lang : {1033u, 2052u})
      spec.resources.push_back({{100 + i % 20, {}}, {i, {}}, lang, std::vector<uint8_t>(16, uint8_t(i)), 0});
  VersionSpec v;
  v.tables = {{u"040904B0", {{u"CompanyName", u"Quillet"}, {u"FileVersion", u"1.2.3.4"}}}};
  v.translations = {0x04B00409};
  spec.resources.push_back({{RT_VERSION, {}}, {1, {}}, 1033, BuildVersionInfo(v), 0});
  return spec;
}

std::vector<uint8_t> IconDib(int32_t width, uint16_t bits, size_t payload, uint8_t fill) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  // The height is twice the width, as an icon's DIB stores the colour and mask bitmaps together.
  h.biHeight = 2 * width;
  h.biPlanes = 1;
  h.biBitCount = bits;
  std::vector<uint8_t> b;
  PutBytes(b, 0, &h, sizeof h);
  b.resize(sizeof h + payload, fill);
  return b;
}

PeSpec EveryExportSpec(int kind) {
  PeSpec spec = ThreeSectionSpec(kind);
  ExportSpec e;
  e.base = 5;
  e.numberOfFunctions = 6;
  e.names = {{"Alpha", 0}, {"Beta", 3}, {"Fwd", 5}};
  // Slot 1 gets RVA 0, an empty slot. Slots 4 and 5 become forwarders, and the name "Fwd" refers
  // to slot 5.
  e.slotRvas = {{1, 0}};
  e.forwarders = {{4, "shcore.CommandLineToArgvW"}, {5, "NTDLL.RtlAllocateHeap"}};
  spec.exports = e;
  spec.exportSection = 2;
  return spec;
}

// Both tables are written by hand through the patch, not by PlaceImports or PlaceExports, so their
// exact offsets are fixed. The directories point at them directly.
PeSpec ImportExportSpec(int kind) {
  PeSpec spec = ThreeSectionSpec(kind);
  spec.directories[0] = {0x3000, 0x60};
  spec.directories[1] = {0x2000, 0x28};
  spec.patch = [kind](std::vector<uint8_t>& b) {
    // Converts an RVA in .rdata (RVA 0x2000, raw 0x600) to a file offset.
    const auto rdata = [](uint32_t rva) { return rva - 0x2000 + 0x600; };
    // The directory's size 0x28 covers this descriptor and the zero descriptor after it. The
    // lookup table is at 0x2050, the name at 0x20A0 and FirstThunk at 0x2010.
    const IMAGE_IMPORT_DESCRIPTOR d{0x2050, 0, 0, 0x20A0, 0x2010};
    PutBytes(b, rdata(0x2000), &d, sizeof d);
    // The lookup table holds one by-name entry (the hint and name at 0x20B0) and one import of
    // ordinal 0x10, followed by a zero terminator.
    if (kind == PE_64) {
      Put64(b, rdata(0x2050), 0x20B0);
      Put64(b, rdata(0x2058), 0x8000000000000010ull);
    } else {
      Put32(b, rdata(0x2050), 0x20B0);
      Put32(b, rdata(0x2054), 0x80000010u);
    }
    PutString(b, rdata(0x20A0), "KERNEL32.dll");
    Put16(b, rdata(0x20B0), 0x0126);
    PutString(b, rdata(0x20B2), "ExitProcess");

    const auto data = [](uint32_t rva) { return rva - 0x3000 + 0x800; };
    IMAGE_EXPORT_DIRECTORY ed{};
    // The strings are packed one after another: "Alpha" plus its NUL ends at 0x3056, "Beta" ends
    // at 0x305B, and then the DLL name follows.
    ed.Name = 0x305B;
    ed.Base = 1;
    ed.NumberOfFunctions = 3;
    ed.NumberOfNames = 2;
    ed.AddressOfFunctions = 0x3028;
    ed.AddressOfNames = 0x3040;
    ed.AddressOfNameOrdinals = 0x3048;
    PutBytes(b, data(0x3000), &ed, sizeof ed);
    // Three function slots, but only two names: Alpha maps to slot 2 and Beta to slot 0, so slot 1
    // is exported by ordinal only.
    for (uint32_t i = 0; i < 3; ++i) Put32(b, data(0x3028 + 4 * i), 0x1000 + 0x10 * i);
    Put32(b, data(0x3040), 0x3050);
    Put32(b, data(0x3044), 0x3056);
    Put16(b, data(0x3048), 2);
    Put16(b, data(0x304A), 0);
    PutString(b, data(0x3050), "Alpha");
    PutString(b, data(0x3056), "Beta");
    PutString(b, data(0x305B), "ex.dll");
  };
  return spec;
}

namespace {

// One block of a version record: length, value length, type, key, value on a
// 32-bit boundary, then the children, each on a 32-bit boundary.
std::vector<uint8_t> VersionBlock(const std::u16string& key, uint16_t type, const std::vector<uint8_t>& value,
                                  uint16_t valueLength, const std::vector<std::vector<uint8_t>>& children) {
  // The 6 header bytes are filled last, once the block's full length is known.
  std::vector<uint8_t> b(6, 0);
  PutBytes(b, 6, key.c_str(), 2 * (key.size() + 1));
  b.resize(Align(uint32_t(b.size()), 4));
  b.insert(b.end(), value.begin(), value.end());
  for (const auto& c : children) {
    b.resize(Align(uint32_t(b.size()), 4));
    b.insert(b.end(), c.begin(), c.end());
  }
  // wLength counts the header, the key, the value and all children, but not any padding after the
  // last child. Example: a "Translation" block is 6 + 24 bytes, padded to 32, plus a 4-byte value,
  // giving 36.
  Put16(b, 0, uint16_t(b.size()));
  Put16(b, 2, valueLength);
  Put16(b, 4, type);
  return b;
}

}  // namespace

std::vector<uint8_t> BuildVersionInfo(const VersionSpec& spec) {
  std::vector<std::vector<uint8_t>> tables;
  for (const auto& t : spec.tables) {
    std::vector<std::vector<uint8_t>> strings;
    for (const auto& [key, value] : t.strings) {
      std::vector<uint8_t> v;
      PutBytes(v, 0, value.c_str(), 2 * (value.size() + 1));
      // A string's value length counts UTF-16 units including the NUL, and type 1 marks it as
      // text.
      strings.push_back(VersionBlock(key, 1, v, uint16_t(value.size() + 1), {}));
    }
    tables.push_back(VersionBlock(t.key, 1, {}, 0, strings));
  }
  std::vector<std::vector<uint8_t>> children;
  if (!tables.empty()) children.push_back(VersionBlock(u"StringFileInfo", 1, {}, 0, tables));
  if (!spec.translations.empty()) {
    std::vector<uint8_t> v;
    for (size_t i = 0; i < spec.translations.size(); ++i) Put32(v, 4 * i, spec.translations[i]);
    // Translation is binary (type 0), and its value length is in bytes: 4 per entry.
    children.push_back(VersionBlock(u"VarFileInfo", 1, {}, 0, {VersionBlock(u"Translation", 0, v, uint16_t(v.size()), {})}));
  }
  std::vector<uint8_t> fixed;
  // Without withFixedInfo, the root block has an empty value and a value length of 0.
  if (spec.withFixedInfo) {
    const VS_FIXEDFILEINFO f{VS_FFI_SIGNATURE,     0x00010000,         spec.fileVersionMS, spec.fileVersionLS,
                             spec.productVersionMS, spec.productVersionLS, spec.fileFlagsMask, spec.fileFlags,
                             spec.fileOS,          spec.fileType,      spec.fileSubtype,   0,
                             0};
    PutBytes(fixed, 0, &f, sizeof f);
  }
  return VersionBlock(u"VS_VERSION_INFO", 0, fixed, uint16_t(fixed.size()), children);
}

// Reads the whole file as bytes.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void PutRichHeader(std::vector<uint8_t>& b, uint64_t at, const std::vector<RichSpecEntry>& entries,
                   std::optional<uint32_t> key) {
  // The header goes at `at`. Any gap before it is padded with zeros first, because the checksum
  // reads every byte below `at`.
  if (b.size() < at) b.resize(at);
  // The linker's checksum: the offset, the bytes before it each rotated left
  // by their offset (e_lfanew left out), each entry's id rotated by its count.
  auto rol = [](uint32_t v, uint32_t n) { return n % 32 == 0 ? v : (v << n % 32) | (v >> (32 - n % 32)); };
  // Worked example of the checksum: for at = 0x80, the sum starts at 0x80. It then adds each
  // header byte b[i] rotated left by i (bytes 0x3C to 0x3F are skipped), and then each entry's id
  // rotated left by its count.
  uint32_t sum = static_cast<uint32_t>(at);
  for (uint32_t i = 0; i < at; ++i)
    if (i < 0x3C || i >= 0x40) sum += rol(b[i], i);
  for (const RichSpecEntry& e : entries) sum += rol(uint32_t{e.productId} << 16 | e.build, e.count);
  // Without a given key, the checksum becomes the key, so a reader can check it. A given key lets
  // tests plant a key that does not match.
  const uint32_t k = key.value_or(sum);
  uint64_t off = at;
  // The start marker and three padding words are XORed with the key, so the padding words are
  // stored as the key itself and decode to zero.
  Put32(b, off, 0x536E6144 ^ k);
  for (int i = 0; i < 3; ++i) Put32(b, off += 4, k);
  for (const RichSpecEntry& e : entries) {
    Put32(b, off += 4, (uint32_t{e.productId} << 16 | e.build) ^ k);
    Put32(b, off += 4, e.count ^ k);
  }
  // The end marker is stored in the clear and followed by the key, which lets a reader decode the
  // entries before it.
  Put32(b, off += 4, 0x68636952);
  Put32(b, off += 4, k);
}


// ---- signing ----------------------------------------------------------------

namespace {

// Builds one DER element. Lengths below 0x80 take one byte; 0x80 to 0xFF take 0x81 and one byte;
// 0x100 and above take 0x82 and two bytes.
std::vector<uint8_t> Der(uint8_t tag, const std::vector<uint8_t>& content) {
  const size_t n = content.size();
  // The tag and the length, short or long form, then the content.
  uint8_t head[4] = {tag, static_cast<uint8_t>(n), 0, 0};
  size_t headLength = 2;
  if (n >= 0x100) {
    head[1] = 0x82;
    head[2] = static_cast<uint8_t>(n >> 8);
    head[3] = static_cast<uint8_t>(n);
    headLength = 4;
  } else if (n >= 0x80) {
    head[1] = 0x81;
    head[2] = static_cast<uint8_t>(n);
    headLength = 3;
  }
  std::vector<uint8_t> out;
  out.reserve(headLength + n);
  out.insert(out.end(), head, head + headLength);
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

// Concatenates the parts in order.
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The optional header follows the 4-byte signature and the 20-byte file header at e_lfanew, which
// is read from offset 0x3C.
uint64_t OptionalHeaderAt(const std::vector<uint8_t>& b) {
  uint32_t lfanew = 0;
  std::memcpy(&lfanew, b.data() + 0x3C, 4);
  return lfanew + 24;
}

// A self-signed certificate of an EC P-256 key.
X509* SelfSigned(EVP_PKEY* key, const std::string& commonName, long serial) {
  X509* cert = X509_new();
  // Version value 2 means an X.509 v3 certificate.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  ASN1_TIME_set(X509_getm_notBefore(cert), 1672531200);  // 2023-01-01
  ASN1_TIME_set(X509_getm_notAfter(cert), 1988150400);   // 2033-01-01
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                             -1, -1, 0);
  // The issuer is set to the subject, and the certificate is signed with its own key, which makes
  // it self-signed.
  X509_set_issuer_name(cert, name);
  X509_set_pubkey(cert, key);
  X509_sign(cert, key, EVP_sha256());
  return cert;
}

// A PKCS#9 counter-signature of si: a SignerInfo of its own certificate
// (added to p7) whose messageDigest is the digest of si's signature value,
// added to si's unsigned attributes.
void CounterSign(PKCS7* p7, PKCS7_SIGNER_INFO* si) {
  // Each counter-signature gets a fresh key and certificate, independent of the signer's.
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = SelfSigned(key, "Quillet Test Countersigner", 0x5678);
  PKCS7_add_certificate(p7, cert);
  PKCS7_SIGNER_INFO* cs = PKCS7_SIGNER_INFO_new();
  PKCS7_SIGNER_INFO_set(cs, cert, key, EVP_sha256());
  PKCS7_add_signed_attribute(cs, NID_pkcs9_contentType, V_ASN1_OBJECT, OBJ_nid2obj(NID_pkcs7_data));
  PKCS7_add0_attrib_signing_time(cs, ASN1_TIME_set(nullptr, 1700000100));  // 2023-11-14T22:15:00Z
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // The messageDigest is taken over si's signature value as it stands. With breakSignature set,
  // that is the altered value.
  EVP_Digest(si->enc_digest->data, static_cast<size_t>(si->enc_digest->length), d, &n, EVP_sha256(), nullptr);
  PKCS7_add1_attrib_digest(cs, d, static_cast<int>(n));
  PKCS7_SIGNER_INFO_sign(cs);
  unsigned char* der = nullptr;
  // The signed counter-signer is encoded to DER and stored as a SEQUENCE value of si's unsigned
  // attributes. The OpenSSL objects used to build it are then freed.
  const int len = i2d_PKCS7_SIGNER_INFO(cs, &der);
  ASN1_STRING* seq = ASN1_STRING_new();
  ASN1_STRING_set(seq, der, len);
  OPENSSL_free(der);
  PKCS7_add_attribute(si, NID_pkcs9_countersignature, V_ASN1_SEQUENCE, seq);  // takes seq
  PKCS7_SIGNER_INFO_free(cs);
  X509_free(cert);
  EVP_PKEY_free(key);
}

// DER of a PKCS#7 SignedData over an SpcIndirectDataContent holding `digest`.
std::vector<uint8_t> SignedData(const std::vector<uint8_t>& digest, bool sha1, const SignSpec& spec,
                                const std::vector<std::vector<uint8_t>>& nestedDers) {
  const std::vector<uint8_t> sha256Oid = {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01};
  const std::vector<uint8_t> sha1Oid = {0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A};
  const std::vector<uint8_t> peImageDataOid = {0x06, 0x0A, 0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x02, 0x01, 0x0F};
  // Builds the content by hand: a SEQUENCE of the image-data attribute and the digest info (the
  // algorithm with NULL parameters, then the digest as an OCTET STRING).
  const std::vector<uint8_t> indirect = Der(
      0x30, Cat({Der(0x30, Cat({peImageDataOid, Der(0x30, {0x03, 0x01, 0x00})})),
                 Der(0x30, Cat({Der(0x30, Cat({sha1 ? sha1Oid : sha256Oid, {0x05, 0x00}})), Der(0x04, digest)}))}));

  // Every call makes a new key and certificate, so two signatures never share a signer.
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = SelfSigned(key, spec.commonName, 0x1234);

  const EVP_MD* md = sha1 ? EVP_sha1() : EVP_sha256();
  PKCS7* p7 = PKCS7_new();
  PKCS7_set_type(p7, NID_pkcs7_signed);
  // The signer uses the same digest as the content: SHA-1 for nested signatures, SHA-256 for the
  // outer one.
  PKCS7_SIGNER_INFO* si = PKCS7_add_signature(p7, cert, key, md);
  PKCS7_add_certificate(p7, cert);
  // The content is given a non-PKCS#7 type, so it is carried as an opaque SEQUENCE holding the
  // hand-built DER.
  PKCS7* inner = PKCS7_new();
  inner->type = OBJ_txt2obj("1.3.6.1.4.1.311.2.1.4", 1);
  ASN1_STRING* seq = ASN1_STRING_new();
  ASN1_STRING_set(seq, indirect.data(), static_cast<int>(indirect.size()));
  inner->d.other = ASN1_TYPE_new();
  ASN1_TYPE_set(inner->d.other, V_ASN1_SEQUENCE, seq);
  PKCS7_set_content(p7, inner);

  PKCS7_add_signed_attribute(si, NID_pkcs9_contentType, V_ASN1_OBJECT, OBJ_txt2obj("1.3.6.1.4.1.311.2.1.4", 1));
  PKCS7_add0_attrib_signing_time(si, ASN1_TIME_set(nullptr, 1700000000));  // 2023-11-14T22:13:20Z
  // messageDigest: the content's octets, without the SEQUENCE's tag and length.
  const size_t header = indirect[1] < 0x80 ? 2 : 2 + (indirect[1] & 0x7F);
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // For example, a length byte of 0x81 makes the header 3 bytes, so hashing starts at indirect[3].
  EVP_Digest(indirect.data() + header, indirect.size() - header, d, &n, md, nullptr);
  PKCS7_add1_attrib_digest(si, d, static_cast<int>(n));
  PKCS7_SIGNER_INFO_sign(si);
  // One bit in the middle of the signature value is flipped after signing. The structure still
  // parses, but the signature no longer verifies.
  if (spec.breakSignature) si->enc_digest->data[si->enc_digest->length / 2] ^= 1;
  // The counter-signature is added after the break, so it signs the altered value.
  if (spec.counterSign) CounterSign(p7, si);
  if (!nestedDers.empty()) {
    // One attribute, a value for each nested signature; the attribute takes
    // a copy of the object.
    ASN1_OBJECT* nested = OBJ_txt2obj("1.3.6.1.4.1.311.2.4.1", 1);
    // The first nested DER creates the attribute, and each later one becomes a further value of
    // the same attribute, not a new attribute.
    X509_ATTRIBUTE* attr = X509_ATTRIBUTE_create_by_OBJ(nullptr, nested, V_ASN1_SEQUENCE, nestedDers[0].data(),
                                                        static_cast<int>(nestedDers[0].size()));
    for (size_t i = 1; i < nestedDers.size(); ++i)
      X509_ATTRIBUTE_set1_data(attr, V_ASN1_SEQUENCE, nestedDers[i].data(), static_cast<int>(nestedDers[i].size()));
    X509at_add1_attr(&si->unauth_attr, attr);
    X509_ATTRIBUTE_free(attr);
    ASN1_OBJECT_free(nested);
  }
  unsigned char* out = nullptr;
  const int len = i2d_PKCS7(p7, &out);
  // A failed encoding gives an empty vector.
  std::vector<uint8_t> der(out, out + (len > 0 ? len : 0));
  OPENSSL_free(out);
  PKCS7_free(p7);
  X509_free(cert);
  EVP_PKEY_free(key);
  return der;
}

}  // namespace

// Hashes the file in one pass from start to end. The checksum field and the security directory
// entry are left out, and hashing stops at the certificate table, or at the file's end when there
// is none.
std::vector<uint8_t> PlainAuthenticodeDigest(const std::vector<uint8_t>& b, bool sha1) {
  const uint64_t opt = OptionalHeaderAt(b);
  uint16_t magic = 0;
  std::memcpy(&magic, b.data() + opt, 2);
  // The checksum is 64 bytes into the optional header in both forms.
  const uint64_t checksum = opt + 64;
  // The data directories start at 96 bytes for PE32 and at 112 for PE32+. Entry 4 (8 bytes each)
  // is the security directory. Example: with e_lfanew 0x80, the checksum is at 0xD8 and the entry
  // at 0x118.
  const uint64_t entry = opt + (magic == 0x20B ? 112 : 96) + 4 * 8;
  uint32_t certAt = 0;
  std::memcpy(&certAt, b.data() + entry, 4);
  // The security directory holds a file offset, not an RVA, so it marks where hashing stops.
  const uint64_t end = certAt != 0 ? certAt : b.size();
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, sha1 ? EVP_sha1() : EVP_sha256(), nullptr);
  EVP_DigestUpdate(ctx, b.data(), checksum);
  EVP_DigestUpdate(ctx, b.data() + checksum + 4, entry - checksum - 4);
  EVP_DigestUpdate(ctx, b.data() + entry + 8, end - entry - 8);
  std::vector<uint8_t> digest(EVP_MAX_MD_SIZE);
  unsigned int n = 0;
  EVP_DigestFinal_ex(ctx, digest.data(), &n);
  EVP_MD_CTX_free(ctx);
  digest.resize(n);
  return digest;
}

void SignPe(std::vector<uint8_t>& b, const SignSpec& spec) {
  // The file is padded to 8 bytes before any digest is taken, so the digests cover the padding and
  // the table starts aligned.
  b.resize((b.size() + 7) & ~size_t{7});
  // The nested signatures from the deepest level up: each holds the one below.
  const int levels = std::max(spec.nestedLevels, spec.nested ? 1 : 0);
  std::vector<std::vector<uint8_t>> below;
  // Example: nestedLevels 2 builds level 2 first, holding no nested signatures. Level 1 then holds
  // level 2, and the outer signature holds level 1 repeated nestedSiblings times.
  for (int level = levels; level >= 1; --level) {
    const std::vector<uint8_t> der = SignedData(PlainAuthenticodeDigest(b, true), true, spec, below);
    // Only the level just below the outer signature is repeated as siblings. Deeper levels each
    // hold one copy.
    below.assign(level == 1 ? size_t(std::max(spec.nestedSiblings, 1)) : 1, der);
  }
  const std::vector<uint8_t> der =
      SignedData(spec.signedDigest.value_or(PlainAuthenticodeDigest(b)), false, spec, below);
  // Every digest above was taken before the table is appended here, and the hash stops where the
  // table begins, so the table does not affect any of them.
  const uint64_t at = b.size();
  const uint32_t length = static_cast<uint32_t>(8 + der.size());
  const uint32_t tableSize = (length + 7) & ~uint32_t{7};
  // dwLength counts the 8-byte header and the DER, but not the padding to 8 bytes that follows.
  Put32(b, at, length);
  // Revision 0x0200 with certificate type 2 marks a PKCS#7 SignedData entry.
  Put16(b, at + 4, 0x0200);
  Put16(b, at + 6, 2);
  PutBytes(b, at + 8, der.data(), der.size());
  b.resize(at + tableSize);
  const uint64_t opt = OptionalHeaderAt(b);
  uint16_t magic = 0;
  std::memcpy(&magic, b.data() + opt, 2);
  // This points the same security directory entry that PlainAuthenticodeDigest skips at the new
  // table: its file offset and its padded size.
  const uint64_t entry = opt + (magic == 0x20B ? 112 : 96) + 4 * 8;
  Put32(b, entry, static_cast<uint32_t>(at));
  Put32(b, entry + 4, tableSize);
}
