/*
 * Implements the navigator over one image. Attach records the kind, the layout form and a bounded
 * view of the bytes, then builds the section index once, so that every later read only reads.
 * Header places chain from one another: the NT headers at e_lfanew, the optional header 24 bytes
 * on, the section table SizeOfOptionalHeader bytes after that, and the data directory at the
 * form's fixed offset. Each accessor gives nothing, null or 0 when a field lies outside the file.
 * RVAs are translated by Place through the shared index, and only RvaToFoa and RvaToFoa64 also
 * remember the section. Attach must come before any read, and InvalidateSectionIndex must follow
 * any edit of the section table or SizeOfImage.
 */
#include "format/PeParser.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

constexpr uint64_t kFileHeaderAt = 4;       // from the NT headers
constexpr uint64_t kOptionalHeaderAt = 24;  // from the NT headers
// SizeOfOptionalHeader sits 16 bytes into the file header, so it is read at NT headers + 4 + 16 =
// 20.
constexpr uint64_t kSizeOfOptionalHeaderAt = kFileHeaderAt + offsetof(IMAGE_FILE_HEADER, SizeOfOptionalHeader);
// Used by BuildSectionIndex to tell images aligned below a page, which the loader maps as the file
// stands.
constexpr uint32_t kPageSize = 0x1000;

}  // namespace

// The index is built last because BuildSectionIndex reads through m_image and m_pForm, which must
// already describe the new image. m_nLastSection is reset so that GetSectionName gives "" until a
// new placement.
void CPeParser::Attach(int kind, uint8_t* base, uint64_t size) {
  m_nKind = kind;
  m_pForm = base ? FormOf(kind) : nullptr;
  m_pBase = base;
  // The const pointer selects the read-only view; AttachWritable replaces it with a view over the
  // same bytes.
  m_image = ImageBytes(static_cast<const uint8_t*>(base), size);
  m_nLastSection = -1;
  m_sectionIndex = HoldsPeImage() ? BuildSectionIndex() : nullptr;
}

void CPeParser::AttachWritable(int kind, uint8_t* base, uint64_t size) {
  Attach(kind, base, size);
  // Only the view changes: the index built by Attach over the same bytes and size stays valid.
  m_image = ImageBytes(base, size);
}

// The index is shared, not rebuilt. The last placed section is not copied because it belongs to
// each parser, and the view is read-only even when `other` was attached writable.
void CPeParser::AttachLike(const CPeParser& other) {
  m_nKind = other.m_nKind;
  m_pForm = other.m_pForm;
  m_pBase = other.m_pBase;
  m_image = ImageBytes(static_cast<const uint8_t*>(other.m_pBase), other.m_image.size());
  m_nLastSection = -1;
  m_sectionIndex = other.m_sectionIndex;
}

void CPeParser::InvalidateSectionIndex() { m_sectionIndex = HoldsPeImage() ? BuildSectionIndex() : nullptr; }

const IMAGE_DOS_HEADER* CPeParser::GetDosHeader() const { return m_image.At<IMAGE_DOS_HEADER>(0); }

// Gives e_lfanew whether or not the headers there fit; nothing for non-PE forms or when the file
// is shorter than the 0x40 bytes that reach e_lfanew.
std::optional<uint64_t> CPeParser::NtHeadersOffset() const {
  if (m_pForm == nullptr) return std::nullopt;
  const auto lfanew = m_image.Value<uint32_t>(offsetof(IMAGE_DOS_HEADER, e_lfanew));
  if (!lfanew) return std::nullopt;
  return *lfanew;
}

std::optional<uint64_t> CPeParser::OptionalHeaderOffset() const {
  const auto nt = NtHeadersOffset();
  if (!nt) return std::nullopt;
  return *nt + kOptionalHeaderAt;
}

std::optional<uint16_t> CPeParser::SizeOfOptionalHeader() const {
  const auto nt = NtHeadersOffset();
  if (!nt) return std::nullopt;
  return m_image.Value<uint16_t>(*nt + kSizeOfOptionalHeaderAt);
}

