// `quillet-dump FILE --disasm WHERE [--count N]`: the code at the entry point,
// an RVA, an export or a TLS callback, one instruction a line (VA, bytes,
// instruction, the target's name), or as the "disassembly" member of the
// file's JSON.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class CPeParser;
class JsonWriter;
class Out;

struct DisasmRequest {
  std::string where;  // "entry", an RVA ("0x1010"), "export:NAME" or "tls:N"
  size_t count = 32;
};

inline constexpr size_t kMaxDisasmCount = 1000000;

// The count --count takes: a decimal number from 1 to kMaxDisasmCount.
std::optional<size_t> ParseDisasmCount(std::string_view text);
// Whether WHERE has one of the four forms (the file decides whether it names code).
bool IsDisasmWhere(std::string_view text);

// The text lines; false, with `problem` set, when WHERE names no place of
// the file or nothing could be decoded there.
bool PrintDisassembly(Out& out, const CPeParser& parser, const DisasmRequest& request, std::string& problem);

// The member "disassembly" of the file's object: the listing, or null when
// WHERE names no place of the file (false, `problem` set).
bool WriteDisassemblyJson(JsonWriter& w, const CPeParser& parser, const DisasmRequest& request, std::string& problem);
