/*
 * Turns a typed hex RVA into its file offset, virtual address and section name. PE32 images get
 * 32-bit text and other PE kinds get 64-bit text.
 */
#include "AddressConverter.h"

#include "PeParser.h"
#include "TableText.h"

RvaConversion ConvertRva(CPeParser& parser, std::string_view input) {
  RvaConversion r;
  // More than eight hex digits cannot fit 32 bits, so such input, like empty input, gets
  // kClearInput.
  if (input.empty() || input.size() > 8) {
    r.outcome = RvaConversion::kClearInput;
    return r;
  }
  if (!parser.HoldsPeImage()) return r;
  const uint32_t rva = CPeParser::ParseHex(input);
  // An RVA of 0, or one that converts to offset 0, keeps the default outcome.
  if (rva == 0) return r;
  if (parser.GetKind() == PE_32) {
    const uint32_t foa = parser.RvaToFoa(rva);
    if (foa == 0) return r;
    r.foa = CPeParser::Hex32(foa);
    // The image base is cut to 32 bits, so RVA 0x1000 with base 0x400000 gives VA 0x401000.
    r.va = CPeParser::Hex32(rva + static_cast<uint32_t>(parser.GetImageBase()));
  } else {
    const uint64_t foa = parser.RvaToFoa64(rva);
    if (foa == 0) return r;
    r.foa = CPeParser::Hex64(foa);
    r.va = CPeParser::Hex64(rva + parser.GetImageBase());
  }
  r.section = DecodeCp936(parser.GetSectionName());
  r.outcome = RvaConversion::kConverted;
  return r;
}
