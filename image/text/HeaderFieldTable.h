// The fields of the DOS, file and optional headers, one table each in the
// structure's order: the field's name (as scripts read it), its place, and,
// for the fields the header page shows, the page's label and its place on
// the page. quillet-dump's JSON lists every field; the page takes its own.
#pragma once

#include <cstddef>
#include <span>

#include "format/PeStructs.h"
#include "format/PeTraits.h"
#include "text/HeaderFields.h"

struct HeaderFieldSpec {
  const char* name;   // the structure's field name
  size_t offset;      // within its header
  size_t width;       // 1, 2, 4 or 8 bytes; 0: a field this form has not (PE64's BaseOfData)
  size_t count = 1;   // more than 1: an array of that many 16-bit words
  bool wide = false;  // 64 bits in one of the forms: read with a hex string too
  const char* label = nullptr;  // the header page's label; null when the page does not show it
  HeaderFieldName page{};       // which of the page's fields
};

#define QUILLET_FIELD(type, field) #field, offsetof(type, field), sizeof(type::field)

inline constexpr HeaderFieldSpec kDosHeaderFields[] = {
    {QUILLET_FIELD(IMAGE_DOS_HEADER, e_magic)},
    {QUILLET_FIELD(IMAGE_DOS_HEADER, e_cblp)},
    {QUILLET_FIELD(IMAGE_DOS_HEADER, e_cp)},
    {QUILLET_FIELD(IMAGE_DOS_HEADER, e_crlc)},
    {QUILLET_FIELD(IMAGE_DOS_HEADER, e_cparhdr)},
    {QUILLET_FIELD(IMAGE_DOS_HEADER, e_minalloc)},
    {QUILLET_FIELD(IMAGE_DOS_HEADER, e_maxalloc)},
    {QUILLET_FIELD(IMAGE_DOS_HEADER, e_ss), 1, false, "SS", HeaderFieldName::kSs},
    {QUILLET_FIELD(IMAGE_DOS_HEADER, e_sp), 1, false, "SP", HeaderFieldName::kSp},
    {QUILLET_FIELD(IMAGE_DOS_HEADER, e_csum)},
    {QUILLET_FIELD(IMAGE_DOS_HEADER, e_ip), 1, false, "IP", HeaderFieldName::kIp},
    {QUILLET_FIELD(IMAGE_DOS_HEADER, e_cs), 1, false, "CS", HeaderFieldName::kCs},
    {QUILLET_FIELD(IMAGE_DOS_HEADER, e_lfarlc)},
    {QUILLET_FIELD(IMAGE_DOS_HEADER, e_ovno)},
    {"e_res", offsetof(IMAGE_DOS_HEADER, e_res), 2, 4},
    {QUILLET_FIELD(IMAGE_DOS_HEADER, e_oemid)},
    {QUILLET_FIELD(IMAGE_DOS_HEADER, e_oeminfo)},
    {"e_res2", offsetof(IMAGE_DOS_HEADER, e_res2), 2, 10},
    {QUILLET_FIELD(IMAGE_DOS_HEADER, e_lfanew)},
};

inline constexpr HeaderFieldSpec kFileHeaderFields[] = {
    {QUILLET_FIELD(IMAGE_FILE_HEADER, Machine)},
    {QUILLET_FIELD(IMAGE_FILE_HEADER, NumberOfSections), 1, false, "节表数", HeaderFieldName::kNumberOfSections},
    {QUILLET_FIELD(IMAGE_FILE_HEADER, TimeDateStamp), 1, false, "时间戳", HeaderFieldName::kTimeDateStamp},
    {QUILLET_FIELD(IMAGE_FILE_HEADER, PointerToSymbolTable)},
    {QUILLET_FIELD(IMAGE_FILE_HEADER, NumberOfSymbols)},
    {QUILLET_FIELD(IMAGE_FILE_HEADER, SizeOfOptionalHeader), 1, false, "可选头大小",
     HeaderFieldName::kSizeOfOptionalHeader},
    {QUILLET_FIELD(IMAGE_FILE_HEADER, Characteristics), 1, false, "文件属性", HeaderFieldName::kCharacteristics},
};

