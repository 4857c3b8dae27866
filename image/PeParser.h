// CPeParser: the navigator over one mapped image. It finds the headers, the
// section table and the data directories, translates RVAs to file offsets and
// renders the image's tables as table text. Every read goes through the
// bounded accessor over the mapping it was attached to: a header that does not
// fit gives null, a walk ends at the end of the mapping.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ImageBytes.h"
#include "PeKind.h"
#include "PeStructs.h"

class CPeParser {
 public:
  CPeParser() = default;
  virtual ~CPeParser() = default;
  CPeParser(const CPeParser&) = default;
  CPeParser& operator=(const CPeParser&) = default;

  // ---- attachment and navigation -------------------------------------------
  // kind and base as the loader gives them; size is the size of the mapping.
  void Attach(int kind, uint8_t* base, uint64_t size);
  // Drops the image: the parser then holds none (kind 0, no base).
  void Detach() { Attach(PE_NOT_EXECUTABLE, nullptr, 0); }

  int GetKind() const { return m_nKind; }
  const uint8_t* GetBase() const { return m_pBase; }
  const ImageBytes& Bytes() const { return m_image; }
  bool HoldsImage() const { return m_pBase != nullptr; }
  bool HoldsPeImage() const { return m_pBase != nullptr && IsPeKind(m_nKind); }

  // The DOS header when all 64 bytes lie in the mapping.
  const IMAGE_DOS_HEADER* GetDosHeader();
  // The NT headers (their Signature first) when the signature lies in the mapping.
  const uint8_t* GetNtHeaders();
  // The file header when it lies wholly in the mapping.
  const IMAGE_FILE_HEADER* GetFileHeader();
  // PE32 or PE64: the optional header when it lies wholly in the mapping
  // (224 or 240 bytes); refreshes the cached alignments. Null for other kinds.
  const void* GetOptionalHeader();
  const IMAGE_OPTIONAL_HEADER32* GetOptionalHeader32();  // PE32 only
  const IMAGE_OPTIONAL_HEADER64* GetOptionalHeader64();  // PE64 only
  // The first section header (NT headers + 248 or + 264), when it lies in the
  // mapping; other kinds keep the last value.
  const IMAGE_SECTION_HEADER* GetSectionTable();
  // The number of section headers of the table that lie in the mapping, at
  // most NumberOfSections.
  int GetSectionCount();
  // Section header i, when i < GetSectionCount().
  const IMAGE_SECTION_HEADER* GetSectionHeader(int i);
  // The 16 data directory entries (optional header + 96 or + 112) when they
  // lie in the mapping; null for other kinds.
  const IMAGE_DATA_DIRECTORY* GetDataDirectory();
  // Entry `index` (0..15) of the data directory, when the image holds it;
  // nothing when the entry is absent or does not fit.
  std::optional<IMAGE_DATA_DIRECTORY> DirectoryEntry(int index);
  // File offsets of the import (entry 1) and export (entry 0) directories;
  // 0 when absent or in no section.
  uint32_t GetImportDirectory();
  uint32_t GetExportDirectory();

  // File offsets (from the image base) of the header areas, whether or not
  // they fit; nothing when the image has no such header for its kind.
  std::optional<uint64_t> NtHeadersOffset();
  std::optional<uint64_t> OptionalHeaderOffset();
  std::optional<uint64_t> SectionTableOffset();
  std::optional<uint64_t> DataDirectoryOffset();

  // ---- address translation and names ---------------------------------------
  // 0 when no section holds the RVA; on success the section's name is kept.
  uint32_t RvaToFoa(uint32_t rva);
  uint64_t RvaToFoa64(uint64_t rva);
  std::string GetSectionName() const { return m_strSectionName; }
  // The raw bytes of a section's 8-byte name, up to the first zero byte.
  static std::string SectionNameText(const IMAGE_SECTION_HEADER& header);
  uint64_t GetImageBase();
  // The raw bytes of the DLL name of a descriptor; empty when its RVA lies in
  // no section.
  std::string GetDllName(const IMAGE_IMPORT_DESCRIPTOR& descriptor);

