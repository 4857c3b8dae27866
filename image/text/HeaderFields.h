// The header fields of an image, as the header page and quillet-dump show
// them: which field, its label and its value text, in the page's order. Only
// the fields that the kind has and whose bytes lie in the file are given.
// Which control shows a field is the page's business, not this one's.
#pragma once

#include <string>
#include <vector>

class CPeParser;

enum class HeaderFieldName {
  kHeaderSize,  // the size of IMAGE_DOS_HEADER, always 64
  kStubSize,    // e_lfanew less 64
  kCs,
  kIp,
  kSs,
  kSp,
  kNumberOfSections,
  kTimeDateStamp,
  kSizeOfOptionalHeader,
  kCharacteristics,
  kSizeOfCode,
  kAddressOfEntryPoint,
  kSectionAlignment,
  kSizeOfImage,
  kImageBase,
  kFileAlignment,
  kBaseOfCode,
  kSizeOfHeaders,
  kCheckSum,
  kBaseOfData,  // PE32 only
};

struct HeaderField {
  HeaderFieldName name;
  const char* label;  // the page's label
  std::string value;
};

std::vector<HeaderField> HeaderFieldsOf(const CPeParser& parser);