// The optional header without its data directory, for either form.
template <class H>
inline constexpr HeaderFieldSpec kOptionalHeaderFields[] = {
    {QUILLET_FIELD(H, Magic)},
    {QUILLET_FIELD(H, MajorLinkerVersion)},
    {QUILLET_FIELD(H, MinorLinkerVersion)},
    {QUILLET_FIELD(H, SizeOfCode), 1, false, "SizeOfCode", HeaderFieldName::kSizeOfCode},
    {QUILLET_FIELD(H, SizeOfInitializedData)},
    {QUILLET_FIELD(H, SizeOfUninitializedData)},
    {QUILLET_FIELD(H, AddressOfEntryPoint), 1, false, "Entry", HeaderFieldName::kAddressOfEntryPoint},
    {QUILLET_FIELD(H, BaseOfCode), 1, false, "BaseOfCode", HeaderFieldName::kBaseOfCode},
    // Only PE32 has BaseOfData.
    {"BaseOfData", std::is_same_v<H, IMAGE_OPTIONAL_HEADER32> ? offsetof(IMAGE_OPTIONAL_HEADER32, BaseOfData) : 0,
     std::is_same_v<H, IMAGE_OPTIONAL_HEADER32> ? sizeof(uint32_t) : 0, 1, false,
     std::is_same_v<H, IMAGE_OPTIONAL_HEADER32> ? "BaseOfData" : nullptr, HeaderFieldName::kBaseOfData},
    {QUILLET_FIELD(H, ImageBase), 1, true, "ImageBase", HeaderFieldName::kImageBase},
    {QUILLET_FIELD(H, SectionAlignment), 1, false, "SectionAlign", HeaderFieldName::kSectionAlignment},
    {QUILLET_FIELD(H, FileAlignment), 1, false, "FileAlign", HeaderFieldName::kFileAlignment},
    {QUILLET_FIELD(H, MajorOperatingSystemVersion)},
    {QUILLET_FIELD(H, MinorOperatingSystemVersion)},
    {QUILLET_FIELD(H, MajorImageVersion)},
    {QUILLET_FIELD(H, MinorImageVersion)},
    {QUILLET_FIELD(H, MajorSubsystemVersion)},
    {QUILLET_FIELD(H, MinorSubsystemVersion)},
    {QUILLET_FIELD(H, Win32VersionValue)},
    {QUILLET_FIELD(H, SizeOfImage), 1, false, "SizeOfImage", HeaderFieldName::kSizeOfImage},
    {QUILLET_FIELD(H, SizeOfHeaders), 1, false, "SizeOfHead", HeaderFieldName::kSizeOfHeaders},
    {QUILLET_FIELD(H, CheckSum), 1, false, "CheckSum", HeaderFieldName::kCheckSum},
    {QUILLET_FIELD(H, Subsystem)},
    {QUILLET_FIELD(H, DllCharacteristics)},
    {QUILLET_FIELD(H, SizeOfStackReserve), 1, true},
    {QUILLET_FIELD(H, SizeOfStackCommit), 1, true},
    {QUILLET_FIELD(H, SizeOfHeapReserve), 1, true},
    {QUILLET_FIELD(H, SizeOfHeapCommit), 1, true},
    {QUILLET_FIELD(H, LoaderFlags)},
    {QUILLET_FIELD(H, NumberOfRvaAndSizes)},
};

#undef QUILLET_FIELD

// The optional header's table for a PE kind; empty for other kinds.
inline std::span<const HeaderFieldSpec> OptionalHeaderFields(int kind) {
  return WithTraits(kind, std::span<const HeaderFieldSpec>(), [](auto traits) {
    return std::span<const HeaderFieldSpec>(kOptionalHeaderFields<typename decltype(traits)::OptionalHeader>);
  });
}
