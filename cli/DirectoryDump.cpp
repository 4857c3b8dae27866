/*
 * Prints the header flags block and then the directory tables of a parsed PE image, every line
 * going through Out as tab-separated cells. The flags block gives each coded header value as hex
 * next to its names, then one table row per section. Both the section table and the directory
 * tables stop early once output has reached its bound. Nothing is printed when the parser holds no
 * PE image.
 */
#include "DirectoryDump.h"

#include <string>
#include <vector>

#include "Output.h"
#include "TerminalText.h"
#include "format/PeParser.h"
#include "parts/DirectoryParts.h"
#include "parts/PartCells.h"
#include "text/TableText.h"
#include "walk/CoffSymbolWalk.h"
#include "walk/HeaderFlags.h"

namespace {

using partcell::H32;
using partcell::Join;
using partcell::Name;
using partcell::DumpNamed;

void Field(Out& out, const std::string& label, const std::string& value) { out.Line(TabLine({label, value})); }

void PrintHeaderFlags(Out& out, const CPeParser& parser) {
  out.Line("[Header Flags]");
  if (const IMAGE_FILE_HEADER* fh = parser.GetFileHeader()) {
    const char* machine = MachineName(fh->Machine);
    Field(out, "Machine", DumpNamed(H32(fh->Machine), machine ? machine : ""));
    Field(out, "Characteristics",
          DumpNamed(H32(fh->Characteristics), Join(FileCharacteristicsText(fh->Characteristics))));
  }
  const auto opt = parser.OptionalHeaderOffset();
  const ImageBytes& image = parser.Bytes();
  if (opt) {
    // The 32-bit layout's offsets are used for both kinds of image; each line is left out when
    // Value yields nothing.
    const auto subsystem = image.Value<uint16_t>(*opt + offsetof(IMAGE_OPTIONAL_HEADER32, Subsystem));
    const auto dll = image.Value<uint16_t>(*opt + offsetof(IMAGE_OPTIONAL_HEADER32, DllCharacteristics));
    if (subsystem) {
      const char* name = SubsystemName(*subsystem);
      Field(out, "Subsystem", DumpNamed(H32(*subsystem), name ? name : ""));
    }
    if (dll) Field(out, "DllCharacteristics", DumpNamed(H32(*dll), Join(DllCharacteristicsText(*dll))));
  }
  out.BeginTable();
  for (int i = 0, n = parser.GetSectionCount(); i < n; ++i) {
    const IMAGE_SECTION_HEADER& h = *parser.GetSectionHeader(i);
    const std::optional<std::string> longName = LongSectionName(parser, h);
    // A refused row ends the section table, and EndTable still closes it.
    if (!out.Row(TabLine({DecodeCp936(CPeParser::SectionNameText(h)), Name(longName), H32(h.Characteristics),
                          Join(SectionCharacteristicsText(h.Characteristics))})))
      break;
  }
  out.EndTable();
}

}  // namespace

void PrintDirectories(Out& out, const CPeParser& parser) {
  if (!parser.HoldsPeImage()) return;
  PrintHeaderFlags(out, parser);
  const OutputMeter& meter = out.Meter();
  // The predicate reads the meter by reference, so each part sees the live count and stops at the
  // bound.
  DumpDirectoryTables(parser, ReadDirectoryTables(parser),
                      PartLine([&out](const std::vector<std::string>& cells) { out.Line(TabLine(cells)); },
                               [&meter] { return meter.written < meter.bound; }));
}
