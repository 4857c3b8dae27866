// Builds PE images for tests from a short description: the kind, e_lfanew, a
// few header fields, the sections with their raw data, the data directories,
// and byte patches for the odd cases. Every field has a sound default, so a
// test names only what it varies.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "format/PeKind.h"
#include "format/PeStructs.h"
#include "format/ResourceStructs.h"
#include "TempDir.h"

struct SectionSpec {
  std::string name;
  uint32_t virtualAddress = 0;
  uint32_t virtualSize = 0;
  uint32_t pointerToRawData = 0;
  uint32_t sizeOfRawData = 0;
  uint32_t characteristics = 0x60000020;
  std::vector<uint8_t> data;  // written at pointerToRawData (at most sizeOfRawData bytes)
};

struct ImportSpec {
  std::string dll;
  // A name imports by name (with hint), an empty name imports the ordinal.
  struct Entry {
    std::string name;
    uint16_t hint = 0;
    uint16_t ordinal = 0;
  };
  std::vector<Entry> entries;
  bool useFirstThunkOnly = false;  // OriginalFirstThunk 0
};

struct ExportSpec {
  std::string dll = "test.dll";
  uint32_t base = 1;
  uint32_t numberOfFunctions = 0;  // 0: the largest index + 1
  struct Name {
    std::string name;
    uint16_t index;  // function index (ordinal - base)
  };
  std::vector<Name> names;  // in name-table order
  // Address table slots (by index) that differ from 0x1000 + 0x10 * index: an
  // RVA (0 for an unused slot), or a forwarder whose text is placed after the
  // DLL name, inside the directory's range.
  std::vector<std::pair<uint32_t, uint32_t>> slotRvas;
  std::vector<std::pair<uint32_t, std::string>> forwarders;
};

// One resource: its type, name and language, and its data. A type or name
// with a non-empty `name` is a named entry, else its `id` is used.
struct ResourceKey {
  uint32_t id = 0;
  std::u16string name;
};
struct ResourceSpec {
  ResourceKey type;
  ResourceKey name;
  uint32_t lang = 0;
  std::vector<uint8_t> data;
  uint32_t codePage = 0;
};

// One block of the base relocation table: its page and its 16-bit entries
// (type << 12 | offset); SizeOfBlock is 8 + 2 * entries unless given.
struct RelocBlockSpec {
  RelocBlockSpec(uint32_t page, std::vector<uint16_t> e, std::optional<uint32_t> size = std::nullopt)
      : pageRva(page), entries(std::move(e)), sizeOfBlock(size) {}
  uint32_t pageRva;
  std::vector<uint16_t> entries;
  std::optional<uint32_t> sizeOfBlock;
};

// A version record (VS_VERSIONINFO), as a version resource holds it.
struct VersionSpec {
  uint32_t fileVersionMS = 0x00010002, fileVersionLS = 0x00030004;
  uint32_t productVersionMS = 0x00010002, productVersionLS = 0x00030004;
  uint32_t fileFlagsMask = 0x3F, fileFlags = 0, fileOS = 0x00040004, fileType = 1, fileSubtype = 0;
  bool withFixedInfo = true;
  struct Table {
    std::u16string key;  // u"040904B0"
    std::vector<std::pair<std::u16string, std::u16string>> strings;
  };
  std::vector<Table> tables;
  std::vector<uint32_t> translations;  // language | code page << 16
};
std::vector<uint8_t> BuildVersionInfo(const VersionSpec& spec);

