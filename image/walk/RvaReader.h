// Reads of image bytes by RVA and by virtual address for the directory walks.
// Every RVA these walks follow is translated here, through
// CPeParser::RvaToOffset, so that the walks read exactly what the loader maps;
// the bytes themselves are read through the bounded accessor.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "format/ImageBytes.h"
#include "format/PeParser.h"

class RvaReader {
 public:
  explicit RvaReader(CPeParser& parser);

  CPeParser& Parser() const { return m_parser; }
  const ImageBytes& Bytes() const { return m_parser.Bytes(); }
  uint64_t ImageBase() const { return m_imageBase; }

  // The file offset at which the loader finds an RVA; nothing when it is not
  // placed. The headers are mapped at RVA 0, so an RVA below SizeOfHeaders
  // that no section holds is its own offset.
  std::optional<uint64_t> Offset(uint64_t rva) const;

  // The RVA of a virtual address (VA - ImageBase), when the VA lies at or
  // above the image base and below 4 GiB past it.
  std::optional<uint32_t> VaToRva(uint64_t va) const;

  // A plain value at an RVA, when it is placed and lies wholly in the file.
  template <class T>
  std::optional<T> Value(uint64_t rva) const {
    const auto off = Offset(rva);
    if (!off) return std::nullopt;
    return Bytes().template Value<T>(*off);
  }

  // A pointer-sized value (4 bytes on PE32, 8 on PE64) at an RVA.
  std::optional<uint64_t> Pointer(uint64_t rva) const;
  uint32_t PointerSize() const { return m_pointerSize; }

  // The bytes of [rva, rva + len) from where the RVA is placed, cut at the
  // end of the file; empty when not placed.
  std::span<const uint8_t> Clip(uint64_t rva, uint64_t len) const;

  // The name of the section holding an RVA as stored (up to 8 bytes); empty
  // when no section holds it.
  std::string SectionOf(uint64_t rva) const;

 private:
  CPeParser& m_parser;
  uint64_t m_imageBase = 0;
  uint32_t m_pointerSize = 4;
  uint64_t m_sizeOfHeaders = 0;
};
