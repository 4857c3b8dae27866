/*
 * Computes the import hash in one pass: WalkImports hands each descriptor and thunk to Hasher,
 * which keeps the current DLL's name and feeds each entry straight into one MD5 context. Result
 * then tells apart no descriptors, no hashed entries and a digest.
 */
#include "ImportHash.h"

#include "Md5.h"
#include "OrdinalNames.h"
#include "walk/ImportWalk.h"

namespace {

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Hashes the entries as the walk hands them over.
class Hasher : public ImportVisitor {
 public:
  bool Descriptor(const ImportDescriptor& d) override {
    ++m_descriptors;
    // Keeps the full lower-case name for OrdinalName and strips only the last extension, and only
    // when it is one of the three: "KERNEL32.DLL" gives "kernel32", while "x.exe" stays as it is.
    m_full = AsciiLower(d.dllName.value_or(std::string()));
    m_library = m_full;
    const size_t dot = m_library.rfind('.');
    if (dot != std::string::npos) {
      const std::string_view ext = std::string_view(m_library).substr(dot + 1);
      if (ext == "dll" || ext == "ocx" || ext == "sys") m_library.resize(dot);
    }
    return true;
  }

  bool Thunk(const ImportThunk& f) override {
    std::string function;
    if (f.ordinal) {
      const char* known = OrdinalName(m_full, *f.ordinal);
      function = known ? AsciiLower(known) : "ord" + std::to_string(*f.ordinal);
    } else if (f.name && !f.name->empty()) {
      function = AsciiLower(*f.name);
    } else {
      return true;  // an import by name whose name is not in the file
    }
    // The comma goes before every entry but the first; ordinal 23 with no known name hashes as
    // "lib.ord23".
    if (m_entries++ > 0) m_md5.Update(",", 1);
    m_md5.Update(m_library.data(), m_library.size());
    m_md5.Update(".", 1);
    m_md5.Update(function.data(), function.size());
    return true;
  }

  std::optional<std::string> Result() {
    if (m_descriptors == 0) return std::nullopt;
    if (m_entries == 0) return std::string();  // nothing imported by a name to hash
    return Md5Hex(m_md5.Final());
  }

 private:
  Md5Context m_md5;
  std::string m_full, m_library;
  uint64_t m_descriptors = 0, m_entries = 0;
};

}  // namespace

std::optional<std::string> ImportHash(const CPeParser& parser) {
  Hasher hasher;
  WalkImports(parser, hasher);
  return hasher.Result();
}
