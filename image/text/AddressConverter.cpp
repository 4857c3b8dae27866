#include "text/AddressConverter.h"

#include "format/PeParser.h"
#include "text/TableText.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::string_view RvaDigits(std::string_view input) {
  while (!input.empty() && IsBlank(input.front())) input.remove_prefix(1);
  while (!input.empty() && IsBlank(input.back())) input.remove_suffix(1);
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) input.remove_prefix(2);
  return input;
}

RvaConversion ConvertRva(CPeParser& parser, std::string_view input) {
  RvaConversion r;
  const std::string_view digits = RvaDigits(input);
  // The input is judged before the image: a typing slip is reported even
  // when there is nothing to convert in.
  if (digits.empty()) {
    r.outcome = RvaConversion::kBadInput;
    r.message = "请输入十六进制 RVA";
    return r;
  }
  for (char c : digits) {
    if (!IsHexDigit(c)) {
      r.outcome = RvaConversion::kBadInput;
      r.message = "不是十六进制数";
      return r;
    }
  }
  if (digits.size() > 8) {
    r.outcome = RvaConversion::kBadInput;
    r.message = "RVA 至多 8 位";
    return r;
  }
  if (!parser.HoldsPeImage()) return r;
  const uint32_t rva = CPeParser::ParseHex(digits);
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
