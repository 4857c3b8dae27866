// One instruction at a time for one machine, behind the libraries that decode
// it (Zydis for i386 and AMD64, Capstone for ARM64 and Thumb-2). Inside the
// code library only: CodeReader is what the rest of the program uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct DecodedInstruction {
  uint8_t length = 0;
  std::string text;      // the whole instruction (Intel syntax on x86)
  std::string mnemonic;  // the library's name of the operation
  // A branch's or call's destination, and an address the instruction reads,
  // writes or loads (a RIP-relative or absolute memory operand, an immediate
  // that may be an address); both VAs.
  std::optional<uint64_t> branch;
  std::optional<uint64_t> data;
  // A memory operand whose address is known (the slot behind `jmp [slot]`).
  bool dataIsMemory = false;
  bool isJump = false;  // an unconditional jump
};

class InstructionDecoder {
 public:
  virtual ~InstructionDecoder() = default;
  // Decodes the instruction at the start of [p, p + n), at address va; false
  // when the bytes are not one whole instruction (invalid, or cut by n).
  virtual bool Decode(const uint8_t* p, size_t n, uint64_t va, DecodedInstruction& out) = 0;
  // Bytes an undecodable place takes: 1 on x86, 4 on ARM64, 2 on Thumb.
  virtual unsigned Unit() const = 0;
  // The longest instruction, the bytes to have at hand before decoding one.
  virtual unsigned Longest() const = 0;
};

// The decoder for a file header's Machine; null for machines not decoded.
std::unique_ptr<InstructionDecoder> MakeZydisDecoder(bool amd64);
std::unique_ptr<InstructionDecoder> MakeCapstoneDecoder(bool arm64);