  uint32_t CachedSectionAlignment() const { return m_dwSectionAlignment; }
  uint32_t CachedFileAlignment() const { return m_dwFileAlignment; }

  // ---- value helpers --------------------------------------------------------
  static std::string Hex32(uint32_t value);
  static std::string Hex8(uint8_t value);
  static std::string Hex64(uint32_t low, uint32_t high);
  static std::string Hex64(uint64_t value) {
    return Hex64(static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32));
  }
  static uint32_t ParseHex(std::string_view text);
  // alignment must not be 0.
  static uint32_t AlignUp(uint32_t value, uint32_t alignment);

  // ---- renderers (table text) -----------------------------------------------
  // One row of the section list (without its final '|'), and all of them.
  static std::string SectionRow(const IMAGE_SECTION_HEADER& header);
  std::string SectionTableText();
  std::string DataDirectoryText();
  std::string ImportDescriptorText();
  // The thunk rows of descriptor `index`. A walk ends at the zero entry, at
  // the end of the mapping, or where the array of another descriptor begins
  // (a real file's arrays never run into one another; a hostile table whose
  // arrays overlap would make the lists of all descriptors together grow with
  // the square of the file). Each call reads the whole descriptor table.
  std::string ThunkText(int index);
  // ThunkText of every descriptor row of ImportDescriptorText, in order, with
  // the descriptor table read once: what a page that lists them all calls.
  std::vector<std::string> ThunkTexts();
  std::string ExportText();
  // Hex dump of [p, p + n), cut at the end of the mapping; empty when p is
  // null or outside the mapping, or n is 0.
  std::string HexDumpText(const uint8_t* p, uint64_t n);
  static std::string CharCell(uint8_t b);

  // ---- header edit ----------------------------------------------------------
  // Writes the header of a new section into the slot after the last one and
  // adjusts NumberOfSections and SizeOfImage. Returns the raw size. The caller
  // has made the mapping writable and checked that the edit is safe. When the
  // image has no section yet, the first one's raw data begins at endOfFile.
  uint32_t AddSection(std::string_view name, uint32_t size, uint64_t endOfFile);

 protected:
  uint32_t SizeOfImageField();
  // The index of the section that holds an RVA, or -1.
  int SectionHolding(uint64_t rva);
  // Called after the section table or SizeOfImage changed in place.
  void InvalidateSectionIndex();
  // The thunk rows of one descriptor; arrayStarts holds the sorted file
  // offsets at which the arrays of all descriptors begin.
  std::string ThunkRows(const IMAGE_IMPORT_DESCRIPTOR& descriptor, const std::vector<uint64_t>& arrayStarts);
  std::vector<uint64_t> ThunkArrayStarts(uint32_t importDirectory);

  const IMAGE_DOS_HEADER* m_pDosHeader = nullptr;
  const IMAGE_FILE_HEADER* m_pFileHeader = nullptr;
  const IMAGE_OPTIONAL_HEADER32* m_pOptionalHeader32 = nullptr;
  const IMAGE_OPTIONAL_HEADER64* m_pOptionalHeader64 = nullptr;
  const uint8_t* m_pNtHeaders = nullptr;
  const IMAGE_SECTION_HEADER* m_pSectionTable = nullptr;
  int m_nKind = PE_NOT_EXECUTABLE;
  std::string m_strSectionName;
  uint8_t* m_pBase = nullptr;
  uint32_t m_dwSectionAlignment = 0;
  uint32_t m_dwFileAlignment = 0;
  ImageBytes m_image;

 private:
  void BuildSectionIndex();

  bool m_sectionIndexValid = false;
  std::vector<uint64_t> m_indexPoints;  // sorted starts of the pieces of the RVA space
  std::vector<int> m_indexOwner;        // section owning piece k, or -1
};
