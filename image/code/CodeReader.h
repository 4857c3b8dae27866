// The code of one image, decoded forward (linearly) from an RVA: each
// instruction with its addresses, bytes, text and named target. The bytes
// are read as the loader sees them, through the parser's bounded reads: a
// section's tail past its raw data is zeros, nothing past the file is read.
// A place that does not decode is one `db` line and decoding goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "code/CodeNames.h"

class CPeParser;
class InstructionDecoder;

struct CodeInstruction {
  uint32_t rva = 0;
  uint64_t va = 0;
  std::optional<uint64_t> fileOffset;  // absent in a section's zero tail
  uint8_t length = 0;
  uint8_t bytes[16] = {};
  bool decoded = true;   // false: a `db` line
  std::string text;      // "sub rsp, 0x28", "db 0xff"
  std::string mnemonic;  // "sub", "db"
  // The destination of a branch or call, or the address a memory operand,
  // ADR or immediate refers to, when it lies in the image.
  std::optional<uint32_t> target;
  std::string targetName;           // empty when nothing names it
  const std::string* label = nullptr;  // a known function starts here
};

struct CodeListing {
  enum End : uint8_t {
    kCount,       // as many instructions as asked for
    kBudget,      // the byte budget is spent
    kSectionEnd,  // the section's bytes end
    kPastFile,    // the section's raw data runs past the end of the file
    kNotCode,     // the start lies in no section and not in the headers
    kNotDecoded,  // the file's machine is not one we decode
  };
  uint16_t machine = 0;
  uint32_t start = 0;
  std::vector<CodeInstruction> instructions;
  End end = kNotDecoded;
};

// "count", "budget", "sectionEnd", "pastFile", "notCode", "notDecoded".
const char* CodeEndName(CodeListing::End end);
// A sentence for people: "the section ends", ...
const char* CodeEndText(CodeListing::End end);
// "i386", "amd64", "arm64", "armnt", else the machine in hex ("0x1234").
std::string MachineName(uint16_t machine);

class CodeReader {
 public:
  // The parser and the names must outlive the reader.
  CodeReader(const CPeParser& parser, const CodeNames& names);
  ~CodeReader();
  CodeReader(const CodeReader&) = delete;
  CodeReader& operator=(const CodeReader&) = delete;

  bool Decodes() const { return m_decoder != nullptr; }
  uint16_t Machine() const { return m_machine; }
  // Decodes from rva on: at most `count` instructions, starting none at or
  // past rva + byteBudget.
  CodeListing Decode(uint32_t rva, size_t count, uint64_t byteBudget = 1u << 20);
  // The RVAs [first, second) of the section (or the headers) that holds rva,
  // as far as Decode reads from a start within it; nothing when no section
  // holds it.
  std::optional<std::pair<uint32_t, uint64_t>> Extent(uint32_t rva) const;

 private:
  struct Window;
  std::string NameOf(uint32_t target, bool branch);
  std::optional<uint32_t> RvaOf(uint64_t va) const;

  const CPeParser& m_parser;
  const CodeNames& m_names;
  uint16_t m_machine = 0;
  uint64_t m_imageBase = 0;
  uint64_t m_imageSize = 0;
  std::unique_ptr<InstructionDecoder> m_decoder;
  std::vector<uint64_t> m_sectionEnds;  // per section: where its bytes end
  uint64_t m_firstSection = UINT64_MAX;  // the lowest section start: the headers end there
  // Branch targets that are a jump through an import slot, named after it.
  std::unordered_map<uint32_t, std::string> m_thunks;
};
