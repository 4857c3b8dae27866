// CPeParser: the navigator over one mapped image. It finds the headers, the
// section table and the data directories, translates RVAs to file offsets and
// renders the image's tables as table text. It reads the headers where the
// system loader finds them. Every read goes through the bounded accessor over
// the file's bytes: a header that does not fit gives null, a walk ends at the
// end of the file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/ImageBytes.h"
#include "format/PeKind.h"
#include "format/PeStructs.h"
#include "format/PeTraits.h"
#include "format/SectionIndex.h"

struct ImportDescriptor;

class CPeParser {
 public:
  CPeParser() = default;
  virtual ~CPeParser() = default;
  CPeParser(const CPeParser&) = default;
  CPeParser& operator=(const CPeParser&) = default;

  // ---- attachment and navigation -------------------------------------------
  // kind and base as the loader gives them; size is the size of the file:
  // nothing past it is read or shown.
  // The bytes are read only: AddSection refuses on them.
  void Attach(int kind, uint8_t* base, uint64_t size);
  // The same, on bytes that AddSection may write (a copy of the headers).
  void AttachWritable(int kind, uint8_t* base, uint64_t size);
  // The same image as `other`, sharing its section index (built there once).
  void AttachLike(CPeParser& other);
  // Drops the image: the parser then holds none (kind 0, no base).
  void Detach() { Attach(PE_NOT_EXECUTABLE, nullptr, 0); }

  int GetKind() const { return m_nKind; }
  const uint8_t* GetBase() const { return m_pBase; }
  const ImageBytes& Bytes() const { return m_image; }
  // PE32 or PE64 layout of the attached image; null for other kinds.
  const PeForm* Form() const { return m_pForm; }
  bool HoldsImage() const { return m_pBase != nullptr; }
  bool HoldsPeImage() const { return m_pBase != nullptr && m_pForm != nullptr; }

  // The DOS header when all 64 bytes lie in the file.
  const IMAGE_DOS_HEADER* GetDosHeader();
  // The NT headers (their Signature first) when the signature lies in the file.
  const uint8_t* GetNtHeaders();
  // The file header when it lies wholly in the file.
  const IMAGE_FILE_HEADER* GetFileHeader();
  // PE32 or PE64: the optional header when its fixed size (224 or 240 bytes)
  // lies wholly in the file. Null for other kinds.
  const void* GetOptionalHeader();
  // SizeOfOptionalHeader of the file header, when it lies in the file.
  std::optional<uint16_t> SizeOfOptionalHeader();
  // The first section header (NT headers + 24 + SizeOfOptionalHeader), when
  // it lies in the file; null for other kinds.
  const IMAGE_SECTION_HEADER* GetSectionTable();
  // The number of section headers of the table that lie in the file, at
  // most NumberOfSections.
  int GetSectionCount();
  // Section header i, when i < GetSectionCount().
  const IMAGE_SECTION_HEADER* GetSectionHeader(int i);
  // The entries of the data directory: min(NumberOfRvaAndSizes, 16) at their
  // fixed place after the optional header's fixed fields, as far as the file
  // holds them. SizeOfOptionalHeader does not limit them (the section table
  // may overlap them).
  int DataDirectoryCount();
  // The first of DataDirectoryCount() entries; null when there are none.
  const IMAGE_DATA_DIRECTORY* GetDataDirectory();
  // Entry `index` (0..15) of the data directory, when the image holds it;
  // nothing when the entry is absent or does not fit.
  std::optional<IMAGE_DATA_DIRECTORY> DirectoryEntry(int index);
  // File offsets of the import (entry 1) and export (entry 0) directories;
  // 0 when absent or not placed (the visible answer: walks use the forms
  // below, for which offset 0 is a place).
  uint32_t GetImportDirectory();
  uint32_t GetExportDirectory();
  // The file offset of directory entry `index`; nothing when the entry is
  // absent, its VirtualAddress is 0 or it is not placed.
  std::optional<uint32_t> DirectoryOffset(int index);
  std::optional<uint32_t> ImportDirectoryOffset() { return DirectoryOffset(1); }
  std::optional<uint32_t> ExportDirectoryOffset() { return DirectoryOffset(0); }

  // File offsets of the header areas, whether or not they fit; nothing when
  // the image has no such header for its kind (or the field that places it
  // is not in the file).
  std::optional<uint64_t> NtHeadersOffset();
  std::optional<uint64_t> OptionalHeaderOffset();
  std::optional<uint64_t> SectionTableOffset();
  std::optional<uint64_t> DataDirectoryOffset();

