// CPeParser: the navigator over one mapped image. It finds the headers, the
// section table and the data directories, translates RVAs to file offsets and
// renders the image's tables as table text. It reads the headers where the
// system loader finds them. Every read goes through the bounded accessor over
// the file's bytes: a header that does not fit gives null, a walk ends at the
// end of the file. Reading leaves the parser as it is (only RvaToFoa and
// RvaToFoa64 keep the section they placed, for GetSectionName), so the walks
// take it const and threads may read through one parser at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/DirectoryNames.h"
#include "format/HexText.h"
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
  void AttachLike(const CPeParser& other);
  // Drops the image: the parser then holds none (kind 0, no base).
  void Detach() { Attach(PE_NOT_EXECUTABLE, nullptr, 0); }

  int GetKind() const { return m_nKind; }
  const uint8_t* GetBase() const { return m_pBase; }
  const ImageBytes& Bytes() const { return m_image; }
  // PE32 or PE64 layout of the attached image; null for other kinds.
  const PeForm* Form() const { return m_pForm; }
  // The bits of a thunk that hold an ordinal (PE32's when no image is attached).
  uint64_t OrdinalMask() const { return (m_pForm ? m_pForm : &kPe32Form)->ordinalMask; }
  bool HoldsImage() const { return m_pBase != nullptr; }
  bool HoldsPeImage() const { return m_pBase != nullptr && m_pForm != nullptr; }

  // The DOS header when all 64 bytes lie in the file.
  const IMAGE_DOS_HEADER* GetDosHeader() const;
  // The NT headers (their Signature first) when the signature lies in the file.
  const uint8_t* GetNtHeaders() const;
  // The file header when it lies wholly in the file.
  const IMAGE_FILE_HEADER* GetFileHeader() const;
  // PE32 or PE64: the optional header when its fixed size (224 or 240 bytes)
  // lies wholly in the file. Null for other kinds.
  const void* GetOptionalHeader() const;
  // SizeOfOptionalHeader of the file header, when it lies in the file.
  std::optional<uint16_t> SizeOfOptionalHeader() const;
  // The first section header (NT headers + 24 + SizeOfOptionalHeader), when
  // it lies in the file; null for other kinds.
  const IMAGE_SECTION_HEADER* GetSectionTable() const;
  // The number of section headers of the table that lie in the file, at
  // most NumberOfSections.
  int GetSectionCount() const;
  // Section header i, when i < GetSectionCount().
  const IMAGE_SECTION_HEADER* GetSectionHeader(int i) const;
  // The entries of the data directory: min(NumberOfRvaAndSizes, 16) at their
  // fixed place after the optional header's fixed fields, as far as the file
  // holds them. SizeOfOptionalHeader does not limit them (the section table
  // may overlap them).
  int DataDirectoryCount() const;
  // The first of DataDirectoryCount() entries; null when there are none.
  const IMAGE_DATA_DIRECTORY* GetDataDirectory() const;
  // Entry `index` (0..15) of the data directory, when the image holds it;
  // nothing when the entry is absent or does not fit.
  std::optional<IMAGE_DATA_DIRECTORY> DirectoryEntry(int index) const;
  std::optional<IMAGE_DATA_DIRECTORY> DirectoryEntry(DirectoryIndex index) const {
    return DirectoryEntry(static_cast<int>(index));
  }
  // File offsets of the import (entry 1) and export (entry 0) directories;
  // 0 when absent or not placed (the visible answer: walks use the forms
  // below, for which offset 0 is a place).
  uint32_t GetImportDirectory() const;
  uint32_t GetExportDirectory() const;
  // The file offset of directory entry `index`; nothing when the entry is
  // absent, its VirtualAddress is 0 or it is not placed.
  std::optional<uint32_t> DirectoryOffset(DirectoryIndex index) const;
  std::optional<uint32_t> ImportDirectoryOffset() const { return DirectoryOffset(DirectoryIndex::kImport); }
  std::optional<uint32_t> ExportDirectoryOffset() const { return DirectoryOffset(DirectoryIndex::kExport); }

  // File offsets of the header areas, whether or not they fit; nothing when
  // the image has no such header for its kind (or the field that places it
  // is not in the file).
  std::optional<uint64_t> NtHeadersOffset() const;
  std::optional<uint64_t> OptionalHeaderOffset() const;
  std::optional<uint64_t> SectionTableOffset() const;
  std::optional<uint64_t> DataDirectoryOffset() const;

  // ---- address translation and names ---------------------------------------
  // The file offset at which the loader finds an RVA; nothing when it is not
  // placed. A section holds an RVA from its VirtualAddress up to the next
  // section's (the last one up to SizeOfImage); its raw data begins at
  // PointerToRawData rounded down to a multiple of 0x200 when FileAlignment
  // is at least 0x200, as the loader reads it. An RVA below the first section
  // and inside the headers is at its own offset. Walks translate through this
  // (offset 0 is a real place).
  std::optional<uint64_t> RvaToOffset(uint64_t rva) const;
  // The same with the end of the raw data behind it.
  std::optional<SectionIndex::Placement> Place(uint64_t rva) const;
  // The visible answer of the pages: RvaToOffset, or 0 when not placed (and
  // for RvaToFoa, when the offset does not fit 32 bits). On success the
  // section is kept for GetSectionName: these two are the only reads that
  // change the parser.
  uint32_t RvaToFoa(uint32_t rva);
  uint64_t RvaToFoa64(uint64_t rva);
  // Reads len bytes at an RVA as the loader sees them: the file's bytes up to
  // the end of the raw data, zeros after (a section's virtual tail). Gives the
  // file offset of the RVA; nothing, with `out` unspecified, when the RVA is
  // not placed or the file ends before the raw data it needs.
  std::optional<uint64_t> ReadRva(uint64_t rva, void* out, uint64_t len) const;
  template <class T>
  std::optional<T> ValueAtRva(uint64_t rva) const {
    T v;
    if (!ReadRva(rva, &v, sizeof(T))) return std::nullopt;
    return v;
  }
  // The zero-terminated text at an RVA (raw bytes), as the loader sees it:
  // it ends at its NUL, where the raw data ends (zeros follow) or at the end
  // of the file. Nothing when the RVA is not placed.
  std::optional<std::string_view> CStringAtRva(uint64_t rva) const;
  // Whether the last RVA that RvaToFoa or RvaToFoa64 placed lay in the headers.
  bool LastPlacedInHeaders() const { return m_nLastSection == SectionIndex::kHeaders; }
  // The name of the section that held the last RVA RvaToFoa or RvaToFoa64
  // placed (as stored, up to 8 bytes), or "" before any.
  std::string GetSectionName() const;
  // The index of the section that holds an RVA, or -1.
  int SectionHolding(uint64_t rva) const;
  // The section index of this image (built when it is attached; empty for
  // other kinds).
  std::shared_ptr<const SectionIndex> GetSectionIndex() const;
  // The raw bytes of a section's 8-byte name, up to the first zero byte.
  static std::string SectionNameText(const IMAGE_SECTION_HEADER& header);
  uint64_t GetImageBase() const;
  // The raw bytes of the DLL name of a descriptor; empty when its RVA is not
  // placed.
  std::string GetDllName(const IMAGE_IMPORT_DESCRIPTOR& descriptor) const;

  // The optional header's SectionAlignment, FileAlignment and SizeOfImage;
  // 0 when the field is not in the file.
  uint32_t SectionAlignmentField() const;
  uint32_t FileAlignmentField() const;
  uint32_t SizeOfImageField() const;

  // ---- value helpers (the digits are format/HexText.h's) -----------------
  static std::string Hex32(uint32_t value) { return hex::Fixed(value, 8); }
  static std::string Hex8(uint8_t value) { return hex::Fixed(value, 2); }
  // 8 digits, preceded by the high half without its leading zeros when that
  // is not zero.
  static std::string Hex64(uint32_t low, uint32_t high) { return hex::Wide(uint64_t(high) << 32 | low); }
  static std::string Hex64(uint64_t value) { return hex::Wide(value); }
  // The same digits written into a caller's buffer (for renderers that put a
  // row together before appending it); each returns the end. PutHex writes
  // exactly `digits` digits; PutHex64 at most 16.
  static char* PutHex(char* out, uint64_t value, int digits) { return hex::Put(out, value, digits); }
  static char* PutHex64(char* out, uint64_t value) { return hex::PutWide(out, value); }
  static uint32_t ParseHex(std::string_view text);
  // alignment must not be 0.
  static uint32_t AlignUp(uint32_t value, uint32_t alignment);

  // ---- renderers (table text) -----------------------------------------------
  // One row of the section list (without its final '|'), and all of them.
  static std::string SectionRow(const IMAGE_SECTION_HEADER& header);
  std::string SectionTableText() const;
  std::string DataDirectoryText() const;
  // The import pages from one walk of the import table (ImportDescriptors):
  // the descriptor rows, and the thunk rows of every descriptor row in order.
  // The forms without an argument walk the table themselves.
  static std::string ImportDescriptorText(const std::vector<ImportDescriptor>& descriptors);
  std::vector<std::string> ThunkTexts(const std::vector<ImportDescriptor>& descriptors) const;
  std::string ImportDescriptorText() const;
  std::vector<std::string> ThunkTexts() const;
  // The thunk rows of descriptor `index` (as ThunkTexts gives them).
  std::string ThunkText(int index) const;
  std::string ExportText() const;
  // Hex dump of [p, p + n), cut at the end of the file; empty when p is
  // null or outside the file, or n is 0.
  std::string HexDumpText(const uint8_t* p, uint64_t n) const;
  static std::string CharCell(uint8_t b);

  // ---- header edit ----------------------------------------------------------
  // Writes `header` into the slot after the last section header, adds 1 to
  // NumberOfSections and sets SizeOfImage, each through the bounded accessor.
  // The image must be writable and the caller has checked that the slot is
  // free. False, with nothing written, when a store would not fit.
  bool AddSection(const IMAGE_SECTION_HEADER& header, uint32_t sizeOfImage);

 protected:
  // Called after the section table or SizeOfImage changed in place: the
  // section index is made again.
  void InvalidateSectionIndex();

  int m_nKind = PE_NOT_EXECUTABLE;
  const PeForm* m_pForm = nullptr;
  int m_nLastSection = -1;  // the section of the last RVA RvaToFoa placed
  uint8_t* m_pBase = nullptr;
  ImageBytes m_image;

 private:
  std::shared_ptr<const SectionIndex> BuildSectionIndex() const;
  // The 32-bit field `at` bytes into the optional header; 0 when it is not in the file.
  uint32_t OptionalHeaderField(size_t at) const;

  // Built when a PE image is attached, so that every read above only reads.
  std::shared_ptr<const SectionIndex> m_sectionIndex;
};
