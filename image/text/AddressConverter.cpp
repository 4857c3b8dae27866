#include "text/AddressConverter.h"

#include "format/PeParser.h"
#include "text/TableText.h"

RvaConversion ConvertRva(CPeParser& parser, std::string_view input) {
  RvaConversion r;
  if (input.empty() || input.size() > 8) {
    r.outcome = RvaConversion::kClearInput;
    return r;
  }
  if (!parser.HoldsPeImage()) return r;
  const uint32_t rva = CPeParser::ParseHex(input);
  if (rva == 0) return r;
  // PE32 shows 32-bit offsets and addresses, PE64 64-bit ones.
  const bool placed = WithTraits(parser.GetKind(), false, [&](auto traits) {
    using Value = typename decltype(traits)::ImageBaseValue;
    const auto hex = [](uint64_t v) {
      return sizeof(Value) == 8 ? CPeParser::Hex64(v) : CPeParser::Hex32(static_cast<uint32_t>(v));
    };
    const Value foa = sizeof(Value) == 8 ? static_cast<Value>(parser.RvaToFoa64(rva)) : parser.RvaToFoa(rva);
    if (foa == 0) return false;
    r.foa = hex(foa);
    r.va = hex(static_cast<Value>(rva + static_cast<Value>(parser.GetImageBase())));
    return true;
  });
  if (!placed) return r;
  // The loader maps the headers at RVA 0: such an RVA is in no section.
  r.section = parser.LastPlacedInHeaders() ? std::string(kInHeadersText) : DecodeCp936(parser.GetSectionName());
  r.outcome = RvaConversion::kConverted;
  return r;
}