struct PeSpec {
  int kind = PE_32;  // PE_32 or PE_64; PE_DOS gives the DOS header alone
  uint32_t e_lfanew = 0x80;
  std::optional<uint16_t> magic;  // default from the kind
  uint16_t machine = 0;           // default from the kind
  std::optional<uint16_t> numberOfSections;  // default: sections.size()
  std::optional<uint16_t> sizeOfOptionalHeader;
  uint16_t characteristics = 0x010F;
  uint32_t timeDateStamp = 0x5024CD05;
  uint32_t pointerToSymbolTable = 0;  // the COFF symbol table (a file offset)
  uint32_t numberOfSymbols = 0;
  uint64_t imageBase = 0;  // default 0x400000 (PE32) or 0x140000000 (PE64)
  uint32_t sectionAlignment = 0x1000;
  uint32_t fileAlignment = 0x200;
  uint32_t sizeOfImage = 0;    // 0: computed from the sections
  uint32_t sizeOfHeaders = 0x400;
  uint32_t entryPoint = 0x1000;
  uint32_t checkSum = 0;
  uint32_t numberOfRvaAndSizes = 16;
  uint16_t e_cs = 0, e_ip = 0, e_ss = 0, e_sp = 0xB8;
  std::vector<SectionSpec> sections;
  std::array<IMAGE_DATA_DIRECTORY, 16> directories{};
  // Placed into the section of that index, from the start of its raw data;
  // the builder sets the import / export directory entry.
  std::vector<ImportSpec> imports;
  int importSection = -1;
  std::optional<ExportSpec> exports;
  int exportSection = -1;
  // Resources: laid out as a linker does (the directories, breadth first, then
  // the data entries, the names and the data) from the start of the raw data
  // of section resourceSection. Relocations: the blocks one after another
  // from the start of the raw data of section relocSection. The builder sets
  // directory entry 2 or 5 unless the description gives one.
  std::vector<ResourceSpec> resources;
  int resourceSection = -1;
  std::vector<RelocBlockSpec> relocations;
  int relocSection = -1;
  uint64_t fileSize = 0;  // 0: the end of the furthest section's raw data (at least the headers)
  std::function<void(std::vector<uint8_t>&)> patch;  // last touch on the bytes
};

std::vector<uint8_t> BuildPe(const PeSpec& spec);

// The image used throughout the tests: PE32, FileAlignment 0x200,
// SectionAlignment 0x1000, sections .text/.rdata/.data at 0x1000/0x2000/0x3000
// with raw data at 0x400/0x600/0x800 of 0x200 bytes each, SizeOfImage 0x4000,
// a file of 0xA00 bytes.
PeSpec ThreeSectionSpec(int kind = PE_32);

// ThreeSectionSpec with an import and an export directory laid out by hand at
// known RVAs. Imports in .rdata (0x2000, size 0x28): one descriptor
// {OriginalFirstThunk 0x2050, Name 0x20A0 "KERNEL32.dll", FirstThunk 0x2010};
// the array at 0x2050 holds 0x20B0 (hint 0x0126, "ExitProcess") and the
// ordinal 16. Exports in .data (0x3000, size 0x60): Base 1, 3 functions
// (AddressOfFunctions 0x3028), names at 0x3040 = {0x3050 "Alpha", 0x3056
// "Beta"}, ordinals at 0x3048 = {2, 0}, DLL name at 0x305B "ex.dll".
PeSpec ImportExportSpec(int kind = PE_32);

// ThreeSectionSpec with every kind of export, the directory at 0x3000 in
// .data (size 0x9C): Base 5, six slots, names "Alpha" (index 0, name at
// 0x3054), "Beta" (3, 0x305A) and "Fwd" (5, 0x305F); slot 1 unused (RVA 0);
// slot 2 exported by ordinal alone (0x1020); slot 4 a forwarder by ordinal
// alone to "shcore.CommandLineToArgvW" (0x306C); "Fwd" forwards to
// "NTDLL.RtlAllocateHeap" (0x3086).
PeSpec EveryExportSpec(int kind = PE_32);

// ThreeSectionSpec with two more sections for resources and relocations:
// .rsrc at 0x4000 (raw data at 0xA00, resourceSize bytes: 0x1000 unless
// given) and .reloc right after it (0x400 bytes: at 0x5000, raw data at
// 0x1A00 with the default size), resourceSection 3 and relocSection 4;
// SizeOfImage to the end of .reloc. The caller fills in resources and relocations.
PeSpec ResourceRelocSpec(int kind = PE_32, uint32_t resourceSize = 0x1000);

