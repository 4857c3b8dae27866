// The address converter: an RVA typed in hexadecimal becomes its file offset,
// its virtual address at the preferred image base and its section's name.
#pragma once

#include <string>
#include <string_view>

class CPeParser;

struct RvaConversion {
  enum Outcome {
    kClearInput,  // empty or longer than eight characters: the input is cleared
    kNothing,     // not a usable RVA (0, not hexadecimal, in no section): nothing shows
    kConverted,
  };
  Outcome outcome = kNothing;
  std::string foa;      // Hex32 (PE32) or Hex64 (PE64)
  std::string va;
  std::string section;  // the section's name, decoded, as it shows (not escaped); kInHeadersText in the headers
};

// The section cell of an RVA that lies in the headers.
inline constexpr std::string_view kInHeadersText = "(PE头)";

RvaConversion ConvertRva(CPeParser& parser, std::string_view input);
