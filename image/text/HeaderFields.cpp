#include "text/HeaderFields.h"

#include <cstddef>
#include <optional>

#include "format/PeParser.h"

namespace {

using N = HeaderFieldName;

struct FieldSpec {
  HeaderFieldName name;
  const char* label;
  size_t offset;  // within its header
  size_t width;   // 2, 4 or 8 bytes
};

// IMAGE_DOS_HEADER fields after the header size and the stub size.
const FieldSpec kDosFields[] = {
    {N::kCs, "CS", offsetof(IMAGE_DOS_HEADER, e_cs), 2},
    {N::kIp, "IP", offsetof(IMAGE_DOS_HEADER, e_ip), 2},
    {N::kSs, "SS", offsetof(IMAGE_DOS_HEADER, e_ss), 2},
    {N::kSp, "SP", offsetof(IMAGE_DOS_HEADER, e_sp), 2},
};

const FieldSpec kFileFields[] = {
    {N::kNumberOfSections, "节表数", offsetof(IMAGE_FILE_HEADER, NumberOfSections), 2},
    {N::kTimeDateStamp, "时间戳", offsetof(IMAGE_FILE_HEADER, TimeDateStamp), 4},
    {N::kSizeOfOptionalHeader, "可选头大小", offsetof(IMAGE_FILE_HEADER, SizeOfOptionalHeader), 2},
    {N::kCharacteristics, "文件属性", offsetof(IMAGE_FILE_HEADER, Characteristics), 2},
};

#define OPT32(name, label, field) {N::name, label, offsetof(IMAGE_OPTIONAL_HEADER32, field), sizeof(IMAGE_OPTIONAL_HEADER32::field)}
#define OPT64(name, label, field) {N::name, label, offsetof(IMAGE_OPTIONAL_HEADER64, field), sizeof(IMAGE_OPTIONAL_HEADER64::field)}

const FieldSpec kOptional32Fields[] = {
    OPT32(kSizeOfCode, "SizeOfCode", SizeOfCode),        OPT32(kAddressOfEntryPoint, "Entry", AddressOfEntryPoint),
    OPT32(kSectionAlignment, "SectionAlign", SectionAlignment), OPT32(kSizeOfImage, "SizeOfImage", SizeOfImage),
    OPT32(kImageBase, "ImageBase", ImageBase),          OPT32(kFileAlignment, "FileAlign", FileAlignment),
    OPT32(kBaseOfCode, "BaseOfCode", BaseOfCode),        OPT32(kSizeOfHeaders, "SizeOfHead", SizeOfHeaders),
    OPT32(kCheckSum, "CheckSum", CheckSum),            OPT32(kBaseOfData, "BaseOfData", BaseOfData),
};

const FieldSpec kOptional64Fields[] = {
    OPT64(kSizeOfCode, "SizeOfCode", SizeOfCode),        OPT64(kAddressOfEntryPoint, "Entry", AddressOfEntryPoint),
    OPT64(kSectionAlignment, "SectionAlign", SectionAlignment), OPT64(kSizeOfImage, "SizeOfImage", SizeOfImage),
    OPT64(kImageBase, "ImageBase", ImageBase),          OPT64(kFileAlignment, "FileAlign", FileAlignment),
    OPT64(kBaseOfCode, "BaseOfCode", BaseOfCode),        OPT64(kSizeOfHeaders, "SizeOfHead", SizeOfHeaders),
    OPT64(kCheckSum, "CheckSum", CheckSum),
};

#undef OPT32
#undef OPT64

std::optional<std::string> FieldText(const ImageBytes& image, uint64_t at, const FieldSpec& f) {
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
    if (auto text = FieldText(image, at, f)) out.push_back({f.name, f.label, std::move(*text)});
}

}  // namespace

std::vector<HeaderField> HeaderFieldsOf(CPeParser& parser) {
  std::vector<HeaderField> out;
  const int kind = parser.GetKind();
  const ImageBytes& image = parser.Bytes();
  if (image.empty() || kind < PE_DOS) return out;

  out.push_back({N::kHeaderSize, "头尺寸", CPeParser::Hex32(sizeof(IMAGE_DOS_HEADER))});
  // The size of the DOS stub: e_lfanew less the 64 bytes of the header, in 32 bits.
  if (auto lfanew = image.Value<uint32_t>(offsetof(IMAGE_DOS_HEADER, e_lfanew)))
    out.push_back({N::kStubSize, "Stub", CPeParser::Hex32(*lfanew - uint32_t(sizeof(IMAGE_DOS_HEADER)))});
  AddFields(out, image, 0, kDosFields);

  const auto nt = parser.NtHeadersOffset();
  if (!IsPeKind(kind) || !nt) return out;
  AddFields(out, image, *nt + 4, kFileFields);
  if (kind == PE_32)
    AddFields(out, image, *nt + 24, kOptional32Fields);
  else
    AddFields(out, image, *nt + 24, kOptional64Fields);
  return out;
}
