/*
 * Navigates a PE image in memory through the bounds-checked ImageBytes accessor. Header offsets
 * are derived from e_lfanew and fixed header sizes, and every pointer or value is read with At,
 * Value or Array, which yield null or nothing when the bytes do not fit. Translating an RVA uses
 * an interval index over the section table that is built on demand. Attach and
 * InvalidateSectionIndex mark the index stale, and the next SectionHolding rebuilds it. The Get
 * methods also store the pointers they return in member fields.
 */
#include "PeParser.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Skips the 4-byte Signature.
constexpr uint64_t kFileHeaderAt = 4;       // from the NT headers
// The 4-byte Signature plus the 20-byte IMAGE_FILE_HEADER.
constexpr uint64_t kOptionalHeaderAt = 24;  // from the NT headers

}  // namespace

void CPeParser::Attach(int kind, uint8_t* base, uint64_t size) {
  m_nKind = kind;
  m_pBase = base;
  m_image = ImageBytes(base, size);
  // The section ranges of the previous mapping no longer apply.
  m_sectionIndexValid = false;
}

const IMAGE_DOS_HEADER* CPeParser::GetDosHeader() {
  m_pDosHeader = m_image.At<IMAGE_DOS_HEADER>(0);
  return m_pDosHeader;
}

std::optional<uint64_t> CPeParser::NtHeadersOffset() {
  if (!IsPeKind(m_nKind)) return std::nullopt;
  // The e_lfanew value is not checked against the mapping; later reads through At or Value decide
  // whether anything lies at that offset.
  const auto lfanew = m_image.Value<uint32_t>(offsetof(IMAGE_DOS_HEADER, e_lfanew));
  if (!lfanew) return std::nullopt;
  return *lfanew;
}

std::optional<uint64_t> CPeParser::OptionalHeaderOffset() {
  const auto nt = NtHeadersOffset();
  if (!nt) return std::nullopt;
  return *nt + kOptionalHeaderAt;
}

std::optional<uint64_t> CPeParser::SectionTableOffset() {
  const auto nt = NtHeadersOffset();
  if (!nt) return std::nullopt;
  // The optional header ends the NT headers, so the table follows them directly: 248 bytes for
  // PE32, 264 for PE64.
  return *nt + (m_nKind == PE_64 ? sizeof(IMAGE_NT_HEADERS64) : sizeof(IMAGE_NT_HEADERS32));
}

std::optional<uint64_t> CPeParser::DataDirectoryOffset() {
  const auto opt = OptionalHeaderOffset();
  if (!opt) return std::nullopt;
  return *opt + (m_nKind == PE_64 ? offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory)
                                  : offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory));
}

const uint8_t* CPeParser::GetNtHeaders() {
  const auto nt = NtHeadersOffset();
  // Only the 4-byte signature has to fit for a pointer to come back.
  m_pNtHeaders = nt ? reinterpret_cast<const uint8_t*>(m_image.At<uint32_t>(*nt)) : nullptr;
  return m_pNtHeaders;
}

const IMAGE_FILE_HEADER* CPeParser::GetFileHeader() {
  const auto nt = NtHeadersOffset();
  m_pFileHeader = nt ? m_image.At<IMAGE_FILE_HEADER>(*nt + kFileHeaderAt) : nullptr;
  return m_pFileHeader;
}

const void* CPeParser::GetOptionalHeader() {
  const auto opt = OptionalHeaderOffset();
  if (!opt) return nullptr;
  if (m_nKind == PE_64) {
    const auto* h = m_image.At<IMAGE_OPTIONAL_HEADER64>(*opt);
    m_pOptionalHeader64 = h;
    // The cached alignments change only when the whole header fits; otherwise the earlier values
    // stay.
    if (h) {
      m_dwSectionAlignment = h->SectionAlignment;
      m_dwFileAlignment = h->FileAlignment;
    }
    return h;
  }
  const auto* h = m_image.At<IMAGE_OPTIONAL_HEADER32>(*opt);
  m_pOptionalHeader32 = h;
  if (h) {
    m_dwSectionAlignment = h->SectionAlignment;
    m_dwFileAlignment = h->FileAlignment;
  }
  return h;
}

const IMAGE_OPTIONAL_HEADER32* CPeParser::GetOptionalHeader32() {
  return m_nKind == PE_32 ? static_cast<const IMAGE_OPTIONAL_HEADER32*>(GetOptionalHeader()) : nullptr;
}

const IMAGE_OPTIONAL_HEADER64* CPeParser::GetOptionalHeader64() {
  return m_nKind == PE_64 ? static_cast<const IMAGE_OPTIONAL_HEADER64*>(GetOptionalHeader()) : nullptr;
}

const IMAGE_SECTION_HEADER* CPeParser::GetSectionTable() {
  // Kinds that are not PE return the cached value without reading anything.
  if (!IsPeKind(m_nKind)) return m_pSectionTable;
  const auto table = SectionTableOffset();
  m_pSectionTable = table ? m_image.At<IMAGE_SECTION_HEADER>(*table) : nullptr;
  return m_pSectionTable;
}

