// Tables built to blow a dump's text or its memory up, by name, for the
// benchmarks (make_sample_pe --hostile NAME) and the tests of the output
// bound. Their names point many entries at one long run or one shared name,
// or hold far more entries than a real file of their size:
//   import-names    2,000 descriptors whose names all point at one 100 KB run without a NUL
//   export-names    65,535 names over one such run
//   thunk-arrays    2,000 descriptors whose arrays start 4 bytes apart in one array of 30,000 entries
//   relocations     a million HIGHLOW entries, each patching one word of a 4 MB .text (no attack:
//                   a large table that must stay whole)
//   version-leaves  65,535 version resources sharing one version record of 57 KB
//   import-thunks   a million thunks (4 MB) sharing one 200-byte name of control characters
//   resource-names  a 50 KB resource tree whose 6,000 entries share one long name of control characters
//   tls-callbacks   775,000 TLS callbacks (3.1 MB) into a section whose name is control characters
//   delay-imports   620,000 delay-load entries (2.5 MB) sharing one 200-byte name of control characters
//   coff-symbols    1.6 million COFF symbols (29 MB) sharing one long name of the string table
//   import-dlls     no attack but a large ordinary table: a PE64 file importing 5,000 functions by
//                   name from 50 DLLs
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The file of that name; nothing for a name not listed above.
std::optional<std::vector<uint8_t>> HostileImage(std::string_view name);

// The names above, in order.
std::vector<std::string_view> HostileImageNames();

// The shapes of the five, with fewer entries when asked (the named
// files above hold as many as said there).
std::vector<uint8_t> ImportThunksImage(uint32_t thunks);
std::vector<uint8_t> ResourceNamesImage(uint32_t entries);
std::vector<uint8_t> TlsCallbacksImage(uint32_t callbacks);
std::vector<uint8_t> DelayImportsImage(uint32_t entries);
std::vector<uint8_t> CoffSymbolsImage(uint32_t symbols);