// A PE32 image for large relocation tables: .text of one page per 1,024
// entries, every 32-bit word of it (0x00401000 + its offset) patched by a
// HIGHLOW entry, and .reloc holding the blocks.
PeSpec ManyRelocationsSpec(uint32_t entries);

// A PE64 image for large resource trees: 20,000 resources of 16 bytes under
// 20 types, 1,000 ids each, each in two languages; and a version record.
PeSpec ManyResourcesSpec();

// An icon image as an RT_ICON resource holds it: a BITMAPINFOHEADER (the
// height counting both masks), then `payload` bytes of `fill`.
std::vector<uint8_t> IconDib(int32_t width, uint16_t bits, size_t payload, uint8_t fill);

// A Rich header written at `at` (0x80 as linkers place it) into an image
// whose e_lfanew leaves room for it: "DanS", three zero words, the entries,
// "Rich" and the key, the words XORed with the key. The key is the header's
// checksum over the bytes before `at` and the entries, unless one is given.
struct RichSpecEntry {
  uint16_t productId;
  uint16_t build;
  uint32_t count;
};
void PutRichHeader(std::vector<uint8_t>& b, uint64_t at, const std::vector<RichSpecEntry>& entries,
                   std::optional<uint32_t> key = std::nullopt);
// The bytes PutRichHeader writes: 16 + 8 per entry + 8.
inline uint64_t RichHeaderSize(size_t entries) { return 24 + 8 * uint64_t{entries}; }

// Signs an image as Authenticode does, with a fresh P-256 key and a
// self-signed certificate (CN=`commonName`, serial 0x1234, valid 2023-2033):
// pads the file to 8 bytes, appends the certificate table (one PKCS#7
// SignedData record) and sets directory entry 4. The digest is taken over the
// file in one run (the headers without CheckSum and entry 4, everything after
// them), which is the published order for a file whose sections follow each
// other; `signedDigest` signs another digest instead. `nested` puts a second,
// SHA-1 signature inside the first one; `breakSignature` flips a bit of the
// signature value after signing. `counterSign` adds to each signer a PKCS#9
// counter-signature (an unsigned attribute) by a second self-signed
// certificate, CN=Quillet Test Countersigner, serial 0x5678, over the
// signer's signature value, signed at 1700000100 (2023-11-14T22:15:00Z).
struct SignSpec {
  std::string commonName = "Quillet Test Signer";
  std::optional<std::vector<uint8_t>> signedDigest;
  bool nested = false;  // a SHA-1 signature nested in it
  // More nested signatures: `nestedLevels` levels, each signature nested in
  // the one above (nested is one level), and `nestedSiblings` of them side by
  // side at the first level (one when 0).
  int nestedLevels = 0;
  int nestedSiblings = 0;
  bool breakSignature = false;
  bool counterSign = false;
};
void SignPe(std::vector<uint8_t>& image, const SignSpec& spec = {});
// The digest SignPe signs (SHA-256, or SHA-1 when sha1), for a signed or an
// unsigned image.
std::vector<uint8_t> PlainAuthenticodeDigest(const std::vector<uint8_t>& image, bool sha1 = false);

// Little-endian stores into a byte vector (grown as needed).
void Put16(std::vector<uint8_t>& b, uint64_t off, uint16_t v);
void Put32(std::vector<uint8_t>& b, uint64_t off, uint32_t v);
void Put64(std::vector<uint8_t>& b, uint64_t off, uint64_t v);
void PutBytes(std::vector<uint8_t>& b, uint64_t off, const void* p, size_t n);
void PutString(std::vector<uint8_t>& b, uint64_t off, const std::string& s);  // with its NUL

std::vector<uint8_t> ReadFileBytes(const std::string& path);
