/*
 * Builds the named hostile images on demand: Table maps each name to a builder, HostileImage runs
 * the matching builder on every call, and HostileImageNames lists the names in table order. Most
 * builders go through OneSection, a one-section PE32 whose fill callback writes the section's
 * bytes at offsets from its start. These shapes point many entries at one shared long string or
 * directory, so a walker meets the same bytes again and again. The remaining builders use
 * ThreeSectionSpec, ManyRelocationsSpec or a spec of their own.
 */
#include "HostileImages.h"

#include <algorithm>
#include <functional>
#include <string>

#include "PeBuilder.h"
#include "format/DirectoryStructs.h"

namespace {

// A PE32 file of one section at RVA 0x1000, raw data at 0x400, holding what
// `fill` puts in it (offsets from the start of the section); `directory`
// points at the start of the section.
std::vector<uint8_t> OneSection(uint32_t size, int directory, uint32_t directorySize,
                                const std::function<void(std::vector<uint8_t>&)>& fill,
                                const std::string& sectionName = ".data") {
  // The PE32 default image base (0x400000) applies here because imageBase is left unset;
  // TlsCallbacksImage relies on this.
  PeSpec spec;
  spec.kind = PE_32;
  // Virtual and raw sizes are the same, so every byte the fill writes is backed by the file, and
  // BuildPe's default file size ends at 0x400 + size.
  spec.sections = {{sectionName, 0x1000, size, 0x400, size, 0xC0000040, {}}};
  // The directory index picks the table the fill lays out: 0 exports, 1 imports, 2 resources, 9
  // TLS, 13 delay imports.
  spec.directories[static_cast<size_t>(directory)] = {0x1000, directorySize};
  // The section's bytes are copied out of the built file and back again, so fill can use offsets
  // from 0 instead of adding 0x400 to each one.
  spec.patch = [fill](std::vector<uint8_t>& b) {
    std::vector<uint8_t> section(b.begin() + 0x400, b.end());
    fill(section);
    std::copy(section.begin(), section.end(), b.begin() + 0x400);
  };
  return BuildPe(spec);
}

// A size rounded up to the file alignment.
uint32_t Aligned(uint64_t size) { return static_cast<uint32_t>((size + 0x1FF) & ~uint64_t{0x1FF}); }

// `n` control characters (0x01 to 0x1F over and over), the bytes that cost a
// dump the most to spell out.
std::string ControlRun(size_t n) {
  // For example, i = 30 gives 31 and i = 31 wraps to 1. A NUL never occurs, so a reader of the
  // string always goes through all n bytes.
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(1 + i % 31);
  return s;
}

// The import descriptor (or the delay-load descriptor) at 0, "KERNEL32.dll"
// at 0x40, one hint and name at 0x60 that every entry of the array at 0x400
// points at.
constexpr uint32_t kDll = 0x40, kByName = 0x60, kArray = 0x400;

// Both the import and delay-import images use this layout. The 2-byte hint before the name is left
// zero.
void PutSharedName(std::vector<uint8_t>& s) {
  PutString(s, kDll, "KERNEL32.dll");
  PutString(s, kByName + 2, ControlRun(200));
}

}  // namespace

std::vector<uint8_t> ImportThunksImage(uint32_t thunks) {
  // The size covers the array plus one zero thunk that ends it. Directory size 40 is the
  // descriptor plus the zero descriptor after it.
  return OneSection(Aligned(kArray + 4 * (thunks + 1)), 1, 40, [&](std::vector<uint8_t>& s) {
    // OriginalFirstThunk and FirstThunk both name the same array, so both walks cover every thunk.
    const IMAGE_IMPORT_DESCRIPTOR d{0x1000 + kArray, 0, 0, 0x1000 + kDll, 0x1000 + kArray};
    PutBytes(s, 0, &d, sizeof d);
    PutSharedName(s);
    // Every thunk is the same by-name RVA, so the 200-byte name is read once per thunk.
    for (uint32_t k = 0; k < thunks; ++k) Put32(s, kArray + 4 * k, 0x1000 + kByName);
  });
}

std::vector<uint8_t> DelayImportsImage(uint32_t entries) {
  // Directory size 64 is two 32-byte descriptors: the real one and the zero one after it.
  return OneSection(Aligned(kArray + 4 * (entries + 1)), 13, 64, [&](std::vector<uint8_t>& s) {
    // The name table and the address table both point at the shared array. The module handle RVA
    // 0x1050 lies in the zeroed gap between the DLL name and the hint and name.
    const IMAGE_DELAYLOAD_DESCRIPTOR d{DELAYLOAD_RVA_BASED, 0x1000 + kDll, 0x1000 + 0x50, 0x1000 + kArray,
                                       0x1000 + kArray, 0, 0, 0};
    PutBytes(s, 0, &d, sizeof d);
    PutSharedName(s);
    for (uint32_t k = 0; k < entries; ++k) Put32(s, kArray + 4 * k, 0x1000 + kByName);
  });
}

