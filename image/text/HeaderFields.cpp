/*
 * Collects the header page's fields: two derived DOS values, then the labelled fields of the DOS,
 * file and optional header tables. Each field is read at its offset in the file and written as
 * hex, and a field whose bytes cannot be read is left out. Each header's fields are then sorted by
 * HeaderFieldName, so the page's order follows the enum.
 */
#include "text/HeaderFields.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "format/PeParser.h"
#include "text/HeaderFieldTable.h"

namespace {

using N = HeaderFieldName;

std::optional<std::string> FieldText(const ImageBytes& image, uint64_t at, const HeaderFieldSpec& f) {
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
  // Widths 0 and 1 give nothing, so PE64's BaseOfData, with width 0, is never shown.
  return std::nullopt;
}

// The fields of one header that the page shows, in the page's order.
void AddFields(std::vector<HeaderField>& out, const ImageBytes& image, uint64_t at,
               std::span<const HeaderFieldSpec> fields) {
  const size_t first = out.size();
  for (const HeaderFieldSpec& f : fields)
    if (f.label != nullptr)
      if (auto text = FieldText(image, at, f)) out.push_back({f.page, f.label, std::move(*text)});
  // Only the part appended for this header is sorted, so earlier headers stay ahead. For example,
  // the DOS fields read as SS, SP, IP, CS come out as CS, IP, SS, SP.
  std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
                   [](const HeaderField& a, const HeaderField& b) { return a.name < b.name; });
}

}  // namespace

std::vector<HeaderField> HeaderFieldsOf(const CPeParser& parser) {
  std::vector<HeaderField> out;
  const int kind = parser.GetKind();
  const ImageBytes& image = parser.Bytes();
  if (image.empty() || kind < PE_DOS) return out;

  out.push_back({N::kHeaderSize, "头尺寸", CPeParser::Hex32(sizeof(IMAGE_DOS_HEADER))});
  // The size of the DOS stub: e_lfanew less the 64 bytes of the header, in 32 bits.
  if (auto lfanew = image.Value<uint32_t>(offsetof(IMAGE_DOS_HEADER, e_lfanew)))
    out.push_back({N::kStubSize, "Stub", CPeParser::Hex32(*lfanew - uint32_t(sizeof(IMAGE_DOS_HEADER)))});
  AddFields(out, image, 0, kDosHeaderFields);

  const auto nt = parser.NtHeadersOffset();
  if (!IsPeKind(kind) || !nt) return out;
  AddFields(out, image, *nt + 4, kFileHeaderFields);
  // The optional header starts after the 4-byte signature and the 20-byte file header.
  AddFields(out, image, *nt + 24, OptionalHeaderFields(kind));
  return out;
}