int CPeParser::GetSectionCount() {
  const IMAGE_FILE_HEADER* fh = GetFileHeader();
  const auto table = SectionTableOffset();
  if (fh == nullptr || !table) return 0;
  // Fit clamps the declared count to the headers that lie wholly in the mapping; for example, 5
  // declared with room for 3 gives 3.
  return static_cast<int>(m_image.Fit<IMAGE_SECTION_HEADER>(*table, fh->NumberOfSections));
}

const IMAGE_SECTION_HEADER* CPeParser::GetSectionHeader(int i) {
  if (i < 0 || i >= GetSectionCount()) return nullptr;
  // SectionTableOffset has a value here, because GetSectionCount returned more than i only after
  // reading it.
  return m_image.At<IMAGE_SECTION_HEADER>(*SectionTableOffset() + uint64_t(i) * sizeof(IMAGE_SECTION_HEADER));
}

const IMAGE_DATA_DIRECTORY* CPeParser::GetDataDirectory() {
  const auto dd = DataDirectoryOffset();
  if (!dd) return nullptr;
  return m_image.Array<IMAGE_DATA_DIRECTORY>(*dd, IMAGE_NUMBEROF_DIRECTORY_ENTRIES);
}

namespace {

// The VirtualAddress of one data directory entry, 0 when it cannot be read.
uint32_t DirectoryRva(const ImageBytes& image, std::optional<uint64_t> dd, int index) {
  if (!dd) return 0;
  // VirtualAddress is the first field of an entry, so one uint32 read at the entry's offset yields
  // it.
  return image.Value<uint32_t>(*dd + uint64_t(index) * sizeof(IMAGE_DATA_DIRECTORY)).value_or(0);
}

}  // namespace

std::optional<IMAGE_DATA_DIRECTORY> CPeParser::DirectoryEntry(int index) {
  const auto dd = DataDirectoryOffset();
  if (!dd || index < 0 || index >= IMAGE_NUMBEROF_DIRECTORY_ENTRIES) return std::nullopt;
  return m_image.Value<IMAGE_DATA_DIRECTORY>(*dd + uint64_t(index) * sizeof(IMAGE_DATA_DIRECTORY));
}

uint32_t CPeParser::GetImportDirectory() {
  const uint32_t rva = DirectoryRva(m_image, DataDirectoryOffset(), 1);
  // An RVA of 0 means the directory is absent; RvaToFoa also gives 0 when no section holds the
  // RVA.
  return rva == 0 ? 0 : RvaToFoa(rva);
}

uint32_t CPeParser::GetExportDirectory() {
  const uint32_t rva = DirectoryRva(m_image, DataDirectoryOffset(), 0);
  return rva == 0 ? 0 : RvaToFoa(rva);
}

uint32_t CPeParser::SizeOfImageField() {
  const auto opt = OptionalHeaderOffset();
  if (!opt) return 0;
  static_assert(offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfImage) == offsetof(IMAGE_OPTIONAL_HEADER64, SizeOfImage));
  return m_image.Value<uint32_t>(*opt + offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfImage)).value_or(0);
}

uint64_t CPeParser::GetImageBase() {
  const auto opt = OptionalHeaderOffset();
  if (!opt) return 0;
  if (m_nKind == PE_64)
    return m_image.Value<uint64_t>(*opt + offsetof(IMAGE_OPTIONAL_HEADER64, ImageBase)).value_or(0);
  // The PE32 ImageBase is 32 bits wide and is widened here.
  return m_image.Value<uint32_t>(*opt + offsetof(IMAGE_OPTIONAL_HEADER32, ImageBase)).value_or(0);
}

