/*
 * Builds lists of file ranges once, from the parsed headers: the header structures, each section's
 * raw data, each data directory's range and the overlay start. At answers an offset in three
 * steps: it tries the header ranges in order, then the sections, then the leftover header area and
 * the overlay. It also picks the tightest data directory range that holds the offset. Text turns
 * that answer into a label.
 */
#include "text/FileLayout.h"

#include <algorithm>
#include <cstring>

#include "format/PeParser.h"
#include "text/HeaderDumps.h"
#include "walk/Overlay.h"
#include "text/TableText.h"

namespace {

constexpr uint64_t kDosHeaderSize = sizeof(IMAGE_DOS_HEADER);
constexpr uint64_t kSignatureAndFileHeader = 4 + sizeof(IMAGE_FILE_HEADER);
constexpr int kCertificateEntry = 4;  // its "RVA" is a file offset

std::string Hex(uint64_t v) { return CPeParser::Hex64(v); }

}  // namespace

FileLayout::FileLayout(const CPeParser& parser) {
  m_size = parser.Bytes().size();
  m_pe = parser.HoldsPeImage();
  // A non-PE file gets no sections, directories or overlay, so At names any offset in it kFile
  // unless it lies in this DOS header.
  if (!m_pe) {
    if (parser.HoldsImage() && parser.GetDosHeader() != nullptr && parser.GetKind() == PE_DOS)
      m_headers.push_back({FilePlace::kDosHeader, -1, 0, kDosHeaderSize});
    return;
  }
  m_headers.push_back({FilePlace::kDosHeader, -1, 0, kDosHeaderSize});
  const auto nt = parser.NtHeadersOffset();
  if (nt) m_headers.push_back({FilePlace::kNtHeaders, -1, *nt, *nt + kSignatureAndFileHeader});
  // The section table before the data directory: a hostile table may lie
  // over its entries, and it is what the loader reads there.
  if (const auto table = HeaderAreaRange(parser, HeaderArea::kSections)) {
    for (uint64_t i = 0; i * sizeof(IMAGE_SECTION_HEADER) < table->length; ++i) {
      const uint64_t at = table->offset + i * sizeof(IMAGE_SECTION_HEADER);
      if (at >= m_size) break;  // entries past the end of the file are never shown
      m_headers.push_back({FilePlace::kSectionTable, static_cast<int>(i), at, at + sizeof(IMAGE_SECTION_HEADER)});
    }
  }
  // Entries go in ahead of the optional header that contains them, so At names the entry. Entries
  // lying past the file are kept but never match, because At rejects offsets at or past the end.
  if (const auto dd = parser.DataDirectoryOffset()) {
    for (int i = 0; i < parser.DataDirectoryCount(); ++i) {
      const uint64_t at = *dd + uint64_t(i) * sizeof(IMAGE_DATA_DIRECTORY);
      m_headers.push_back({FilePlace::kDataDirectory, i, at, at + sizeof(IMAGE_DATA_DIRECTORY)});
    }
  }
  if (const auto opt = parser.OptionalHeaderOffset()) {
    const uint64_t size = parser.SizeOfOptionalHeader().value_or(0);
    if (size > 0) m_headers.push_back({FilePlace::kOptionalHeader, -1, *opt, *opt + size});
  }
  // No stub range is added when the NT headers start at or before the end of the 64-byte DOS
  // header.
  if (nt && *nt > kDosHeaderSize) m_headers.push_back({FilePlace::kDosStub, -1, kDosHeaderSize, *nt});

  if (const void* opt = parser.GetOptionalHeader()) {
    uint32_t sizeOfHeaders = 0;
    // SizeOfHeaders sits 60 bytes into the optional header in both PE32 and PE64, so one unaligned
    // copy reads it without knowing the form.
    std::memcpy(&sizeOfHeaders, static_cast<const uint8_t*>(opt) + 60, sizeof sizeOfHeaders);
    m_sizeOfHeaders = sizeOfHeaders;
  }

  // The sections' raw data where the loader reads it.
  const auto index = parser.GetSectionIndex();
  for (int i = 0; i < parser.GetSectionCount(); ++i) {
    const IMAGE_SECTION_HEADER* h = parser.GetSectionHeader(i);
    // A name is kept for every section, even one without raw data, so m_sectionNames stays indexed
    // by section number for Text.
    m_sectionNames.push_back(DecodeCp936(CPeParser::SectionNameText(*h)));
    if (h->SizeOfRawData == 0 || i >= index->Count()) continue;
    m_sections.push_back({FilePlace::kSection, i, index->At(i).rawStart, index->At(i).rawEnd});
  }

  for (int i = 0; i < parser.DataDirectoryCount(); ++i) {
    const auto entry = parser.DirectoryEntry(i);
    if (!entry || entry->VirtualAddress == 0 || entry->Size == 0) continue;
    std::optional<uint64_t> start;
    if (i == kCertificateEntry) start = entry->VirtualAddress;
    else start = parser.RvaToOffset(entry->VirtualAddress);
    if (!start) continue;
    m_directories.push_back({i, *start, *start + entry->Size});
  }

  const uint64_t placed = PlacedEnd(parser);
  // When nothing lies past what the headers place, m_overlay stays UINT64_MAX and At never reports
  // kOverlay.
  if (placed < m_size) m_overlay = placed;
}

