// The translation of RVAs to file offsets of one image, built once per load
// and shared by everything that reads the image: one binary search per RVA,
// also for tables of 65,535 sections. An RVA below the first section and
// inside the headers is at the same offset, as the loader maps the headers at
// RVA 0; a section's bytes past its raw data are zeros in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "format/ImageBytes.h"

class SectionIndex {
 public:
  struct Section {
    uint32_t virtualAddress;
    uint32_t rawStart;  // where the loader reads the section's raw data from
    uint64_t rawEnd;    // where its raw data ends (PointerToRawData + SizeOfRawData)
  };

  // Where an RVA lies in the file: its offset, and the end of the raw data
  // that backs it (of the headers, or of a section whose raw data ends before
  // the section does; UINT64_MAX when the section is backed to its end). From
  // rawEnd on, up to the end of the section, memory holds zeros, not what
  // follows in the file.
  struct Placement {
    uint64_t offset = 0;
    uint64_t rawEnd = 0;
    int section = -1;  // the holding section, or kHeaders
  };
  static constexpr int kHeaders = -2;

  // Section i holds an RVA when VirtualAddress(i) <= rva and rva lies below
  // the VirtualAddress of section i + 1 (for the last section: rva <=
  // sizeOfImage); the first such section in table order wins.
  // headerEnd: the RVAs below it that no section holds lie in the headers
  // (the caller limits it to below the first section); headerRawEnd: where
  // the file's bytes for them end (zeros follow in memory).
  SectionIndex(std::vector<Section> sections, uint32_t sizeOfImage, uint64_t headerEnd = 0, uint64_t headerRawEnd = 0);

  // The index of the section that holds an RVA, or -1.
  int Holding(uint64_t rva) const;
  const Section& At(int i) const { return m_sections[static_cast<size_t>(i)]; }
  // The file offset of an RVA held by section i.
  uint64_t Foa(int i, uint64_t rva) const { return rva - At(i).virtualAddress + At(i).rawStart; }
  int Count() const { return static_cast<int>(m_sections.size()); }
  // Where the loader finds an RVA; nothing when neither a section nor the
  // headers hold it.
  std::optional<Placement> Place(uint64_t rva) const;
  // Copies len bytes from a placement as memory holds them: the file's bytes
  // up to rawEnd, zeros after. False when the file ends before rawEnd where
  // the bytes are needed.
  static bool Read(const ImageBytes& image, const Placement& place, void* out, uint64_t len);

 private:
  std::vector<Section> m_sections;
  std::vector<uint64_t> m_points;  // sorted starts of the pieces of the RVA space
  std::vector<int> m_owner;        // section owning piece k, or -1
  uint64_t m_headerEnd = 0;
  uint64_t m_headerRawEnd = 0;
  uint64_t m_sizeOfImage = 0;
};
