#include "ImageJson.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <nlohmann/json.hpp>

#include "walk/ExportWalk.h"
#include "ImportHash.h"
#include "walk/ImportWalk.h"
#include "JsonText.h"
#include "JsonWriter.h"
#include "format/PeFile.h"
#include "format/PeParser.h"
#include "RelocJson.h"
#include "ResourceJson.h"
#include "text/TableText.h"

using Json = nlohmann::ordered_json;

namespace {

// Reads the fields of one structure at a file offset; a field that does not
// lie wholly in the file is null. A 64-bit field is written as a number and,
// for readers that keep numbers as doubles, as a hex string beside it
// ("<name>Hex").
class Fields {
 public:
  Fields(const ImageBytes& bytes, std::optional<uint64_t> at) : m_bytes(bytes), m_at(at) {}

  // wide: a field that is 64 bits in either form of the optional header,
  // written with its hex string also when it is 32 bits (PE32).
  void Put(Json& obj, const char* name, size_t offset, size_t width, bool wide = false) const {
    const std::optional<uint64_t> v = Read(offset, width);
    obj[name] = v ? Json(*v) : Json(nullptr);
    if (wide || width == 8) obj[std::string(name) + "Hex"] = v ? Json(Hex(*v)) : Json(nullptr);
  }

  // A fixed array of 16-bit words; null unless all of it is in the file.
  void PutWords(Json& obj, const char* name, size_t offset, size_t count) const {
    Json words = Json::array();
    for (size_t i = 0; i < count; ++i) {
      const auto w = Read(offset + 2 * i, 2);
      if (!w) {
        obj[name] = nullptr;
        return;
      }
      words.push_back(*w);
    }
    obj[name] = std::move(words);
  }

  static std::string Hex(uint64_t v) { return JsonHex(v); }

 private:
  std::optional<uint64_t> Read(size_t offset, size_t width) const {
    if (!m_at) return std::nullopt;
    const uint64_t off = *m_at + offset;
    switch (width) {
      case 1:
        return m_bytes.Value<uint8_t>(off);
      case 2:
        return m_bytes.Value<uint16_t>(off);
      case 4:
        return m_bytes.Value<uint32_t>(off);
      default:
        return m_bytes.Value<uint64_t>(off);
    }
  }