// The TLS directory at 0, its callbacks at 0x40, each a VA in the section,
// whose name is eight control characters.
std::vector<uint8_t> TlsCallbacksImage(uint32_t callbacks) {
  // base is the PE32 default image base that OneSection leaves in place, so every VA here falls
  // inside the one section.
  constexpr uint32_t base = 0x400000, array = 0x40;
  // Directory size 24 is sizeof(IMAGE_TLS_DIRECTORY32). The zero entry after the last callback
  // ends the array.
  return OneSection(Aligned(array + 4 * (callbacks + 1)), 9, 24, [&](std::vector<uint8_t>& s) {
    // The raw data runs from VA base + 0x1000 to base + 0x1010, the index lies at base + 0x1020,
    // and the callbacks start at base + 0x1040.
    const IMAGE_TLS_DIRECTORY32 d{base + 0x1000, base + 0x1010, base + 0x1020, base + 0x1000 + array, 0, 0};
    PutBytes(s, 0, &d, sizeof d);
    // Callback k points at VA base + 0x1000 + 4k, an address in the section itself.
    for (uint32_t k = 0; k < callbacks; ++k) Put32(s, array + 4 * k, base + 0x1000 + 4 * k);
  }, ControlRun(8));
}

// Root -> one type named N -> `entries` names, all N, each leading to one
// language directory (walked once, then a repeated directory) -> one data
// entry. N is 1,000 UTF-16 units of control characters.
std::vector<uint8_t> ResourceNamesImage(uint32_t entries) {
  // Worked sizes for 6,000 entries: langDir = 0x20 + 16 + 48,000 = 48,048, and end = 48,048 + 24 +
  // 16 + 16 + 2 + 2,000 = 50,106 bytes.
  constexpr uint32_t kUnits = 1000, kTypeDir = 0x20;
  const uint32_t langDir = kTypeDir + 16 + 8 * entries, dataEntry = langDir + 24, data = dataEntry + 16,
                 name = data + 16, end = name + 2 + 2 * kUnits;
  return OneSection(Aligned(end), 2, end, [&](std::vector<uint8_t>& s) {
    Put16(s, 12, 1);  // the root: one named entry
    // The root's only entry and each of the type directory's entries use the same name offset.
    Put32(s, 16, IMAGE_RESOURCE_NAME_IS_STRING | name);
    Put32(s, 20, IMAGE_RESOURCE_DATA_IS_DIRECTORY | kTypeDir);
    // These are counted as id entries, although every entry carries a string name.
    Put16(s, kTypeDir + 12, static_cast<uint16_t>(entries));
    for (uint32_t k = 0; k < entries; ++k) {
      Put32(s, kTypeDir + 16 + 8 * k, IMAGE_RESOURCE_NAME_IS_STRING | name);
      // Every name entry leads to the same language directory, so a walk that does not track
      // visited directories enters it `entries` times.
      Put32(s, kTypeDir + 20 + 8 * k, IMAGE_RESOURCE_DATA_IS_DIRECTORY | langDir);
    }
    // The language directory holds one id entry: language 1033, which leads to the data entry.
    Put16(s, langDir + 14, 1);
    Put32(s, langDir + 16, 1033);
    Put32(s, langDir + 20, dataEntry);
    // OffsetToData is an RVA (section RVA 0x1000 plus the offset), and it points at 16 zero bytes.
    Put32(s, dataEntry, 0x1000 + data);
    Put32(s, dataEntry + 4, 16);
    // The name is stored as a length in UTF-16 units followed by the units, with no terminator.
    // Its units cycle through 1 to 31, as in ControlRun.
    Put16(s, name, static_cast<uint16_t>(kUnits));
    for (uint32_t u = 0; u < kUnits; ++u) Put16(s, name + 2 + 2 * u, static_cast<uint16_t>(1 + u % 31));
  });
}