// The table follows the declared optional header size, not the fixed one: with e_lfanew 0x80 and
// SizeOfOptionalHeader 0xE0 it starts at 0x80 + 24 + 0xE0 = 0x178.
std::optional<uint64_t> CPeParser::SectionTableOffset() const {
  const auto opt = OptionalHeaderOffset();
  const auto size = SizeOfOptionalHeader();
  if (!opt || !size) return std::nullopt;
  return *opt + *size;
}

std::optional<uint64_t> CPeParser::DataDirectoryOffset() const {
  const auto opt = OptionalHeaderOffset();
  if (!opt) return std::nullopt;
  // m_pForm is not null here, because OptionalHeaderOffset gives a value only when NtHeadersOffset
  // found a form.
  return *opt + m_pForm->dataDirectoryAt;
}

const uint8_t* CPeParser::GetNtHeaders() const {
  const auto nt = NtHeadersOffset();
  // Only the 4-byte signature has to fit; the headers behind it are checked by their own
  // accessors.
  return nt && m_image.Contains(*nt, sizeof(uint32_t)) ? m_image.data() + *nt : nullptr;
}

const IMAGE_FILE_HEADER* CPeParser::GetFileHeader() const {
  const auto nt = NtHeadersOffset();
  return nt ? m_image.At<IMAGE_FILE_HEADER>(*nt + kFileHeaderAt) : nullptr;
}

const void* CPeParser::GetOptionalHeader() const {
  const auto opt = OptionalHeaderOffset();
  if (!opt || !m_image.Contains(*opt, m_pForm->optionalHeaderSize)) return nullptr;
  return m_image.data() + *opt;
}

const IMAGE_SECTION_HEADER* CPeParser::GetSectionTable() const {
  const auto table = SectionTableOffset();
  return table ? m_image.At<IMAGE_SECTION_HEADER>(*table) : nullptr;
}

int CPeParser::GetSectionCount() const {
  const IMAGE_FILE_HEADER* fh = GetFileHeader();
  const auto table = SectionTableOffset();
  if (fh == nullptr || !table) return 0;
  // Trims to headers that fit: with NumberOfSections 5 and 100 bytes left after the table's start,
  // 2 headers of 40 bytes remain.
  return static_cast<int>(m_image.Fit<IMAGE_SECTION_HEADER>(*table, fh->NumberOfSections));
}

const IMAGE_SECTION_HEADER* CPeParser::GetSectionHeader(int i) const {
  if (i < 0 || i >= GetSectionCount()) return nullptr;
  // The dereference holds because a count above 0 means SectionTableOffset had a value.
  return m_image.At<IMAGE_SECTION_HEADER>(*SectionTableOffset() + uint64_t(i) * sizeof(IMAGE_SECTION_HEADER));
}

int CPeParser::DataDirectoryCount() const {
  const auto dd = DataDirectoryOffset();
  if (!dd) return 0;
  // NumberOfRvaAndSizes is the 4 bytes right before the first entry, at optional-header offset 92
  // for PE32 and 108 for PE64.
  const auto declared = m_image.Value<uint32_t>(*dd - sizeof(uint32_t));  // NumberOfRvaAndSizes
  if (!declared) return 0;
  // The loader reads entry i at its fixed place whenever i < NumberOfRvaAndSizes,
  // whatever SizeOfOptionalHeader says (tiny files rely on it).
  const uint64_t n = std::min<uint64_t>(*declared, IMAGE_NUMBEROF_DIRECTORY_ENTRIES);
  // Trims to whole entries in the file: 16 declared with only 3 entries before the end of the file
  // gives 3.
  return static_cast<int>(m_image.Fit<IMAGE_DATA_DIRECTORY>(*dd, n));
}

const IMAGE_DATA_DIRECTORY* CPeParser::GetDataDirectory() const {
  const int n = DataDirectoryCount();
  return n == 0 ? nullptr : m_image.Array<IMAGE_DATA_DIRECTORY>(*DataDirectoryOffset(), static_cast<uint64_t>(n));
}

std::optional<IMAGE_DATA_DIRECTORY> CPeParser::DirectoryEntry(int index) const {
  if (index < 0 || index >= DataDirectoryCount()) return std::nullopt;
  return m_image.Value<IMAGE_DATA_DIRECTORY>(*DataDirectoryOffset() + uint64_t(index) * sizeof(IMAGE_DATA_DIRECTORY));
}

