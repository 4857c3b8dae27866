// Reads of image bytes by RVA and by virtual address for the directory walks,
// as the loader maps them: every RVA is translated by CPeParser (the headers
// at RVA 0, a section's raw data rounded as the loader rounds it), a
// section's bytes past its raw data (its virtual tail) read as zeros, and
// nothing at or past SizeOfImage is mapped. The bytes themselves are read
// through the bounded accessor.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/ImageBytes.h"
#include "format/PeParser.h"

class RvaReader {
 public:
  explicit RvaReader(const CPeParser& parser);

  const CPeParser& Parser() const { return m_parser; }
  const ImageBytes& Bytes() const { return m_parser.Bytes(); }
  uint64_t ImageBase() const { return m_imageBase; }

  // Where a directory's table starts, as every directory walk opens it: the
  // entry is held, its VirtualAddress is not 0 (nor its Size, when the walk
  // needs one) and the RVA is placed.
  struct Directory {
    uint32_t rva = 0;
    uint32_t size = 0;
    uint64_t offset = 0;  // the file offset of the RVA
  };
  std::optional<Directory> DirectoryStart(DirectoryIndex index, bool needsSize = false) const;

  // The file offset at which the loader finds an RVA; nothing when it is not
  // placed (CPeParser::RvaToOffset).
  std::optional<uint64_t> Offset(uint64_t rva) const { return m_parser.RvaToOffset(rva); }

  // The RVA of a virtual address (VA - ImageBase), when the VA lies at or
  // above the image base and below 4 GiB past it.
  std::optional<uint32_t> VaToRva(uint64_t va) const;

  // Whether [rva, rva + len) lies below SizeOfImage, in the image the loader maps.
  bool InImage(uint64_t rva, uint64_t len) const { return rva <= m_sizeOfImage && len <= m_sizeOfImage - rva; }

  // A plain value at an RVA as the loader sees it (zeros in a virtual tail);
  // nothing when it is not placed, not wholly in the image, or the file ends
  // before its raw data.
  template <class T>
  std::optional<T> Value(uint64_t rva) const {
    if (!InImage(rva, sizeof(T))) return std::nullopt;
    return m_parser.ValueAtRva<T>(rva);
  }

  // A pointer-sized value (4 bytes on PE32, 8 on PE64) at an RVA.
  std::optional<uint64_t> Pointer(uint64_t rva) const;
  uint32_t PointerSize() const { return m_pointerSize; }

  // The bytes of [rva, rva + len) as the loader maps them from where the RVA
  // is placed: the file's bytes up to the end of the raw data, zeros after
  // it (the virtual tail), up to SizeOfImage. When the file ends before the
  // raw data does, the bytes end with the file. `bytes` holds at most `most` of them and never
  // more than the file's size, however large len is. Nothing when the RVA is
  // not placed.
  struct Mapped {
    std::vector<uint8_t> bytes;
    uint64_t inFile = 0;  // how many of the len bytes the file holds
    uint64_t mapped = 0;  // how many of them the loader sees (in the file or zeros)
  };
  Mapped Read(uint64_t rva, uint64_t len, uint64_t most = UINT64_MAX) const;

  // The name of the section holding an RVA as stored (up to 8 bytes); empty
  // when no section holds it.
  std::string SectionOf(uint64_t rva) const;

 private:
  const CPeParser& m_parser;
  uint64_t m_imageBase = 0;
  uint32_t m_pointerSize = 4;
  uint64_t m_sizeOfImage = 0;
};