// One small section, then the symbol table: every symbol's name is the one
// 200-byte text of the string table.
std::vector<uint8_t> CoffSymbolsImage(uint32_t symbols) {
  // This builds its own spec because the symbol table must come after the section's raw data,
  // which OneSection's layout does not provide.
  PeSpec spec;
  spec.kind = PE_32;
  spec.sections = {{".text", 0x1000, 0x200, 0x400, 0x200, 0x60000020, {0xC3}}};
  constexpr uint32_t kTable = 0x600;
  const std::string name = ControlRun(200);
  // The string table starts right after the last 18-byte IMAGE_SYMBOL. For 1.6 million symbols it
  // begins about 28.8 MB into the file.
  const uint64_t strings = kTable + uint64_t(symbols) * sizeof(IMAGE_SYMBOL);
  spec.pointerToSymbolTable = kTable;
  spec.numberOfSymbols = symbols;
  // The file ends exactly at the string table's end: its 4-byte size, the name and its NUL.
  spec.fileSize = strings + 4 + name.size() + 1;
  spec.patch = [=](std::vector<uint8_t>& b) {
    IMAGE_SYMBOL r{};
    const uint32_t offset = 4;
    // A name field of four zero bytes followed by an offset selects the string table. Offset 4 is
    // the first byte after the table's size field.
    std::copy_n(reinterpret_cast<const uint8_t*>(&offset), 4, r.Name + 4);
    r.SectionNumber = 1;
    r.StorageClass = 2;
    for (uint32_t k = 0; k < symbols; ++k) {
      r.Value = k;
      // Each symbol differs only in Value, so every record points at the same 200-byte name.
      PutBytes(b, kTable + uint64_t(k) * sizeof r, &r, sizeof r);
    }
    // The table's size includes its own 4-byte size field and the name's NUL.
    Put32(b, strings, static_cast<uint32_t>(4 + name.size() + 1));
    PutString(b, strings + 4, name);
  };
  return BuildPe(spec);
}