// 0 stands both for "absent" and for offset 0, so walks use ImportDirectoryOffset instead.
uint32_t CPeParser::GetImportDirectory() const { return ImportDirectoryOffset().value_or(0); }

uint32_t CPeParser::GetExportDirectory() const { return ExportDirectoryOffset().value_or(0); }

std::optional<uint32_t> CPeParser::DirectoryOffset(DirectoryIndex index) const {
  const auto entry = DirectoryEntry(index);
  if (!entry || entry->VirtualAddress == 0) return std::nullopt;
  const auto foa = RvaToOffset(entry->VirtualAddress);
  // Place limits the RVA to 32 bits, but a raw pointer near 4 GiB can still push the offset past
  // them.
  if (!foa || *foa > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<uint32_t>(*foa);
}

// PE32 offsets are used for both forms; the fields read through this lie at the same offsets in
// PE64.
uint32_t CPeParser::OptionalHeaderField(size_t at) const {
  const auto opt = OptionalHeaderOffset();
  if (!opt) return 0;
  return m_image.Value<uint32_t>(*opt + at).value_or(0);
}

uint32_t CPeParser::SizeOfImageField() const { return OptionalHeaderField(offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfImage)); }

uint32_t CPeParser::FileAlignmentField() const {
  return OptionalHeaderField(offsetof(IMAGE_OPTIONAL_HEADER32, FileAlignment));
}

uint32_t CPeParser::SectionAlignmentField() const {
  return OptionalHeaderField(offsetof(IMAGE_OPTIONAL_HEADER32, SectionAlignment));
}

uint64_t CPeParser::GetImageBase() const {
  const auto opt = OptionalHeaderOffset();
  if (!opt) return 0;
  const uint64_t at = *opt + m_pForm->imageBaseAt;
  // PE64 keeps an 8-byte ImageBase at 24; PE32 a 4-byte one at 28.
  if (m_pForm->imageBaseSize == 8) return m_image.Value<uint64_t>(at).value_or(0);
  return m_image.Value<uint32_t>(at).value_or(0);
}

std::shared_ptr<const SectionIndex> CPeParser::GetSectionIndex() const {
  if (m_sectionIndex) return m_sectionIndex;
  // A shared empty index, so that callers never get null when no PE image is attached.
  static const auto kNone = std::make_shared<const SectionIndex>(std::vector<SectionIndex::Section>(), 0);
  return kNone;
}

std::shared_ptr<const SectionIndex> CPeParser::BuildSectionIndex() const {
  const int n = GetSectionCount();
  const uint32_t fileAlignment = FileAlignmentField();
  // With FileAlignment 0x200 or more, a PointerToRawData of 0x3FF starts its raw data at 0x200.
  const uint32_t rawMask = fileAlignment >= kSectorSize ? ~(kSectorSize - 1) : ~0u;
  std::vector<SectionIndex::Section> sections;
  sections.reserve(static_cast<size_t>(n));
  // Stays UINT64_MAX when there are no sections, so the header area is then bounded by headerEnd
  // alone.
  uint64_t firstSection = UINT64_MAX;
  for (int i = 0; i < n; ++i) {
    const IMAGE_SECTION_HEADER* h = GetSectionHeader(i);
    // The raw end uses the unrounded pointer and is widened to 64 bits: 0xFFFFFE00 + 0x400 gives
    // 0x100000200 instead of wrapping to 0x200.
    sections.push_back({h->VirtualAddress, h->PointerToRawData & rawMask, uint64_t(h->PointerToRawData) + h->SizeOfRawData});
    firstSection = std::min<uint64_t>(firstSection, h->VirtualAddress);
  }
  // The loader maps the headers at RVA 0, SizeOfHeaders bytes of them. An
  // image aligned below a page is mapped as the file stands, up to
  // SizeOfImage (zeros past the end of the file): there everything below the
  // first section is at its own offset, whatever SizeOfHeaders says.
  const uint32_t sizeOfImage = SizeOfImageField();
  uint64_t headerEnd = OptionalHeaderField(offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfHeaders));
  uint64_t headerRawEnd = headerEnd;
  // A SectionAlignment field outside the file reads 0 and also takes this branch. Example: a file
  // of 0x600 bytes with SizeOfImage 0x800 gives a header area of 0x800, still capped below by the
  // first section's VirtualAddress.
  if (SectionAlignmentField() < kPageSize) {
    headerEnd = std::max<uint64_t>(m_image.size(), sizeOfImage);
    headerRawEnd = m_image.size();
  }
  return std::make_shared<const SectionIndex>(std::move(sections), sizeOfImage, std::min(headerEnd, firstSection),
                                             headerRawEnd);
}

