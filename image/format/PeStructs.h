// The PE/COFF structures as the published format lays them out: packed,
// little-endian, with the format's field names. Only the ones the viewer reads.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "image structures are read in place and assume a little-endian host");

// Compared as little-endian integers read from the first bytes of the DOS header and of the NT
// headers.
inline constexpr uint16_t IMAGE_DOS_SIGNATURE = 0x5A4D;            // "MZ"
inline constexpr uint32_t IMAGE_NT_SIGNATURE = 0x00004550;         // "PE\0\0"
inline constexpr uint16_t IMAGE_NT_OPTIONAL_HDR32_MAGIC = 0x010B;
// Classify takes any magic other than this, including one outside the file, as PE32.
inline constexpr uint16_t IMAGE_NT_OPTIONAL_HDR64_MAGIC = 0x020B;
// Also caps DataDirectoryCount, whatever NumberOfRvaAndSizes declares.
inline constexpr int IMAGE_NUMBEROF_DIRECTORY_ENTRIES = 16;
inline constexpr int IMAGE_SIZEOF_SHORT_NAME = 8;
// The system loader reads raw data from sector boundaries when the file is
// aligned to sectors or more.
inline constexpr uint32_t kSectorSize = 0x200;
// Bits of IMAGE_SECTION_HEADER::Characteristics, combined by OR: code that is readable is
// 0x40000020.
inline constexpr uint32_t IMAGE_SCN_CNT_CODE = 0x00000020;
inline constexpr uint32_t IMAGE_SCN_MEM_READ = 0x40000000;
inline constexpr uint32_t IMAGE_SCN_MEM_WRITE = 0x80000000;

#pragma pack(push, 1)

// Of these 64 bytes the shown code reads only e_magic and e_lfanew.
struct IMAGE_DOS_HEADER {
  uint16_t e_magic;
  uint16_t e_cblp;
  uint16_t e_cp;
  uint16_t e_crlc;
  uint16_t e_cparhdr;
  uint16_t e_minalloc;
  uint16_t e_maxalloc;
  uint16_t e_ss;
  uint16_t e_sp;
  uint16_t e_csum;
  uint16_t e_ip;
  uint16_t e_cs;
  uint16_t e_lfarlc;
  uint16_t e_ovno;
  uint16_t e_res[4];
  uint16_t e_oemid;
  uint16_t e_oeminfo;
  uint16_t e_res2[10];
  // The file offset of the NT headers, 32 bits at 0x3C.
  uint32_t e_lfanew;
};

// Follows the 4-byte signature; 20 bytes.
struct IMAGE_FILE_HEADER {
  uint16_t Machine;
  // GetSectionCount trims this to the headers that lie in the file.
  uint16_t NumberOfSections;
  uint32_t TimeDateStamp;
  uint32_t PointerToSymbolTable;
  uint32_t NumberOfSymbols;
  // Places the section table, and may be smaller than the fixed optional header.
  uint16_t SizeOfOptionalHeader;
  uint16_t Characteristics;
};

struct IMAGE_DATA_DIRECTORY {
  uint32_t VirtualAddress;
  uint32_t Size;
};

// 96 bytes of fixed fields and 16 entries of 8 bytes make 224.
struct IMAGE_OPTIONAL_HEADER32 {
  uint16_t Magic;
  uint8_t MajorLinkerVersion;
  uint8_t MinorLinkerVersion;
  uint32_t SizeOfCode;
  uint32_t SizeOfInitializedData;
  uint32_t SizeOfUninitializedData;
  uint32_t AddressOfEntryPoint;
  uint32_t BaseOfCode;
  // Present only in PE32; it moves ImageBase to 28, while PE64's 8-byte ImageBase at 24 reaches
  // the same SectionAlignment offset of 32.
  uint32_t BaseOfData;
  uint32_t ImageBase;
  uint32_t SectionAlignment;
  uint32_t FileAlignment;
  uint16_t MajorOperatingSystemVersion;
  uint16_t MinorOperatingSystemVersion;
  uint16_t MajorImageVersion;
  uint16_t MinorImageVersion;
  uint16_t MajorSubsystemVersion;
  uint16_t MinorSubsystemVersion;
  uint32_t Win32VersionValue;
  uint32_t SizeOfImage;
  uint32_t SizeOfHeaders;
  uint32_t CheckSum;
  uint16_t Subsystem;
  uint16_t DllCharacteristics;
  uint32_t SizeOfStackReserve;
  uint32_t SizeOfStackCommit;
  uint32_t SizeOfHeapReserve;
  uint32_t SizeOfHeapCommit;
  uint32_t LoaderFlags;
  // Placed right before DataDirectory in both forms, which DataDirectoryCount relies on.
  uint32_t NumberOfRvaAndSizes;
  IMAGE_DATA_DIRECTORY DataDirectory[IMAGE_NUMBEROF_DIRECTORY_ENTRIES];
};

