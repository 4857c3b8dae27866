/*
 * Builds the header page rows from tables of field specs, each an offset within its header and a
 * width. FieldText reads that width at the header's start plus the offset, and drops the row when
 * the bytes fall outside the mapping. HeaderFieldsOf reads the DOS header for every kind from
 * PE_DOS up. For PE kinds it also reads the file header and the optional header, choosing the 32-
 * or 64-bit layout by kind.
 */
#include "HeaderFields.h"

#include <cstddef>
#include <optional>

#include "PeParser.h"

namespace {

struct FieldSpec {
  int id;
  const char* label;
  size_t offset;  // within its header
  size_t width;   // 2, 4 or 8 bytes
};

// IMAGE_DOS_HEADER fields after the header size and the stub size.
const FieldSpec kDosFields[] = {
    {1007, "CS", offsetof(IMAGE_DOS_HEADER, e_cs), 2},
    {1008, "IP", offsetof(IMAGE_DOS_HEADER, e_ip), 2},
    {1009, "SS", offsetof(IMAGE_DOS_HEADER, e_ss), 2},
    {1010, "SP", offsetof(IMAGE_DOS_HEADER, e_sp), 2},
};

const FieldSpec kFileFields[] = {
    {1011, "节表数", offsetof(IMAGE_FILE_HEADER, NumberOfSections), 2},
    {1012, "时间戳", offsetof(IMAGE_FILE_HEADER, TimeDateStamp), 4},
    {1013, "可选头大小", offsetof(IMAGE_FILE_HEADER, SizeOfOptionalHeader), 2},
    {1014, "文件属性", offsetof(IMAGE_FILE_HEADER, Characteristics), 2},
};

// The width is the member's own size, so ImageBase is read as 4 bytes through OPT32 and as 8
// bytes, shown with Hex64, through OPT64.
#define OPT32(id, label, field) {id, label, offsetof(IMAGE_OPTIONAL_HEADER32, field), sizeof(IMAGE_OPTIONAL_HEADER32::field)}
#define OPT64(id, label, field) {id, label, offsetof(IMAGE_OPTIONAL_HEADER64, field), sizeof(IMAGE_OPTIONAL_HEADER64::field)}

const FieldSpec kOptional32Fields[] = {
    OPT32(1015, "SizeOfCode", SizeOfCode),        OPT32(1017, "Entry", AddressOfEntryPoint),
    OPT32(1018, "SectionAlign", SectionAlignment), OPT32(1020, "SizeOfImage", SizeOfImage),
    OPT32(1021, "ImageBase", ImageBase),          OPT32(1016, "FileAlign", FileAlignment),
    OPT32(1022, "BaseOfCode", BaseOfCode),        OPT32(1024, "SizeOfHead", SizeOfHeaders),
    OPT32(1025, "CheckSum", CheckSum),            OPT32(1026, "BaseOfData", BaseOfData),
};

// The 64-bit optional header has no BaseOfData, so id 1026 gets no row for PE64.
const FieldSpec kOptional64Fields[] = {
    OPT64(1015, "SizeOfCode", SizeOfCode),        OPT64(1017, "Entry", AddressOfEntryPoint),
    OPT64(1018, "SectionAlign", SectionAlignment), OPT64(1020, "SizeOfImage", SizeOfImage),
    OPT64(1021, "ImageBase", ImageBase),          OPT64(1016, "FileAlign", FileAlignment),
    OPT64(1022, "BaseOfCode", BaseOfCode),        OPT64(1024, "SizeOfHead", SizeOfHeaders),
    OPT64(1025, "CheckSum", CheckSum),
};

#undef OPT32
#undef OPT64

std::optional<std::string> FieldText(const ImageBytes& image, uint64_t at, const FieldSpec& f) {
  // A width other than 2, 4 or 8 gives no row; 2-byte values are widened and shown with Hex32.
  switch (f.width) {
    case 2:
      if (auto v = image.Value<uint16_t>(at + f.offset)) return CPeParser::Hex32(*v);
      break;
    case 4:
      if (auto v = image.Value<uint32_t>(at + f.offset)) return CPeParser::Hex32(*v);
      break;
    case 8:
      if (auto v = image.Value<uint64_t>(at + f.offset)) return CPeParser::Hex64(*v);
      break;
  }
  return std::nullopt;
}

template <size_t N>
void AddFields(std::vector<HeaderField>& out, const ImageBytes& image, uint64_t at, const FieldSpec (&fields)[N]) {
  for (const FieldSpec& f : fields)
    if (auto text = FieldText(image, at, f)) out.push_back({f.id, f.label, std::move(*text)});
}

}  // namespace

std::vector<HeaderField> HeaderFieldsOf(CPeParser& parser) {
  std::vector<HeaderField> out;
  const int kind = parser.GetKind();
  const ImageBytes& image = parser.Bytes();
  if (image.empty() || kind < PE_DOS) return out;

  // The header size is the constant 64, given whenever the image is at least PE_DOS, even if
  // e_lfanew cannot be read.
  out.push_back({1005, "头尺寸", CPeParser::Hex32(sizeof(IMAGE_DOS_HEADER))});
  // The size of the DOS stub: e_lfanew less the 64 bytes of the header, in 32 bits.
  if (auto lfanew = image.Value<uint32_t>(offsetof(IMAGE_DOS_HEADER, e_lfanew)))
    out.push_back({1006, "Stub", CPeParser::Hex32(*lfanew - uint32_t(sizeof(IMAGE_DOS_HEADER)))});
  AddFields(out, image, 0, kDosFields);

  const auto nt = parser.NtHeadersOffset();
  // A DOS-only image, or one whose NT headers cannot be located, stops after the DOS rows.
  if (!IsPeKind(kind) || !nt) return out;
  // Four bytes skip the PE signature, and the optional header starts after the 20-byte
  // IMAGE_FILE_HEADER, at 24.
  AddFields(out, image, *nt + 4, kFileFields);
  // Any PE kind other than PE_32 takes the 64-bit layout.
  if (kind == PE_32)
    AddFields(out, image, *nt + 24, kOptional32Fields);
  else
    AddFields(out, image, *nt + 24, kOptional64Fields);
  return out;
}

const std::vector<int>& HeaderFieldIds() {
  // 1019 and 1023 are absent, and 1026 is filled only for PE32.
  static const std::vector<int> ids = {1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014,
                                       1015, 1016, 1017, 1018, 1020, 1021, 1022, 1024, 1025, 1026};
  return ids;
}
