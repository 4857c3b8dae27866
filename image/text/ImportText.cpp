// The import descriptor list and the thunk lists of the descriptors.
#include "text/ImportText.h"

#include "walk/ImportWalk.h"
#include "format/PeParser.h"
#include "text/TableText.h"

namespace {

void AppendDescriptorRow(std::string& text, const ImportDescriptor& d) {
  if (d.dllName) text += ImageText(*d.dllName);
  for (uint32_t v : {d.fields.OriginalFirstThunk, d.fields.TimeDateStamp, d.fields.ForwarderChain, d.fields.Name,
                     d.fields.FirstThunk}) {
    text += ',';
    text += CPeParser::Hex32(v);
  }
}

void AppendThunkRow(std::string& text, const ImportThunk& t, uint64_t ordinalMask) {
  text += CPeParser::Hex32(t.rva);
  text += ',';
  text += CPeParser::Hex64(t.value);
  text += ',';
  if (t.ordinal) {
    text += "-,";
    text += CPeParser::Hex32(static_cast<uint32_t>(t.value & ordinalMask));
  } else if (t.hint) {
    text += CPeParser::Hex32(*t.hint);
    text += ',';
    text += ImageText(*t.name);
  } else {
    text += ',';
  }
}

}  // namespace

std::string ImportDescriptorRow(const ImportDescriptor& descriptor) {
  std::string text;
  AppendDescriptorRow(text, descriptor);
  return text;
}

std::string ThunkRow(const ImportThunk& thunk, uint64_t ordinalMask) {
  std::string text;
  AppendThunkRow(text, thunk, ordinalMask);
  return text;
}

std::string CPeParser::ImportDescriptorText(const std::vector<ImportDescriptor>& descriptors) {
  std::string text;
  for (const ImportDescriptor& d : descriptors) {
    AppendDescriptorRow(text, d);
    text += '|';
  }
  return text;
}

// One row per entry: its RVA, its value, then "-" and the ordinal of an import
// by ordinal (PE32: the low 16 bits; PE64: the low 32 bits), or the
// hint and name of an import by name (both empty when they are not placed).
std::vector<std::string> CPeParser::ThunkTexts(const std::vector<ImportDescriptor>& descriptors) const {
  std::vector<std::string> texts;
  const uint64_t ordinalMask = OrdinalMask();
  for (const ImportDescriptor& d : descriptors) {
    std::string& text = texts.emplace_back();
    for (const ImportThunk& t : d.thunks) {
      AppendThunkRow(text, t, ordinalMask);
      text += '|';
    }
  }
  return texts;
}

std::string CPeParser::ImportDescriptorText() const { return ImportDescriptorText(ImportDescriptors(*this)); }

std::vector<std::string> CPeParser::ThunkTexts() const { return ThunkTexts(ImportDescriptors(*this)); }

std::string CPeParser::ThunkText(int index) const {
  if (index < 0) return {};
  std::vector<std::string> texts = ThunkTexts();
  return static_cast<size_t>(index) < texts.size() ? std::move(texts[static_cast<size_t>(index)]) : std::string();
}