int CPeParser::SectionHolding(uint64_t rva) const {
  // Non-PE images have no index, so no RVA is held.
  if (m_sectionIndex == nullptr) return -1;
  return m_sectionIndex->Holding(rva);
}

std::string CPeParser::GetSectionName() const {
  const IMAGE_SECTION_HEADER* h = m_nLastSection >= 0 ? GetSectionHeader(m_nLastSection) : nullptr;
  return h ? SectionNameText(*h) : std::string();
}

uint32_t CPeParser::RvaToFoa(uint32_t rva) {
  const auto place = Place(rva);
  // The section is kept whenever the RVA is placed, before the 32-bit test. A result of 0 means
  // both "not placed" and "at offset 0".
  if (place) m_nLastSection = place->section;
  // A raw pointer near 4 GiB can place an RVA past 32 bits: not placed.
  return !place || place->offset > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(place->offset);
}

uint64_t CPeParser::RvaToFoa64(uint64_t rva) {
  const auto place = Place(rva);
  if (!place) return 0;
  m_nLastSection = place->section;
  return place->offset;
}

std::optional<uint64_t> CPeParser::RvaToOffset(uint64_t rva) const {
  const auto place = Place(rva);
  if (!place) return std::nullopt;
  return place->offset;
}

std::optional<SectionIndex::Placement> CPeParser::Place(uint64_t rva) const {
  // RVAs above 32 bits are never placed.
  if (m_sectionIndex == nullptr || rva > 0xFFFFFFFFu) return std::nullopt;
  return m_sectionIndex->Place(rva);
}

std::optional<uint64_t> CPeParser::ReadRva(uint64_t rva, void* out, uint64_t len) const {
  const auto place = Place(rva);
  if (!place || !SectionIndex::Read(m_image, *place, out, len)) return std::nullopt;
  return place->offset;
}

std::optional<std::string_view> CPeParser::CStringAtRva(uint64_t rva) const {
  const auto place = Place(rva);
  if (!place) return std::nullopt;
  // An offset at or past the raw end lies in the virtual tail, which no file byte backs. Example:
  // offset 0x1F0, raw end 0x200 and a file of 0x1F8 bytes give 0x10 backed bytes, clipped to 8;
  // with no NUL among them, all 8 are the text.
  const uint64_t backed = place->rawEnd > place->offset ? place->rawEnd - place->offset : 0;
  const std::span<const uint8_t> run = m_image.Clip(place->offset, backed);
  if (run.empty()) return std::string_view();  // nothing of it in the file: a run of zeros
  const void* nul = std::memchr(run.data(), 0, run.size());
  const size_t len = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - run.data()) : run.size();
  return std::string_view(reinterpret_cast<const char*>(run.data()), len);
}

std::string CPeParser::SectionNameText(const IMAGE_SECTION_HEADER& header) {
  const void* nul = std::memchr(header.Name, 0, sizeof header.Name);
  // A name that fills all 8 bytes has no terminator and is taken whole, e.g. ".textbss".
  const size_t len = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - header.Name) : sizeof header.Name;
  return std::string(reinterpret_cast<const char*>(header.Name), len);
}

std::string CPeParser::GetDllName(const IMAGE_IMPORT_DESCRIPTOR& descriptor) const {
  // An unplaced name RVA and an empty name both give "".
  return std::string(CStringAtRva(descriptor.Name).value_or(std::string_view()));
}
