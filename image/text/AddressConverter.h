// The address converter: an RVA typed in hexadecimal becomes its file offset,
// its virtual address at the preferred image base and its section's name.
#pragma once

#include <string>
#include <string_view>

class CPeParser;

struct RvaConversion {
  enum Outcome {
    kBadInput,    // not a hexadecimal RVA of one to eight digits: message says why
    kNothing,     // an RVA that is 0 or in no section, or no image held: nothing shows
    kConverted,
  };
  Outcome outcome = kNothing;
  std::string foa;      // Hex32 (PE32) or Hex64 (PE64)
  std::string va;
  std::string section;  // the section's name, decoded, as it shows (not escaped); kInHeadersText in the headers
  std::string message;  // kBadInput only: what is wrong with the input, for the user
};

// The section cell of an RVA that lies in the headers.
inline constexpr std::string_view kInHeadersText = "(PE头)";

// What the user typed, as the converter reads it: blanks around the value
// and a leading "0x" or "0X" are dropped.
std::string_view RvaDigits(std::string_view input);

RvaConversion ConvertRva(CPeParser& parser, std::string_view input);