FilePlace FileLayout::At(uint64_t offset) const {
  FilePlace place;
  if (offset >= m_size) return place;
  place.area = m_pe ? FilePlace::kOutside : FilePlace::kFile;
  auto holds = [offset](const Range& r) { return r.start <= offset && offset < r.end; };
  bool named = false;
  // The first holding range wins, so the constructor's push order settles overlaps, such as a data
  // directory entry inside the optional header.
  for (const Range& r : m_headers) {
    if (!holds(r)) continue;
    place.area = r.area;
    place.index = r.index;
    place.start = r.start;
    named = true;
    break;
  }
  if (!named && m_pe) {
    for (const Range& r : m_sections) {
      if (!holds(r)) continue;
      place.area = FilePlace::kSection;
      place.index = r.index;
      place.start = r.start;
      named = true;
      break;
    }
  }
  if (!named && m_pe) {
    // An offset below SizeOfHeaders that no header range names is kHeaders; this test comes before
    // the overlay test, so it wins if both hold.
    if (offset < m_sizeOfHeaders) {
      place.area = FilePlace::kHeaders;
    } else if (offset >= m_overlay) {
      place.area = FilePlace::kOverlay;
      place.start = m_overlay;
    }
  }
  // Keeps the shortest holding range, and the strict comparison stops a later range of equal
  // length from replacing it. For example, if ranges of 0x28 and 0x1000 bytes both hold the
  // offset, the 0x28 range is chosen.
  uint64_t best = UINT64_MAX;
  for (const DirectoryRange& d : m_directories) {
    if (offset < d.start || offset >= d.end || d.end - d.start >= best) continue;
    best = d.end - d.start;
    place.directory = d.index;
    place.directoryStart = d.start;
    place.directoryEnd = d.end;
  }
  return place;
}

const char* FileLayout::DirectoryName(int index) {
  static constexpr const char* kNames[16] = {
      "导出表", "导入表", "资源", "异常表", "证书表", "重定位表", "调试目录", "Architecture",
      "GlobalPtr", "TLS", "载入配置", "绑定导入表", "IAT", "延迟导入表", "CLR 头", "保留"};
  return index >= 0 && index < 16 ? kNames[index] : "";
}

std::string FileLayout::Text(uint64_t offset) const {
  const FilePlace p = At(offset);
  std::string text;
  switch (p.area) {
    case FilePlace::kPastEnd: return {};
    case FilePlace::kFile: text = "文件"; break;
    case FilePlace::kDosHeader: text = "DOS 头"; break;
    case FilePlace::kDosStub: text = "DOS 存根"; break;
    case FilePlace::kNtHeaders: text = "NT 头"; break;
    case FilePlace::kOptionalHeader: text = "可选头"; break;
    case FilePlace::kDataDirectory:
      text = "数据目录 [" + std::to_string(p.index) + "] " + DirectoryName(p.index);
      break;
    case FilePlace::kSectionTable:
      text = "区段表 [" + std::to_string(p.index) + "]";
      if (p.index < static_cast<int>(m_sectionNames.size())) text += " " + m_sectionNames[static_cast<size_t>(p.index)];
      break;
    case FilePlace::kHeaders: text = "头部"; break;
    case FilePlace::kSection:
      // The offset is shown relative to the raw data's start: offset 0x634 in raw data starting at
      // 0x400 shows + 0x234.
      text = "区段 " + m_sectionNames[static_cast<size_t>(p.index)] + " + " + Hex(offset - p.start);
      break;
    case FilePlace::kOverlay: text = "附加数据 + " + Hex(offset - p.start); break;
    case FilePlace::kOutside: text = "区段之外"; break;
  }
  if (p.directory >= 0)
    text += std::string(" · ") + DirectoryName(p.directory) + " " + Hex(p.directoryStart) + "–" + Hex(p.directoryEnd);
  return text;
}