// Section i holds an RVA when VirtualAddress(i) <= rva and rva lies below the
// VirtualAddress of section i + 1 (for the last section: rva <= SizeOfImage);
// the first such section in table order wins. The index turns these ranges
// into disjoint pieces, each owned by the lowest section that covers it, so a
// translation is one binary search even for tables of 65,535 sections.
void CPeParser::BuildSectionIndex() {
  // The index is set valid first, so an image with no usable sections is not rebuilt on every
  // lookup.
  m_sectionIndexValid = true;
  m_indexPoints.clear();
  m_indexOwner.clear();
  const int n = GetSectionCount();
  if (n == 0) return;

  struct Range {
    uint64_t begin, end;
  };
  std::vector<Range> ranges(static_cast<size_t>(n), Range{0, 0});
  const uint64_t limit = SizeOfImageField();
  for (int i = 0; i < n; ++i) {
    const uint64_t va = GetSectionHeader(i)->VirtualAddress;
    // The last end is SizeOfImage + 1 so that an RVA equal to SizeOfImage still falls inside; for
    // example, VAs 0x1000 and 0x3000 with SizeOfImage 0x5000 give [0x1000,0x3000) and
    // [0x3000,0x5001).
    const uint64_t end = i + 1 < n ? GetSectionHeader(i + 1)->VirtualAddress : limit + 1;
    // A section whose VA is not below the next VA keeps the empty range {0,0} and owns nothing.
    if (va < end) ranges[static_cast<size_t>(i)] = {va, end};
  }

  for (const Range& r : ranges) {
    if (r.begin < r.end) {
      m_indexPoints.push_back(r.begin);
      m_indexPoints.push_back(r.end);
    }
  }
  std::sort(m_indexPoints.begin(), m_indexPoints.end());
  // Duplicates are dropped so that every piece between neighbouring points has a positive length.
  m_indexPoints.erase(std::unique(m_indexPoints.begin(), m_indexPoints.end()), m_indexPoints.end());
  if (m_indexPoints.size() < 2) return;
  const size_t pieces = m_indexPoints.size() - 1;
  // -1 marks a piece that no section covers, a gap between ranges.
  m_indexOwner.assign(pieces, -1);

  // next[k]: the first piece at or after k that has no owner yet.
  std::vector<size_t> next(pieces + 1);
  for (size_t k = 0; k <= pieces; ++k) next[k] = k;
  // A union-find with path compression: claimed pieces are skipped without being visited again, so
  // the whole assignment stays close to linear.
  auto find = [&](size_t k) {
    size_t root = k;
    while (next[root] != root) root = next[root];
    while (next[k] != root) {
      const size_t up = next[k];
      next[k] = root;
      k = up;
    }
    return root;
  };
  for (int i = 0; i < n; ++i) {
    const Range& r = ranges[static_cast<size_t>(i)];
    if (r.begin >= r.end) continue;
    const size_t first = static_cast<size_t>(
        std::lower_bound(m_indexPoints.begin(), m_indexPoints.end(), r.begin) - m_indexPoints.begin());
    const size_t last = static_cast<size_t>(
        std::lower_bound(m_indexPoints.begin(), m_indexPoints.end(), r.end) - m_indexPoints.begin());
    // Sections claim pieces in table order, so the lowest index wins. For example, VAs 0x1000,
    // 0x4000, 0x2000, 0x5000 give sections 0 and 2 the overlapping stretch [0x2000,0x4000);
    // section 0 claims it, and section 2 gets only [0x4000,0x5000).
    for (size_t k = find(first); k < last; k = find(k)) {
      m_indexOwner[k] = i;
      // Links the claimed piece to its right-hand neighbour so later finds step past it.
      next[k] = k + 1;
    }
  }
}

int CPeParser::SectionHolding(uint64_t rva) {
  if (!m_sectionIndexValid) BuildSectionIndex();
  if (m_indexOwner.empty()) return -1;
  // The piece holding rva starts at the last point not above it. An RVA below the first point, or
  // at or past the last point, gives -1.
  const auto it = std::upper_bound(m_indexPoints.begin(), m_indexPoints.end(), rva);
  if (it == m_indexPoints.begin()) return -1;
  const size_t k = static_cast<size_t>(it - m_indexPoints.begin()) - 1;
  return k < m_indexOwner.size() ? m_indexOwner[k] : -1;
}

uint32_t CPeParser::RvaToFoa(uint32_t rva) {
  return static_cast<uint32_t>(RvaToFoa64(rva));
}

uint64_t CPeParser::RvaToFoa64(uint64_t rva) {
  // Returns 0 for kinds that are not PE and for RVAs wider than 32 bits.
  if (!IsPeKind(m_nKind) || rva > 0xFFFFFFFFu) return 0;
  const int i = SectionHolding(rva);
  if (i < 0) return 0;
  const IMAGE_SECTION_HEADER* h = GetSectionHeader(i);
  // GetSectionName reports the section of the last successful translation; a failed one leaves the
  // name unchanged.
  m_strSectionName = SectionNameText(*h);
  // For example, rva 0x2010 in a section with VirtualAddress 0x2000 and PointerToRawData 0x600
  // maps to 0x610.
  return rva - h->VirtualAddress + h->PointerToRawData;
}

std::string CPeParser::SectionNameText(const IMAGE_SECTION_HEADER& header) {
  const void* nul = std::memchr(header.Name, 0, sizeof header.Name);
  // A full 8-byte name has no zero byte, so its length is capped at 8.
  const size_t len = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - header.Name) : sizeof header.Name;
  return std::string(reinterpret_cast<const char*>(header.Name), len);
}

std::string CPeParser::GetDllName(const IMAGE_IMPORT_DESCRIPTOR& descriptor) {
  const uint32_t foa = RvaToFoa(descriptor.Name);
  // A file offset of 0 is treated as a failed translation.
  if (foa == 0) return {};
  return std::string(m_image.CString(foa));
}

// The next SectionHolding call rebuilds the index from the current headers.
void CPeParser::InvalidateSectionIndex() { m_sectionIndexValid = false; }
