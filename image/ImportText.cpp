// The import descriptor list and the thunk list of one descriptor.
#include <algorithm>

#include "NameReader.h"
#include "PeParser.h"
#include "TableText.h"

namespace {

// Calls fn(descriptor) for each descriptor of the table at file offset dir, up
// to the first whose Name is 0 or the end of the mapping.
template <class Fn>
void ForEachDescriptor(const ImageBytes& image, uint32_t dir, Fn&& fn) {
  for (uint64_t off = dir;; off += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    const auto* d = image.At<IMAGE_IMPORT_DESCRIPTOR>(off);
    if (d == nullptr || d->Name == 0) return;
    fn(*d);
  }
}

uint32_t ArrayRva(const IMAGE_IMPORT_DESCRIPTOR& d) {
  return d.OriginalFirstThunk != 0 ? d.OriginalFirstThunk : d.FirstThunk;
}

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

std::string CPeParser::ImportDescriptorText() {
  std::string text;
  if (!IsPeKind(m_nKind)) return text;
  const uint32_t dir = GetImportDirectory();
  if (dir == 0) return text;
  ForEachDescriptor(m_image, dir, [&](const IMAGE_IMPORT_DESCRIPTOR& d) {
    text += ImageText(GetDllName(d));
    for (uint32_t v : {d.OriginalFirstThunk, d.TimeDateStamp, d.ForwarderChain, d.Name, d.FirstThunk}) {
      text += ',';
      text += Hex32(v);
    }
    text += '|';
  });
  return text;
}

std::vector<uint64_t> CPeParser::ThunkArrayStarts(uint32_t dir) {
  std::vector<uint64_t> starts;
  ForEachDescriptor(m_image, dir, [&](const IMAGE_IMPORT_DESCRIPTOR& d) {
    if (const uint32_t a = ArrayRva(d))
      if (const uint32_t foa = RvaToFoa(a)) starts.push_back(foa);
  });
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  return starts;
}

// The entries of the descriptor's OriginalFirstThunk array (its FirstThunk
// array when that is 0). An array that no section holds gives no rows.
std::string CPeParser::ThunkRows(const IMAGE_IMPORT_DESCRIPTOR& d, const std::vector<uint64_t>& arrayStarts) {
  std::string text;
  const uint32_t a = ArrayRva(d);
  if (a == 0) return text;
  const uint32_t first = RvaToFoa(a);
  if (first == 0) return text;
  const auto next = std::upper_bound(arrayStarts.begin(), arrayStarts.end(), uint64_t(first));
  const uint64_t stop = next == arrayStarts.end() ? m_image.size() : *next;

  NameReader names(m_image);
  // PE32 entries are 32 bits, PE64 entries 64; the flag of an import by
  // ordinal is the top bit, and a PE32 ordinal is the low 16 bits.
  const bool pe64 = m_nKind == PE_64;
  const uint64_t entrySize = pe64 ? 8 : 4;
  const uint64_t ordinalFlag = pe64 ? 0x8000000000000000ull : 0x80000000u;
  const auto entryAt = [&](uint64_t off) -> std::optional<uint64_t> {
    if (pe64) return m_image.Value<uint64_t>(off);
    return m_image.Value<uint32_t>(off);
  };
  for (uint64_t k = 0, off = first; off < stop; ++k, off += entrySize) {
    const std::optional<uint64_t> v = entryAt(off);
    if (!v || *v == 0) break;
    text += Hex32(static_cast<uint32_t>(a + entrySize * k));
    text += ',';
    text += Hex64(*v);
    text += ',';
    if (*v & ordinalFlag) {
      text += "-,";
      text += Hex32(static_cast<uint32_t>(pe64 ? *v : *v & 0xFFFF));
    } else {
      AppendHintAndName(text, m_image, names, static_cast<uint32_t>(RvaToFoa64(*v)));
    }
    text += '|';
  }
  return text;
}

std::string CPeParser::ThunkText(int index) {
  if (!IsPeKind(m_nKind) || index < 0) return {};
  const uint32_t dir = GetImportDirectory();
  if (dir == 0) return {};
  const auto* d = m_image.At<IMAGE_IMPORT_DESCRIPTOR>(dir + uint64_t(index) * sizeof(IMAGE_IMPORT_DESCRIPTOR));
  if (d == nullptr) return {};
  return ThunkRows(*d, ThunkArrayStarts(dir));
}

// Descriptors that share one array (no linker makes such a table) each show
// it, as long as these repeats add no more text than the distinct arrays
// hold; past that a repeat shows nothing, so that a hostile table of many
// descriptors over one long array cannot grow the lists with the square of
// the file.
std::vector<std::string> CPeParser::ThunkTexts() {
  std::vector<std::string> texts;
  if (!IsPeKind(m_nKind)) return texts;
  const uint32_t dir = GetImportDirectory();
  if (dir == 0) return texts;
  const std::vector<uint64_t> starts = ThunkArrayStarts(dir);
  std::vector<int> firstWith(starts.size(), -1);  // the descriptor that listed each array first
  std::vector<std::pair<size_t, size_t>> repeats;  // (descriptor, the earlier one that listed its array)
  uint64_t distinctBytes = 0;
  ForEachDescriptor(m_image, dir, [&](const IMAGE_IMPORT_DESCRIPTOR& d) {
    const uint32_t a = ArrayRva(d);
    const uint32_t foa = a == 0 ? 0 : RvaToFoa(a);
    const auto it = std::lower_bound(starts.begin(), starts.end(), uint64_t(foa));
    if (foa != 0 && it != starts.end() && *it == foa) {
      int& first = firstWith[static_cast<size_t>(it - starts.begin())];
      if (first >= 0) {
        repeats.emplace_back(texts.size(), static_cast<size_t>(first));
        texts.emplace_back();  // filled in below
        return;
      }
      first = static_cast<int>(texts.size());
    }
    texts.push_back(ThunkRows(d, starts));
    distinctBytes += texts.back().size();
  });
  uint64_t repeatedBytes = 0;
  for (const auto& [i, first] : repeats) {
    const std::string& original = texts[first];
    if (repeatedBytes + original.size() > distinctBytes) continue;  // stays empty
    repeatedBytes += original.size();
    texts[i] = original;
  }
  return texts;
}
