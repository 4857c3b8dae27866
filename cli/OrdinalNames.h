// The names that the import hash gives to imports by ordinal from the few
// DLLs whose ordinals are fixed and well known.
#pragma once

#include <cstdint>
#include <string_view>

// The function's name, or null when the DLL (its name in lower case, with its
// extension) or the ordinal is not in the tables.
const char* OrdinalName(std::string_view dllLower, uint16_t ordinal);
