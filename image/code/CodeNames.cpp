#include "code/CodeNames.h"

#include <algorithm>
#include <cstring>

#include "format/PeParser.h"
#include "walk/CoffSymbolWalk.h"
#include "walk/DelayImportWalk.h"
#include "walk/ExceptionWalk.h"
#include "walk/ExportWalk.h"
#include "walk/ImportWalk.h"
#include "walk/LoadConfigWalk.h"
#include "walk/TlsWalk.h"

namespace {

constexpr uint16_t kMachineArmNt = 0x01C4;
constexpr uint16_t kMachineThumb = 0x01C2;

// The names as they are added: each cut at kMaxNameLength, and all of them
// together no more bytes than a few times the file's (a hostile import table
// can name one long DLL for every one of thousands of slots).
class NameList {
 public:
  NameList(std::vector<CodeName>& names, uint64_t fileSize) : m_names(names), m_budget(4 * fileSize + (1u << 20)) {}
  bool Full() const { return m_names.size() >= CodeNames::kMaxNames || m_budget == 0; }
  void Add(uint32_t rva, CodeName::Source source, bool function, std::string_view text) {
    if (Full()) return;
    text = text.substr(0, std::min<uint64_t>(CodeNames::kMaxNameLength, m_budget));
    m_budget -= text.size();
    m_names.push_back(CodeName{rva, source, function, std::string(text)});
  }

 private:
  std::vector<CodeName>& m_names;
  uint64_t m_budget;
};

std::string Hex(uint64_t v) { return CPeParser::Hex64(v); }

// "DLL!name", or "DLL!#ordinal" for an import by ordinal; no longer than a
// name is kept.
std::string ImportText(const std::optional<std::string>& dll, const std::optional<uint16_t>& ordinal,
                       const std::optional<std::string>& name) {
  std::string text = dll ? dll->substr(0, CodeNames::kMaxNameLength) : "?";
  text += '!';
  if (name)
    text += name->substr(0, CodeNames::kMaxNameLength);
  else if (ordinal)
    text += "#" + std::to_string(*ordinal);
  else
    text += '?';
  return text;
}

uint32_t EntryPointOf(const CPeParser& parser) {
  const void* opt = parser.GetOptionalHeader();
  if (opt == nullptr) return 0;
  // AddressOfEntryPoint sits alike in both forms.
  return static_cast<const IMAGE_OPTIONAL_HEADER32*>(opt)->AddressOfEntryPoint;
}

void AddImports(const CPeParser& parser, NameList& list) {
  const uint64_t slot = parser.Form()->thunkSize;
  for (const ImportDescriptor& dll : ImportDescriptors(parser)) {
    // The names come from the lookup table (or the IAT itself); the slot the
    // code reads is the IAT's entry at the same index.
    const uint32_t iat = dll.fields.FirstThunk;
    for (size_t i = 0; i < dll.thunks.size() && !list.Full(); ++i) {
      const ImportThunk& t = dll.thunks[i];
      const uint32_t at = iat != 0 ? static_cast<uint32_t>(iat + i * slot) : t.rva;
      list.Add(at, CodeName::kImport, false, ImportText(dll.dllName, t.ordinal, t.name));
    }
  }
  const DelayImportTable delay = WalkDelayImports(parser);
  const uint64_t base = parser.GetImageBase();
  for (const DelayImportDescriptor& dll : delay.descriptors) {
    uint64_t iat = dll.fields.ImportAddressTableRVA;
    if (!dll.rvaBased) {
      if (iat < base) continue;
      iat -= base;
    }
    for (size_t i = 0; i < dll.functions.size() && !list.Full(); ++i) {
      const DelayImportFunction& f = dll.functions[i];
      const uint64_t at = iat + i * slot;
      if (at <= UINT32_MAX) list.Add(static_cast<uint32_t>(at), CodeName::kDelayImport, false, ImportText(dll.dllName, f.ordinal, f.name));
    }
  }
}

}  // namespace

