#include "ImportHash.h"

#include "Md5.h"
#include "OrdinalNames.h"

namespace {

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::string ImportHashText(const std::vector<ImportDescriptor>& imports) {
  std::string text;
  for (const ImportDescriptor& dll : imports) {
    const std::string full = AsciiLower(dll.dllName.value_or(std::string()));
    std::string library = full;
    const size_t dot = library.rfind('.');
    if (dot != std::string::npos) {
      const std::string_view ext = std::string_view(library).substr(dot + 1);
      if (ext == "dll" || ext == "ocx" || ext == "sys") library.resize(dot);
    }
    for (const ImportThunk& f : dll.thunks) {
      std::string function;
      if (f.ordinal) {
        const char* known = OrdinalName(full, *f.ordinal);
        function = known ? AsciiLower(known) : "ord" + std::to_string(*f.ordinal);
      } else if (f.name && !f.name->empty()) {
        function = AsciiLower(*f.name);
      } else {
        continue;  // an import by name whose name is not in the file
      }
      if (!text.empty()) text += ',';
      text += library;
      text += '.';
      text += function;
    }
  }
  return text;
}

std::optional<std::string> ImportHash(const std::vector<ImportDescriptor>& imports) {
  if (imports.empty()) return std::nullopt;
  const std::string text = ImportHashText(imports);
  if (text.empty()) return std::string();  // nothing imported by a name to hash
  return Md5Hex(Md5Of(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
}