  const ImageBytes& m_bytes;
  std::optional<uint64_t> m_at;
};

#define FIELD(type, field) #field, offsetof(type, field), sizeof(type::field)

Json DosHeaderJson(const ImageBytes& bytes) {
  using H = IMAGE_DOS_HEADER;
  const Fields f(bytes, 0);
  Json j = Json::object();
  f.Put(j, FIELD(H, e_magic));
  f.Put(j, FIELD(H, e_cblp));
  f.Put(j, FIELD(H, e_cp));
  f.Put(j, FIELD(H, e_crlc));
  f.Put(j, FIELD(H, e_cparhdr));
  f.Put(j, FIELD(H, e_minalloc));
  f.Put(j, FIELD(H, e_maxalloc));
  f.Put(j, FIELD(H, e_ss));
  f.Put(j, FIELD(H, e_sp));
  f.Put(j, FIELD(H, e_csum));
  f.Put(j, FIELD(H, e_ip));
  f.Put(j, FIELD(H, e_cs));
  f.Put(j, FIELD(H, e_lfarlc));
  f.Put(j, FIELD(H, e_ovno));
  f.PutWords(j, "e_res", offsetof(H, e_res), 4);
  f.Put(j, FIELD(H, e_oemid));
  f.Put(j, FIELD(H, e_oeminfo));
  f.PutWords(j, "e_res2", offsetof(H, e_res2), 10);
  f.Put(j, FIELD(H, e_lfanew));
  return j;
}

Json FileHeaderJson(const ImageBytes& bytes, std::optional<uint64_t> nt) {
  using H = IMAGE_FILE_HEADER;
  const Fields f(bytes, nt ? std::optional<uint64_t>(*nt + sizeof(uint32_t)) : std::nullopt);
  Json j = Json::object();
  f.Put(j, FIELD(H, Machine));
  f.Put(j, FIELD(H, NumberOfSections));
  f.Put(j, FIELD(H, TimeDateStamp));
  f.Put(j, FIELD(H, PointerToSymbolTable));
  f.Put(j, FIELD(H, NumberOfSymbols));
  f.Put(j, FIELD(H, SizeOfOptionalHeader));
  f.Put(j, FIELD(H, Characteristics));
  return j;
}

// The optional header without its data directory (listed on its own). PE64
// has no BaseOfData: null.
template <class H>
Json OptionalHeaderJson(const ImageBytes& bytes, std::optional<uint64_t> at) {
  const Fields f(bytes, at);
  Json j = Json::object();
  f.Put(j, FIELD(H, Magic));
  f.Put(j, FIELD(H, MajorLinkerVersion));
  f.Put(j, FIELD(H, MinorLinkerVersion));
  f.Put(j, FIELD(H, SizeOfCode));
  f.Put(j, FIELD(H, SizeOfInitializedData));
  f.Put(j, FIELD(H, SizeOfUninitializedData));
  f.Put(j, FIELD(H, AddressOfEntryPoint));
  f.Put(j, FIELD(H, BaseOfCode));
  if constexpr (requires { H::BaseOfData; })
    f.Put(j, FIELD(H, BaseOfData));
  else
    j["BaseOfData"] = nullptr;
  f.Put(j, FIELD(H, ImageBase), true);
  f.Put(j, FIELD(H, SectionAlignment));
  f.Put(j, FIELD(H, FileAlignment));
  f.Put(j, FIELD(H, MajorOperatingSystemVersion));
  f.Put(j, FIELD(H, MinorOperatingSystemVersion));
  f.Put(j, FIELD(H, MajorImageVersion));
  f.Put(j, FIELD(H, MinorImageVersion));
  f.Put(j, FIELD(H, MajorSubsystemVersion));
  f.Put(j, FIELD(H, MinorSubsystemVersion));
  f.Put(j, FIELD(H, Win32VersionValue));
  f.Put(j, FIELD(H, SizeOfImage));
  f.Put(j, FIELD(H, SizeOfHeaders));
  f.Put(j, FIELD(H, CheckSum));
  f.Put(j, FIELD(H, Subsystem));
  f.Put(j, FIELD(H, DllCharacteristics));
  f.Put(j, FIELD(H, SizeOfStackReserve), true);
  f.Put(j, FIELD(H, SizeOfStackCommit), true);
  f.Put(j, FIELD(H, SizeOfHeapReserve), true);
  f.Put(j, FIELD(H, SizeOfHeapCommit), true);
  f.Put(j, FIELD(H, LoaderFlags));
  f.Put(j, FIELD(H, NumberOfRvaAndSizes));
  return j;
}

// Every entry of the section table that begins in the file, up to
// NumberOfSections; fields past the end of the file are null.
Json SectionsJson(CPeParser& parser, const Json& fileHeader) {
  using H = IMAGE_SECTION_HEADER;
  Json list = Json::array();
  const ImageBytes& bytes = parser.Bytes();
  const auto table = parser.SectionTableOffset();
  const Json& count = fileHeader["NumberOfSections"];
  if (!table || !count.is_number()) return list;
  for (uint64_t i = 0, n = count.get<uint64_t>(); i < n; ++i) {
    const uint64_t at = *table + i * sizeof(H);
    if (at >= bytes.size()) break;
    const Fields f(bytes, at);
    Json s = Json::object();
    if (const auto* h = bytes.At<H>(at))
      s["Name"] = DecodeCp936(CPeParser::SectionNameText(*h));
    else
      s["Name"] = nullptr;
    f.Put(s, FIELD(H, VirtualSize));
    f.Put(s, FIELD(H, VirtualAddress));
    f.Put(s, FIELD(H, SizeOfRawData));
    f.Put(s, FIELD(H, PointerToRawData));
    f.Put(s, FIELD(H, PointerToRelocations));
    f.Put(s, FIELD(H, PointerToLinenumbers));
    f.Put(s, FIELD(H, NumberOfRelocations));
    f.Put(s, FIELD(H, NumberOfLinenumbers));
    f.Put(s, FIELD(H, Characteristics));
    list.push_back(std::move(s));
  }
  return list;
}

constexpr const char* kDirectoryNames[IMAGE_NUMBEROF_DIRECTORY_ENTRIES] = {
    "EXPORT",      "IMPORT",    "RESOURCE",     "EXCEPTION",    "SECURITY",       "BASERELOC",
    "DEBUG",       "ARCHITECTURE", "GLOBALPTR", "TLS",          "LOAD_CONFIG",    "BOUND_IMPORT",
    "IAT",         "DELAY_IMPORT", "COM_DESCRIPTOR", "RESERVED"};

// The sixteen entries, each named after its IMAGE_DIRECTORY_ENTRY_ constant;
// an entry the image does not hold has null fields.
Json DirectoriesJson(CPeParser& parser) {
  Json list = Json::array();
  for (int i = 0; i < IMAGE_NUMBEROF_DIRECTORY_ENTRIES; ++i) {
    const std::optional<IMAGE_DATA_DIRECTORY> e = parser.DirectoryEntry(i);
    list.push_back({{"index", i},
                    {"name", kDirectoryNames[i]},
                    {"VirtualAddress", e ? Json(e->VirtualAddress) : Json(nullptr)},
                    {"Size", e ? Json(e->Size) : Json(nullptr)}});
  }
  return list;
}

Json OptionalText(const std::optional<std::string>& raw) { return raw ? Json(DecodeCp936(*raw)) : Json(nullptr); }

template <class T>
Json OptionalNumber(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

Json ImportsJson(const std::vector<ImportDescriptor>& imports) {
  Json list = Json::array();
  for (const ImportDescriptor& dll : imports) {
    const IMAGE_IMPORT_DESCRIPTOR& d = dll.fields;
    Json functions = Json::array();
    for (const ImportThunk& f : dll.thunks)
      functions.push_back({{"rva", f.rva},
                           {"value", f.value},
                           {"valueHex", Fields::Hex(f.value)},
                           {"ordinal", OptionalNumber(f.ordinal)},
                           {"hint", OptionalNumber(f.hint)},
                           {"name", OptionalText(f.name)}});
    list.push_back({{"dll", OptionalText(dll.dllName)},
                    {"OriginalFirstThunk", d.OriginalFirstThunk},
                    {"TimeDateStamp", d.TimeDateStamp},
                    {"ForwarderChain", d.ForwarderChain},
                    {"Name", d.Name},
                    {"FirstThunk", d.FirstThunk},
                    {"thunks", std::move(functions)}});
  }
  return list;
}

Json ExportsJson(const std::optional<ExportTable>& table) {
  if (!table) return nullptr;
  const IMAGE_EXPORT_DIRECTORY& d = table->fields;
  Json functions = Json::array();
  for (const ExportName& e : table->names)
    functions.push_back({{"ordinal", e.ordinal},
                         {"rva", OptionalNumber(e.functionRva)},
                         {"nameRva", e.nameRva},
                         {"name", OptionalText(e.name)}});
  return {{"dll", OptionalText(table->dllName)},
          {"Characteristics", d.Characteristics},
          {"TimeDateStamp", d.TimeDateStamp},
          {"MajorVersion", d.MajorVersion},
          {"MinorVersion", d.MinorVersion},
          {"Name", d.Name},
          {"Base", d.Base},
          {"NumberOfFunctions", d.NumberOfFunctions},
          {"NumberOfNames", d.NumberOfNames},
          {"AddressOfFunctions", d.AddressOfFunctions},
          {"AddressOfNames", d.AddressOfNames},
          {"AddressOfNameOrdinals", d.AddressOfNameOrdinals},
          {"functions", std::move(functions)}};
}

#undef FIELD

const char* FormatName(int kind) {
  switch (kind) {
    case PE_NO_SUCH_PATH:
      return "missing";
    case PE_LOAD_FAILED:
      return "unreadable";
    case PE_NOT_EXECUTABLE:
      return "not-executable";
    case PE_DOS:
      return "dos";
    case PE_32:
      return "pe32";
    default:
      return "pe64";
  }
}

}  // namespace

std::string FileJsonLine(const std::string& path, const HashChoice& hashes, const std::string& listingError,
                         bool& failed) {
  CPeFile file;
  file.Load(path);
  const int kind = file.Kind();
  CPeParser parser;
  // Everything shown ends at the file's true size.
  parser.Attach(kind, file.Base(), file.FileSize());

  Json j = Json::object();
  j["schemaVersion"] = kJsonSchemaVersion;
  j["path"] = path;
  std::string status = IsPeKind(kind) ? "pe" : "not-pe";
  Json reason = nullptr;
  bool readable = kind >= PE_NOT_EXECUTABLE;
  Json size = file.Base() ? Json(file.FileSize()) : Json(nullptr);
  switch (kind) {
    case PE_NO_SUCH_PATH:
      status = "error";
      // The loader's reason: a symbolic link loop is no missing file.
      reason = file.FailedErrno() == ENOENT || file.FailedErrno() == 0 ? std::string("no such file or directory")
                                                                        : file.FailureText();
      break;
    case PE_LOAD_FAILED: {
      // The loader says why, from what it found (never by looking again).
      reason = file.FailureText();
      if (file.FailedStep() == LoadStep::kEmpty) {
        size = 0;
        readable = true;
      } else {
        status = "error";
      }
      break;
    }
    case PE_NOT_EXECUTABLE:
      reason = "not an executable: no MZ signature";
      break;
    case PE_DOS:
      reason = "a DOS executable: no PE signature at e_lfanew";
      break;
    default:
      break;
  }
  j["status"] = status;
  j["reason"] = reason;
  j["kind"] = kind;
  j["format"] = FormatName(kind);
  j["size"] = size;

  const std::vector<ImportDescriptor> imports = ImportDescriptors(parser);
  std::optional<FileDigests> digests;
  if (readable && hashes.AnyOfBytes()) {
    HashOutcome h = HashFile(file.Descriptor(), file.FileSize(), hashes);
    digests = h.digests;
    if (!digests) {
      j["status"] = status = "error";
      j["reason"] = h.error;
    }
  }
  const auto digest = [&](bool wanted, const char* name, std::string FileDigests::*member) {
    if (wanted) j[name] = digests ? Json((*digests).*member) : Json(nullptr);
  };
  digest(hashes.md5, "md5", &FileDigests::md5);
  digest(hashes.sha1, "sha1", &FileDigests::sha1);
  digest(hashes.sha256, "sha256", &FileDigests::sha256);
  if (hashes.imphash) j["imphash"] = OptionalText(ImportHash(imports));

  const ImageBytes& bytes = parser.Bytes();
  const bool pe = parser.HoldsPeImage();
  j["dosHeader"] = kind >= PE_DOS ? DosHeaderJson(bytes) : Json(nullptr);
  const std::optional<uint64_t> nt = parser.NtHeadersOffset();
  Json fileHeader = pe ? FileHeaderJson(bytes, nt) : Json(nullptr);
  if (!pe) {
    j["fileHeader"] = nullptr;
    j["optionalHeader"] = nullptr;
    j["sections"] = nullptr;
    j["dataDirectories"] = nullptr;
  } else {
    const auto opt = parser.OptionalHeaderOffset();
    j["fileHeader"] = fileHeader;
    j["optionalHeader"] = kind == PE_64 ? OptionalHeaderJson<IMAGE_OPTIONAL_HEADER64>(bytes, opt)
                                        : OptionalHeaderJson<IMAGE_OPTIONAL_HEADER32>(bytes, opt);
    j["sections"] = SectionsJson(parser, fileHeader);
    j["dataDirectories"] = DirectoriesJson(parser);
  }
  j["imports"] = pe ? ImportsJson(imports) : Json(nullptr);
  j["exports"] = pe ? ExportsJson(Exports(parser)) : Json(nullptr);
  if (!listingError.empty()) {
    j["status"] = status = "error";
    j["reason"] = listingError;
  }
  failed = status == "error";

  // The resources and relocations go last, written straight into the line:
  // their tables can be far larger than the rest.
  std::string line = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  line.pop_back();  // the object's closing brace
  JsonWriter w(line);
  w.Key("resources");
  pe ? WriteResourcesJson(w, parser) : void(w.Null());
  w.Key("relocations");
  pe ? WriteRelocationsJson(w, parser) : void(w.Null());
  line += "}\n";
  return line;
}