struct IMAGE_OPTIONAL_HEADER64 {
  uint16_t Magic;
  uint8_t MajorLinkerVersion;
  uint8_t MinorLinkerVersion;
  uint32_t SizeOfCode;
  uint32_t SizeOfInitializedData;
  uint32_t SizeOfUninitializedData;
  uint32_t AddressOfEntryPoint;
  uint32_t BaseOfCode;
  uint64_t ImageBase;
  uint32_t SectionAlignment;
  uint32_t FileAlignment;
  uint16_t MajorOperatingSystemVersion;
  uint16_t MinorOperatingSystemVersion;
  uint16_t MajorImageVersion;
  uint16_t MinorImageVersion;
  uint16_t MajorSubsystemVersion;
  uint16_t MinorSubsystemVersion;
  uint32_t Win32VersionValue;
  uint32_t SizeOfImage;
  uint32_t SizeOfHeaders;
  uint32_t CheckSum;
  uint16_t Subsystem;
  uint16_t DllCharacteristics;
  // The four 64-bit stack and heap fields add 16 bytes, moving DataDirectory to 112 and the total
  // to 240.
  uint64_t SizeOfStackReserve;
  uint64_t SizeOfStackCommit;
  uint64_t SizeOfHeapReserve;
  uint64_t SizeOfHeapCommit;
  uint32_t LoaderFlags;
  uint32_t NumberOfRvaAndSizes;
  IMAGE_DATA_DIRECTORY DataDirectory[IMAGE_NUMBEROF_DIRECTORY_ENTRIES];
};

// 4 + 20 + 224 = 248 bytes; the 64-bit form is 4 + 20 + 240 = 264.
struct IMAGE_NT_HEADERS32 {
  uint32_t Signature;
  IMAGE_FILE_HEADER FileHeader;
  IMAGE_OPTIONAL_HEADER32 OptionalHeader;
};

struct IMAGE_NT_HEADERS64 {
  uint32_t Signature;
  IMAGE_FILE_HEADER FileHeader;
  IMAGE_OPTIONAL_HEADER64 OptionalHeader;
};

struct IMAGE_SECTION_HEADER {
  uint8_t Name[IMAGE_SIZEOF_SHORT_NAME];
  // The published layout has a union named Misc here; only its VirtualSize member is kept.
  uint32_t VirtualSize;  // Misc.VirtualSize
  uint32_t VirtualAddress;
  uint32_t SizeOfRawData;
  uint32_t PointerToRawData;
  uint32_t PointerToRelocations;
  uint32_t PointerToLinenumbers;
  uint16_t NumberOfRelocations;
  uint16_t NumberOfLinenumbers;
  uint32_t Characteristics;
};

struct IMAGE_IMPORT_DESCRIPTOR {
  uint32_t OriginalFirstThunk;
  uint32_t TimeDateStamp;
  uint32_t ForwarderChain;
  // The RVA of the DLL name that GetDllName reads.
  uint32_t Name;
  uint32_t FirstThunk;
};

struct IMAGE_THUNK_DATA32 {
  uint32_t u1;
};

struct IMAGE_THUNK_DATA64 {
  uint64_t u1;
};

struct IMAGE_IMPORT_BY_NAME {
  uint16_t Hint;
  // Only the first byte of a zero-terminated name that runs past the struct.
  char Name[1];
};

struct IMAGE_EXPORT_DIRECTORY {
  uint32_t Characteristics;
  uint32_t TimeDateStamp;
  uint16_t MajorVersion;
  uint16_t MinorVersion;
  uint32_t Name;
  uint32_t Base;
  uint32_t NumberOfFunctions;
  uint32_t NumberOfNames;
  uint32_t AddressOfFunctions;
  uint32_t AddressOfNames;
  uint32_t AddressOfNameOrdinals;
};

#pragma pack(pop)

// These pin the packed layout that the parser's offset arithmetic reads in place; a change in any
// size or offset stops the build instead of misreading images.
static_assert(sizeof(IMAGE_DOS_HEADER) == 64 && alignof(IMAGE_DOS_HEADER) == 1);
static_assert(offsetof(IMAGE_DOS_HEADER, e_lfanew) == 0x3C);
static_assert(sizeof(IMAGE_FILE_HEADER) == 20);
static_assert(sizeof(IMAGE_DATA_DIRECTORY) == 8);
static_assert(sizeof(IMAGE_OPTIONAL_HEADER32) == 224 && alignof(IMAGE_OPTIONAL_HEADER32) == 1);
static_assert(sizeof(IMAGE_OPTIONAL_HEADER64) == 240 && alignof(IMAGE_OPTIONAL_HEADER64) == 1);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER32, ImageBase) == 28);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER64, ImageBase) == 24);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER32, SectionAlignment) == 32);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER64, SectionAlignment) == 32);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfImage) == 56);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER64, SizeOfImage) == 56);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory) == 96);
static_assert(offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory) == 112);
static_assert(sizeof(IMAGE_NT_HEADERS32) == 248);
static_assert(sizeof(IMAGE_NT_HEADERS64) == 264);
static_assert(sizeof(IMAGE_SECTION_HEADER) == 40 && alignof(IMAGE_SECTION_HEADER) == 1);
static_assert(sizeof(IMAGE_IMPORT_DESCRIPTOR) == 20);
static_assert(sizeof(IMAGE_EXPORT_DIRECTORY) == 40);