  // ---- address translation and names ---------------------------------------
  // The file offset at which the loader finds an RVA; nothing when it is not
  // placed. A section holds an RVA from its VirtualAddress up to the next
  // section's (the last one up to SizeOfImage); its raw data begins at
  // PointerToRawData rounded down to a multiple of 0x200 when FileAlignment
  // is at least 0x200, as the loader reads it. An RVA below the first section
  // and inside the headers is at its own offset. Walks translate through this
  // (offset 0 is a real place); on success the section is kept for
  // GetSectionName.
  std::optional<uint64_t> RvaToOffset(uint64_t rva);
  // The same with the end of the raw data behind it.
  std::optional<SectionIndex::Placement> Place(uint64_t rva);
  // The visible answer of the pages: RvaToOffset, or 0 when not placed (and
  // for RvaToFoa, when the offset does not fit 32 bits).
  uint32_t RvaToFoa(uint32_t rva);
  uint64_t RvaToFoa64(uint64_t rva);
  // Reads len bytes at an RVA as the loader sees them: the file's bytes up to
  // the end of the raw data, zeros after (a section's virtual tail). Gives the
  // file offset of the RVA; nothing, with `out` unspecified, when the RVA is
  // not placed or the file ends before the raw data it needs.
  std::optional<uint64_t> ReadRva(uint64_t rva, void* out, uint64_t len);
  template <class T>
  std::optional<T> ValueAtRva(uint64_t rva) {
    T v;
    if (!ReadRva(rva, &v, sizeof(T))) return std::nullopt;
    return v;
  }
  // The zero-terminated text at an RVA (raw bytes), as the loader sees it:
  // it ends at its NUL, where the raw data ends (zeros follow) or at the end
  // of the file. Nothing when the RVA is not placed.
  std::optional<std::string_view> CStringAtRva(uint64_t rva);
  // Whether the last RVA translated lay in the headers.
  bool LastPlacedInHeaders() const { return m_nLastSection == SectionIndex::kHeaders; }
  // The name of the section that held the last RVA translated (as stored,
  // up to 8 bytes), or "" before any.
  std::string GetSectionName();
  // The index of the section that holds an RVA, or -1.
  int SectionHolding(uint64_t rva);
  // The section index of this image (built on first use).
  std::shared_ptr<const SectionIndex> GetSectionIndex();
  // The raw bytes of a section's 8-byte name, up to the first zero byte.
  static std::string SectionNameText(const IMAGE_SECTION_HEADER& header);
  uint64_t GetImageBase();
  // The raw bytes of the DLL name of a descriptor; empty when its RVA is not
  // placed.
  std::string GetDllName(const IMAGE_IMPORT_DESCRIPTOR& descriptor);

  uint32_t CachedSectionAlignment() const { return m_dwSectionAlignment; }
  uint32_t CachedFileAlignment() const { return m_dwFileAlignment; }

  // ---- value helpers --------------------------------------------------------
  static std::string Hex32(uint32_t value);
  static std::string Hex8(uint8_t value);
  // 8 digits, preceded by the high half without its leading zeros when that
  // is not zero.
  static std::string Hex64(uint32_t low, uint32_t high);
  static std::string Hex64(uint64_t value) {
    return Hex64(static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32));
  }
  // The same digits written into a caller's buffer (for renderers that put a
  // row together before appending it); each returns the end. PutHex writes
  // exactly `digits` digits; PutHex64 at most 16.
  static char* PutHex(char* out, uint64_t value, int digits);
  static char* PutHex64(char* out, uint64_t value);
  static uint32_t ParseHex(std::string_view text);
  // alignment must not be 0.
  static uint32_t AlignUp(uint32_t value, uint32_t alignment);

  // ---- renderers (table text) -----------------------------------------------
  // One row of the section list (without its final '|'), and all of them.
  static std::string SectionRow(const IMAGE_SECTION_HEADER& header);
  std::string SectionTableText();
  std::string DataDirectoryText();
  // The import pages from one walk of the import table (ImportDescriptors):
  // the descriptor rows, and the thunk rows of every descriptor row in order.
  // The forms without an argument walk the table themselves.
  static std::string ImportDescriptorText(const std::vector<ImportDescriptor>& descriptors);
  std::vector<std::string> ThunkTexts(const std::vector<ImportDescriptor>& descriptors) const;
  std::string ImportDescriptorText();
  std::vector<std::string> ThunkTexts();
  // The thunk rows of descriptor `index` (as ThunkTexts gives them).
  std::string ThunkText(int index);
  std::string ExportText();
  // Hex dump of [p, p + n), cut at the end of the file; empty when p is
  // null or outside the file, or n is 0.
  std::string HexDumpText(const uint8_t* p, uint64_t n);
  static std::string CharCell(uint8_t b);

  // ---- header edit ----------------------------------------------------------
  // Writes `header` into the slot after the last section header, adds 1 to
  // NumberOfSections and sets SizeOfImage, each through the bounded accessor.
  // The image must be writable and the caller has checked that the slot is
  // free. False, with nothing written, when a store would not fit.
  bool AddSection(const IMAGE_SECTION_HEADER& header, uint32_t sizeOfImage);

 protected:
  uint32_t SizeOfImageField();
  uint32_t FileAlignmentField();
  // Called after the section table or SizeOfImage changed in place.
  void InvalidateSectionIndex() { m_sectionIndex.reset(); }

  int m_nKind = PE_NOT_EXECUTABLE;
  const PeForm* m_pForm = nullptr;
  int m_nLastSection = -1;  // the section of the last RVA translated
  uint8_t* m_pBase = nullptr;
  uint32_t m_dwSectionAlignment = 0;
  uint32_t m_dwFileAlignment = 0;
  ImageBytes m_image;

 private:
  std::shared_ptr<const SectionIndex> m_sectionIndex;
};