CodeNames::CodeNames(const CPeParser& parser) {
  if (!parser.HoldsPeImage()) return;
  NameList list(m_names, parser.Bytes().size());
  const IMAGE_FILE_HEADER* fh = parser.GetFileHeader();
  // Thumb code is entered at an odd address: the instruction is at the even one.
  const bool thumb = fh && (fh->Machine == kMachineArmNt || fh->Machine == kMachineThumb);
  const auto code = [thumb](uint32_t rva) { return thumb ? rva & ~1u : rva; };

  if (const std::optional<ExportTable> exports = Exports(parser)) {
    for (const ExportFunction& f : exports->functions) {
      if (!f.functionRva || *f.functionRva == 0 || f.forwarder) continue;
      list.Add(code(*f.functionRva), CodeName::kExport, true, f.name ? *f.name : exports->dllName.value_or("").substr(0, kMaxNameLength) + "!#" + std::to_string(f.ordinal));
    }
  }
  const CoffSymbolTable symbols = WalkCoffSymbols(parser);
  if (symbols.end != CoffSymbolTable::kNone && parser.GetSectionCount() > 0) {
    ForEachCoffSymbol(parser, symbols, [&](const CoffSymbol& s) {
      // Symbols of a section: external and static ones; a function's type is 0x20.
      if (s.sectionNumber <= 0 || s.sectionNumber > parser.GetSectionCount() || s.name.empty()) return;
      if (s.storageClass != 2 && s.storageClass != 3 && s.storageClass != 6) return;  // EXTERNAL, STATIC, LABEL
      // A section's own symbol (".text", ".idata$5", with its definition
      // record) names no place of code.
      if (s.storageClass == 3 && (s.type >> 4) != 2 && (s.numberOfAuxSymbols > 0 || s.name[0] == '.')) return;
      const IMAGE_SECTION_HEADER* h = parser.GetSectionHeader(s.sectionNumber - 1);
      if (!h) return;
      const uint64_t rva = uint64_t(h->VirtualAddress) + s.value;
      if (rva <= UINT32_MAX) list.Add(code(static_cast<uint32_t>(rva)), CodeName::kSymbol, (s.type >> 4) == 2, s.name);
    });
  }
  AddImports(parser, list);
  if (const uint32_t entry = EntryPointOf(parser); entry != 0) list.Add(code(entry), CodeName::kEntry, true, "entry");
  const TlsDirectory tls = WalkTls(parser);
  for (size_t i = 0; i < tls.callbacks.size(); ++i)
    if (tls.callbacks[i].rva) list.Add(code(*tls.callbacks[i].rva), CodeName::kTls, true, "tls_callback_" + std::to_string(i));
  const ExceptionTable pdata = WalkExceptions(parser);
  for (uint64_t i = 0; i < pdata.count && !list.Full(); ++i) {
    const std::optional<RuntimeFunction> f = ExceptionEntryAt(parser, pdata, i);
    if (!f) break;
    if (f->beginAddress != 0) list.Add(code(f->beginAddress), CodeName::kException, true, "sub_" + Hex(parser.GetImageBase() + code(f->beginAddress)));
  }
  const LoadConfig lc = WalkLoadConfig(parser);
  for (uint32_t rva : lc.guardCFFunctions.rvas)
    if (rva != 0) list.Add(code(rva), CodeName::kGuardFunction, true, "sub_" + Hex(parser.GetImageBase() + code(rva)));

  // One name per place, the preferred source first; a place is a function
  // start when any source says so.
  std::stable_sort(m_names.begin(), m_names.end(), [](const CodeName& a, const CodeName& b) {
    return a.rva != b.rva ? a.rva < b.rva : a.source < b.source;
  });
  size_t out = 0;
  for (size_t i = 0; i < m_names.size();) {
    size_t j = i;
    bool function = false;
    for (; j < m_names.size() && m_names[j].rva == m_names[i].rva; ++j) function = function || m_names[j].function;
    m_names[i].function = function;
    if (out != i) m_names[out] = std::move(m_names[i]);
    ++out;
    i = j;
  }
  m_names.resize(out);
  m_names.shrink_to_fit();
}

const CodeName* CodeNames::At(uint32_t rva) const {
  const auto it = std::lower_bound(m_names.begin(), m_names.end(), rva,
                                   [](const CodeName& n, uint32_t r) { return n.rva < r; });
  return it != m_names.end() && it->rva == rva ? &*it : nullptr;
}

const std::string* CodeNames::LabelAt(uint32_t rva) const {
  const CodeName* n = At(rva);
  return n && n->function ? &n->text : nullptr;
}

std::vector<uint32_t> CodeNames::FunctionStarts() const {
  std::vector<uint32_t> starts;
  for (const CodeName& n : m_names)
    if (n.function) starts.push_back(n.rva);
  return starts;
}

std::optional<std::string> TextAt(const CPeParser& parser, uint32_t rva) {
  constexpr size_t kShown = 80;
  uint8_t buf[2 * kShown + 2];
  const std::optional<SectionIndex::Placement> place = parser.Place(rva);
  if (!place) return std::nullopt;
  // The file's bytes up to the end of the raw data, zeros after; never past the file.
  size_t n = 0;
  const uint64_t fileLen = place->rawEnd > place->offset ? std::min<uint64_t>(sizeof buf, place->rawEnd - place->offset) : 0;
  const std::span<const uint8_t> bytes = parser.Bytes().Clip(place->offset, fileLen);
  if (!bytes.empty()) std::memcpy(buf, bytes.data(), bytes.size());
  n = bytes.size();
  if (n == fileLen) {
    std::memset(buf + n, 0, sizeof buf - n);
    n = sizeof buf;
  }
  const auto printable = [](uint8_t c) { return (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r'; };
  const auto quote = [](std::string s, bool cut) {
    std::string q = "\"";
    for (const char c : s) {
      if (c == '\n') q += "\\n";
      else if (c == '\r') q += "\\r";
      else if (c == '\t') q += "\\t";
      else if (c == '"' || c == '\\') { q += '\\'; q += c; }
      else q += c;
    }
    return q + (cut ? "\"..." : "\"");
  };
  size_t len = 0;
  while (len < n && printable(buf[len])) ++len;
  if (len >= 4 && (len < n ? buf[len] == 0 : len >= kShown)) return quote(std::string(reinterpret_cast<const char*>(buf), std::min(len, kShown)), len > kShown);
  size_t chars = 0;
  while (2 * chars + 1 < n && buf[2 * chars + 1] == 0 && printable(buf[2 * chars])) ++chars;
  const bool ended = 2 * chars + 1 < n && buf[2 * chars] == 0 && buf[2 * chars + 1] == 0;
  if (chars >= 4 && (ended || chars >= kShown)) {
    std::string s;
    for (size_t i = 0; i < std::min(chars, kShown); ++i) s += static_cast<char>(buf[2 * i]);
    return "L" + quote(s, chars > kShown);
  }
  return std::nullopt;
}
