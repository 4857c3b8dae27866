// The text of an enumerator from a table of texts in enumerator order, for
// the walks' reasons why a table ended ("complete", "past file", ...): one
// spelling, words in lower case; the JSON makes its names from it
// (JsonEnumName: "past file" -> "pastFile").
#pragma once

#include <cstddef>

template <class E, size_t N>
const char* EnumText(E value, const char* const (&texts)[N]) {
  const auto i = static_cast<size_t>(value);
  return i < N ? texts[i] : "";
}
