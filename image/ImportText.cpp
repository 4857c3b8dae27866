// The import descriptor list and the thunk list of one descriptor.
#include "NameReader.h"
#include "PeParser.h"
#include "TableText.h"

// One row per descriptor, up to the first whose Name is 0 or the end of the
// mapping.
std::string CPeParser::ImportDescriptorText() {
  std::string text;
  if (!IsPeKind(m_nKind)) return text;
  const uint32_t dir = GetImportDirectory();
  if (dir == 0) return text;
  for (uint64_t off = dir;; off += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    const auto* d = m_image.At<IMAGE_IMPORT_DESCRIPTOR>(off);
    if (d == nullptr || d->Name == 0) break;
    text += ImageText(GetDllName(*d));
    for (uint32_t v : {d->OriginalFirstThunk, d->TimeDateStamp, d->ForwarderChain, d->Name, d->FirstThunk}) {
      text += ',';
      text += Hex32(v);
    }
    text += '|';
  }
  return text;
}

namespace {

// The hint and name cells of an import by name whose IMAGE_IMPORT_BY_NAME lies
// at foa; both empty when it is not placed or not in the mapping.
void AppendHintAndName(std::string& text, const ImageBytes& image, NameReader& names, uint64_t foa) {
  const auto hint = foa == 0 ? std::nullopt : image.Value<uint16_t>(foa);
  if (!hint) {
    text += ',';
    return;
  }
  text += CPeParser::Hex32(*hint);
  text += ',';
  text += ImageText(names.At(foa + sizeof(uint16_t)));
}

}  // namespace

// The entries of the descriptor's OriginalFirstThunk array (its FirstThunk
// array when that is 0), up to the zero entry or the end of the mapping. An
// array that no section holds gives no rows.
std::string CPeParser::ThunkText(int index) {
  std::string text;
  if (!IsPeKind(m_nKind) || index < 0) return text;
  const uint32_t dir = GetImportDirectory();
  if (dir == 0) return text;
  const auto* d = m_image.At<IMAGE_IMPORT_DESCRIPTOR>(dir + uint64_t(index) * sizeof(IMAGE_IMPORT_DESCRIPTOR));
  if (d == nullptr) return text;
  const uint32_t a = d->OriginalFirstThunk != 0 ? d->OriginalFirstThunk : d->FirstThunk;
  if (a == 0) return text;
  const uint32_t first = RvaToFoa(a);
  if (first == 0) return text;

  NameReader names(m_image);
  if (m_nKind == PE_32) {
    for (uint64_t k = 0;; ++k) {
      const auto v = m_image.Value<uint32_t>(first + 4 * k);
      if (!v || *v == 0) break;
      text += Hex32(static_cast<uint32_t>(a + 4 * k));
      text += ',';
      text += Hex32(*v);
      text += ',';
      if (*v & 0x80000000u) {
        text += "-,";
        text += Hex32(*v & 0xFFFF);
      } else {
        AppendHintAndName(text, m_image, names, RvaToFoa(*v));
      }
      text += '|';
    }
  } else {
    for (uint64_t k = 0;; ++k) {
      const auto v = m_image.Value<uint64_t>(first + 8 * k);
      if (!v || *v == 0) break;
      const auto lo = static_cast<uint32_t>(*v);
      text += Hex32(static_cast<uint32_t>(a + 8 * k));
      text += ',';
      text += Hex64(*v);
      text += ',';
      if (*v & 0x8000000000000000ull) {
        text += "-,";
        text += Hex32(lo);
      } else {
        AppendHintAndName(text, m_image, names, static_cast<uint32_t>(RvaToFoa64(*v)));
      }
      text += '|';
    }
  }
  return text;
}
