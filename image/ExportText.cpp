// The named exports, in ordinal order.
#include <algorithm>
#include <cstring>
#include <vector>

#include "NameReader.h"
#include "PeParser.h"
#include "TableText.h"

// A 16-bit function index addresses at most 65,536 slots, so one table of that
// many entries stands for the slots whatever NumberOfFunctions claims; each
// holds the last name (in table order) that carries its index. An index at or
// past NumberOfFunctions breaks the format, yet its row still shows: its
// ordinal is Base + index and its name is real, and hiding a name is what a
// hostile file would want. Name and ordinal tables are read as far as both lie
// in the mapping; a table that no section holds gives no rows.
std::string CPeParser::ExportText() {
  std::string text;
  if (!IsPeKind(m_nKind)) return text;
  const uint32_t dir = GetExportDirectory();
  if (dir == 0) return text;
  const auto* ed = m_image.At<IMAGE_EXPORT_DIRECTORY>(dir);
  if (ed == nullptr || ed->NumberOfNames == 0) return text;
  const uint32_t namesAt = RvaToFoa(ed->AddressOfNames);
  const uint32_t ordinalsAt = RvaToFoa(ed->AddressOfNameOrdinals);
  if (namesAt == 0 || ordinalsAt == 0) return text;
  const uint64_t count = std::min(m_image.Fit<uint32_t>(namesAt, ed->NumberOfNames),
                                  m_image.Fit<uint16_t>(ordinalsAt, ed->NumberOfNames));
  const uint32_t* nameRvas = m_image.Array<uint32_t>(namesAt, count);
  const uint16_t* indexes = m_image.Array<uint16_t>(ordinalsAt, count);
  if (count == 0 || nameRvas == nullptr || indexes == nullptr) return text;

  constexpr uint32_t kEmpty = 0xFFFFFFFFu;
  std::vector<uint32_t> slot(65536, kEmpty);  // slot x: the name i that carries index x
  for (uint64_t i = 0; i < count; ++i) {
    uint16_t x;
    std::memcpy(&x, indexes + i, sizeof x);
    slot[x] = static_cast<uint32_t>(i);
  }

  NameReader names(m_image);
  const uint32_t base = ed->Base;
  for (uint32_t x = 0; x < slot.size(); ++x) {
    if (slot[x] == kEmpty) continue;
    uint32_t rva;
    std::memcpy(&rva, nameRvas + slot[x], sizeof rva);
    text += Hex32(base + x);
    text += ',';
    text += Hex32(rva);
    text += ',';
    const uint32_t foa = RvaToFoa(rva);
    if (foa != 0) text += ImageText(names.At(foa));
    text += '|';
  }
  return text;
}