namespace {

// kDescriptors sets the number of import descriptors in the shared-name and shared-array images;
// kRun is the length of the shared name run.
constexpr uint32_t kDescriptors = 2000, kRun = 100000;

std::vector<uint8_t> ImportNames() {
  // The run starts past the descriptors and one zero descriptor. The extra 0x1000 bytes after the
  // run stay zero.
  const uint32_t run = kDescriptors * 20 + 20, size = run + kRun + 0x1000;
  return OneSection(size, 1, kDescriptors * 20, [&](std::vector<uint8_t>& s) {
    for (uint32_t d = 0; d < kDescriptors; ++d) {
      // Only the Name field is set: all 2,000 descriptors name the same run of 'A's, and their
      // thunk fields are zero.
      const IMAGE_IMPORT_DESCRIPTOR desc{0, 0, 0, 0x1000 + run, 0};
      PutBytes(s, d * sizeof desc, &desc, sizeof desc);
    }
    std::fill(s.begin() + run, s.begin() + run + kRun, 'A');
  });
}

std::vector<uint8_t> ExportNames() {
  constexpr uint32_t kNames = 65535;
  // The names array (4 bytes each) is followed by the ordinals (2 bytes each). The run starts 16
  // bytes past the ordinals.
  const uint32_t names = 0x100, ordinals = names + 4 * kNames, run = ordinals + 2 * kNames + 16;
  const uint32_t size = run + kRun + 0x1000;
  return OneSection(size, 0, size, [&](std::vector<uint8_t>& s) {
    IMAGE_EXPORT_DIRECTORY ed{};
    ed.Base = 1;
    ed.NumberOfFunctions = kNames;
    ed.NumberOfNames = kNames;
    ed.AddressOfNames = 0x1000 + names;
    ed.AddressOfNameOrdinals = 0x1000 + ordinals;
    PutBytes(s, 0, &ed, sizeof ed);
    for (uint32_t i = 0; i < kNames; ++i) {
      // Every name RVA is the same run, while each ordinal is its own index i.
      Put32(s, names + 4 * i, 0x1000 + run);
      Put16(s, ordinals + 2 * i, static_cast<uint16_t>(i));
    }
    std::fill(s.begin() + run, s.begin() + run + kRun, 'B');
  });
}

std::vector<uint8_t> ThunkArrays() {
  constexpr uint32_t kEntries = 30000;
  // The array has room for 30,000 entries plus a zero terminator, and the DLL name follows it.
  const uint32_t array = kDescriptors * 20 + 20, dll = array + 4 * (kEntries + 1), size = dll + 0x1000;
  return OneSection(size, 1, kDescriptors * 20, [&](std::vector<uint8_t>& s) {
    for (uint32_t d = 0; d < kDescriptors; ++d) {
      // Descriptor d's lookup table starts 4d bytes into the shared array. It therefore walks
      // 30,000 - d entries before the terminator, which gives about 60 million thunks over all
      // descriptors.
      const IMAGE_IMPORT_DESCRIPTOR desc{0x1000 + array + 4 * d, 0, 0, 0x1000 + dll, 0x1000 + array};
      PutBytes(s, d * sizeof desc, &desc, sizeof desc);
    }
    // Every entry is an import by ordinal (high bit set), with ordinals that wrap at 0x10000.
    for (uint32_t k = 0; k < kEntries; ++k) Put32(s, array + 4 * k, 0x80000000u | (k & 0xFFFF));
    PutString(s, dll, "KERNEL32.dll");
  });
}

// This is an ordinary layout built by PlaceImports in the enlarged third section.
std::vector<uint8_t> ImportDlls() {
  PeSpec spec = ThreeSectionSpec(PE_64);
  constexpr uint32_t kSize = 0x80000;
  // The third section grows to 0x80000 bytes so that 50 descriptors, their thunk arrays and 5,000
  // hint and name records fit. SizeOfImage follows the section's end at 0x3000 + kSize.
  spec.sections[2].virtualSize = kSize;
  spec.sections[2].sizeOfRawData = kSize;
  spec.sizeOfImage = 0x3000 + kSize;
  for (int d = 0; d < 50; ++d) {
    ImportSpec imp;
    imp.dll = "library" + std::to_string(d) + ".dll";
    for (int k = 0; k < 100; ++k)
      imp.entries.push_back({"ImportedFunction_" + std::to_string(d) + "_" + std::to_string(k), static_cast<uint16_t>(k), 0});
    spec.imports.push_back(std::move(imp));
  }
  spec.importSection = 2;
  return BuildPe(spec);
}

std::vector<uint8_t> VersionLeaves() {
  constexpr uint32_t kLeaves = 65535, kStrings = 800;
  VersionSpec v;
  v.tables = {{u"040904B0", {}}};
  // 800 string pairs, each of the form Key<i> with value "value of the key Key<i>", give the one
  // version record its size.
  for (uint32_t i = 0; i < kStrings; ++i) {
    std::u16string key = u"Key", value = u"value of the key ";
    for (const char c : std::to_string(i)) key.push_back(char16_t(c));
    v.tables[0].strings.emplace_back(key, value + key);
  }
  const std::vector<uint8_t> record = BuildVersionInfo(v);
  // Root (one type) -> VERSION (kLeaves ids) -> one data entry for all.
  const uint32_t type = 0x18, entry = type + 16 + kLeaves * 8, data = entry + 16;
  // The 0x100 extra bytes are left zero past the record's end.
  const uint32_t size = data + static_cast<uint32_t>(record.size()) + 0x100;
  return OneSection(size, 2, size, [&](std::vector<uint8_t>& s) {
    // The root holds one id entry, type 16 (RT_VERSION), that leads to the type directory at 0x18.
    Put16(s, 14, 1);
    Put32(s, 16, 16);
    Put32(s, 20, 0x80000000u | type);
    // The type directory holds 65,535 id entries with ids 1 to 65,535.
    Put16(s, type + 14, static_cast<uint16_t>(kLeaves));
    for (uint32_t k = 0; k < kLeaves; ++k) {
      Put32(s, type + 16 + 8 * k, k + 1);
      // Every id entry points straight at the one data entry, without the usual language level, so
      // all of them share one record.
      Put32(s, type + 20 + 8 * k, entry);
    }
    Put32(s, entry, 0x1000 + data);
    Put32(s, entry + 4, static_cast<uint32_t>(record.size()));
    PutBytes(s, data, record.data(), record.size());
  });
}

// Pairs a hostile image's name with the function that builds it.
struct Named {
  std::string_view name;
  std::function<std::vector<uint8_t>()> build;
};

const std::vector<Named>& Table() {
  // The table is built once on first use. The builders run only when HostileImage asks for them,
  // so each call builds fresh bytes.
  static const std::vector<Named> table = {
      {"import-names", ImportNames},
      {"export-names", ExportNames},
      {"thunk-arrays", ThunkArrays},
      {"relocations", [] { return BuildPe(ManyRelocationsSpec(1000000)); }},
      {"version-leaves", VersionLeaves},
      {"import-thunks", [] { return ImportThunksImage(1000000); }},
      {"resource-names", [] { return ResourceNamesImage(6000); }},
      {"tls-callbacks", [] { return TlsCallbacksImage(775000); }},
      {"delay-imports", [] { return DelayImportsImage(620000); }},
      {"coff-symbols", [] { return CoffSymbolsImage(1600000); }},
      {"import-dlls", ImportDlls},
  };
  return table;
}

}  // namespace

std::optional<std::vector<uint8_t>> HostileImage(std::string_view name) {
  for (const Named& n : Table())
    if (n.name == name) return n.build();
  // An unknown name builds nothing.
  return std::nullopt;
}

// The names come back in the table's order, which is the same order as the list in the header.
std::vector<std::string_view> HostileImageNames() {
  std::vector<std::string_view> names;
  for (const Named& n : Table()) names.push_back(n.name);
  return names;
}
