// The header fields that the header page shows for an image: control id,
// label and value text, in the page's order. Only the fields that the kind
// has and whose bytes lie in the mapping are given.
#pragma once

#include <string>
#include <vector>

class CPeParser;

struct HeaderField {
  int id;             // the value control of the header page
  const char* label;  // the page's label
  std::string value;
};

std::vector<HeaderField> HeaderFieldsOf(CPeParser& parser);

// The value controls of the header page, every one that HeaderFieldsOf can fill.
const std::vector<int>& HeaderFieldIds();
