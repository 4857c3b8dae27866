// The translation of RVAs to sections of one image, built once per load and
// shared by everything that reads the image: one binary search per RVA, also
// for tables of 65,535 sections.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class SectionIndex {
 public:
  struct Section {
    uint32_t virtualAddress;
    uint32_t rawStart;  // where the loader reads the section's raw data from
  };

  // Section i holds an RVA when VirtualAddress(i) <= rva and rva lies below
  // the VirtualAddress of section i + 1 (for the last section: rva <=
  // sizeOfImage); the first such section in table order wins.
  SectionIndex(std::vector<Section> sections, uint32_t sizeOfImage);

  // The index of the section that holds an RVA, or -1.
  int Holding(uint64_t rva) const;
  const Section& At(int i) const { return m_sections[static_cast<size_t>(i)]; }
  // The file offset of an RVA held by section i.
  uint64_t Foa(int i, uint64_t rva) const { return rva - At(i).virtualAddress + At(i).rawStart; }
  int Count() const { return static_cast<int>(m_sections.size()); }

 private:
  std::vector<Section> m_sections;
  std::vector<uint64_t> m_points;  // sorted starts of the pieces of the RVA space
  std::vector<int> m_owner;        // section owning piece k, or -1
};
