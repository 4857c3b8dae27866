/*
 * Maps an area name to a HeaderArea, finds where that area lies from the parser's offsets and
 * form, and dumps its bytes. Both dump functions go through HeaderAreaRange and cut the range with
 * Clip, so an area running past the file dumps only the bytes inside it.
 */
#include "text/HeaderDumps.h"

#include "format/PeParser.h"

std::optional<HeaderArea> HeaderAreaNamed(std::string_view name) {
  if (name == "dos") return HeaderArea::kDos;
  if (name == "file") return HeaderArea::kFile;
  if (name == "optional") return HeaderArea::kOptional;
  if (name == "nt") return HeaderArea::kNt;
  if (name == "sections") return HeaderArea::kSections;
  if (name == "directories") return HeaderArea::kDirectories;
  // Any other name gives nothing.
  return std::nullopt;
}

std::optional<ByteRange> HeaderAreaRange(const CPeParser& parser, HeaderArea area) {
  if (!parser.HoldsImage()) return std::nullopt;
  const PeForm* form = parser.Form();
  switch (area) {
    case HeaderArea::kDos:
      if (parser.GetKind() < PE_NOT_EXECUTABLE) return std::nullopt;
      return ByteRange{0, sizeof(IMAGE_DOS_HEADER)};
    case HeaderArea::kFile:
      // The file header follows the 4-byte PE signature.
      if (const auto nt = parser.NtHeadersOffset()) return ByteRange{*nt + 4, sizeof(IMAGE_FILE_HEADER)};
      return std::nullopt;
    case HeaderArea::kOptional:
      // The length is the form's fixed optional header size, not the file header's
      // SizeOfOptionalHeader.
      if (const auto opt = parser.OptionalHeaderOffset()) return ByteRange{*opt, form->optionalHeaderSize};
      return std::nullopt;
    case HeaderArea::kNt:
      if (const auto nt = parser.NtHeadersOffset()) return ByteRange{*nt, form->ntHeadersSize};
      return std::nullopt;
    case HeaderArea::kSections: {
      const auto table = parser.SectionTableOffset();
      const IMAGE_FILE_HEADER* fh = parser.GetFileHeader();
      if (!table || fh == nullptr) return std::nullopt;
      // The product is taken in 64 bits, and the length follows NumberOfSections even when those
      // entries run past the file.
      return ByteRange{*table, uint64_t(fh->NumberOfSections) * sizeof(IMAGE_SECTION_HEADER)};
    }
    case HeaderArea::kDirectories:
      if (const auto dd = parser.DataDirectoryOffset())
        return ByteRange{*dd, uint64_t(parser.DataDirectoryCount()) * sizeof(IMAGE_DATA_DIRECTORY)};
      return std::nullopt;
  }
  // Reached only for a value outside the enum.
  return std::nullopt;
}

HexDumpRows HeaderDumpRows(const CPeParser& parser, HeaderArea area) {
  const auto range = HeaderAreaRange(parser, area);
  if (!range) return {};
  // The rows start at the area's file offset, so the dump's addresses are file offsets.
  return HexDumpRows(parser.Bytes().Clip(range->offset, range->length), range->offset);
}

std::string HeaderDumpText(const CPeParser& parser, HeaderArea area) {
  const auto range = HeaderAreaRange(parser, area);
  if (!range) return {};
  const auto bytes = parser.Bytes().Clip(range->offset, range->length);
  return parser.HexDumpText(bytes.data(), bytes.size());
}
