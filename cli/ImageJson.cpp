#include "ImageJson.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <algorithm>

#include "DirectoryJson.h"
#include "HeaderFlagsJson.h"
#include "JsonFields.h"
#include "ImportHash.h"
#include "ProvenanceJson.h"
#include "check/Findings.h"
#include "walk/ExportWalk.h"
#include "walk/Utf16Text.h"
#include "walk/ImportWalk.h"
#include "JsonText.h"
#include "JsonWriter.h"
#include "format/DirectoryNames.h"
#include "format/HexText.h"
#include "format/PeFile.h"
#include "format/PeParser.h"
#include "RelocJson.h"
#include "ResourceJson.h"
#include "text/HeaderFieldTable.h"
#include "text/TableText.h"

namespace {

// Reads the fields of one structure at a file offset; a field that does not
// lie wholly in the file is null. A 64-bit field is written as a number and,
// for readers that keep numbers as doubles, as a hex string beside it
// ("<name>Hex").
class Fields {
 public:
  Fields(JsonWriter& w, const ImageBytes& bytes, std::optional<uint64_t> at) : m_w(w), m_bytes(bytes), m_at(at) {}

  // wide: a field that is 64 bits in either form of the optional header,
  // written with its hex string also when it is 32 bits (PE32).
  void Put(std::string_view name, size_t offset, size_t width, bool wide = false) const {
    const std::optional<uint64_t> v = Read(offset, width);
    m_w.Key(name).Number(v);
    if (wide || width == 8) {
      std::string hexName(name);
      hexName += "Hex";
      m_w.Key(hexName).Hex(v);
    }
  }

  // A fixed array of 16-bit words; null unless all of it is in the file.
  void PutWords(std::string_view name, size_t offset, size_t count) const {
    m_w.Key(name);
    if (!m_at || !m_bytes.Contains(*m_at + offset, 2 * count)) {
      m_w.Null();
      return;
    }
    m_w.BeginArray();
    for (size_t i = 0; i < count; ++i) m_w.Number(Read(offset + 2 * i, 2));
    m_w.EndArray();
  }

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

 private:
  JsonWriter& m_w;
  const ImageBytes& m_bytes;
  std::optional<uint64_t> m_at;
};

#define FIELD(type, field) #field, offsetof(type, field), sizeof(type::field)

// One header's fields as an object, from its table; left open for the names
// of its coded values.
void WriteHeaderFields(JsonWriter& w, const Fields& f, std::span<const HeaderFieldSpec> table) {
  w.BeginObject();
  for (const HeaderFieldSpec& field : table) {
    if (field.width == 0)
      w.Key(field.name).Null();
    else if (field.count > 1)
      f.PutWords(field.name, field.offset, field.count);
    else
      f.Put(field.name, field.offset, field.width, field.wide);
  }
}

void WriteHeader(JsonWriter& w, const Fields& f, std::span<const HeaderFieldSpec> table) {
  WriteHeaderFields(w, f, table);
  w.EndObject();
}

// Every entry of the section table that begins in the file, up to
// NumberOfSections; fields past the end of the file are null. With each, the
// names of its flags, its long name and the entropy of its raw data. The
// member "sections" (a table).
void WriteSections(JsonWriter& w, const CPeParser& parser, std::optional<uint64_t> count,
                   const std::vector<SectionEntropy>& entropy) {
  using H = IMAGE_SECTION_HEADER;
  w.BeginTable("sections");
  const ImageBytes& bytes = parser.Bytes();
  const auto table = parser.SectionTableOffset();
  if (table && count) {
    for (uint64_t i = 0; i < *count; ++i) {
      const uint64_t at = *table + i * sizeof(H);
      if (at >= bytes.size() || !w.Row()) break;
      const Fields f(w, bytes, at);
      w.BeginObject().Key("Name");
      const H* h = bytes.At<H>(at);
      if (h)
        w.String(DecodeCp936(CPeParser::SectionNameText(*h)));
      else
        w.Null();
      f.Put(FIELD(H, VirtualSize));
      f.Put(FIELD(H, VirtualAddress));
      f.Put(FIELD(H, SizeOfRawData));
      f.Put(FIELD(H, PointerToRawData));
      f.Put(FIELD(H, PointerToRelocations));
      f.Put(FIELD(H, PointerToLinenumbers));
      f.Put(FIELD(H, NumberOfRelocations));
      f.Put(FIELD(H, NumberOfLinenumbers));
      f.Put(FIELD(H, Characteristics));
      WriteSectionFlags(w, parser, h, f.Read(offsetof(H, Characteristics), sizeof(uint32_t)));
      WriteSectionEntropy(w.Key("entropy"), entropy, i);
      w.EndObject();
    }
  }
  w.EndTable();
}

#undef FIELD

// The sixteen entries, each named after its IMAGE_DIRECTORY_ENTRY_ constant;
// an entry the image does not hold has null fields.
void WriteDirectories(JsonWriter& w, const CPeParser& parser) {
  w.BeginArray();
  for (int i = 0; i < IMAGE_NUMBEROF_DIRECTORY_ENTRIES; ++i) {
    const std::optional<IMAGE_DATA_DIRECTORY> e = parser.DirectoryEntry(i);
    w.BeginObject().Field("index", uint64_t(i)).Field("name", kDirectoryNames[i].constant);
    w.Key("VirtualAddress");
    e ? w.Number(e->VirtualAddress) : w.Null();
    w.Key("Size");
    e ? w.Number(e->Size) : w.Null();
    w.EndObject();
  }
  w.EndArray();
}

// The member "imports": each descriptor with its entries, written as the
// table is walked (a table of millions of entries is never held).
void WriteImports(JsonWriter& w, const CPeParser& parser) {
  class Writer : public ImportVisitor {
   public:
    explicit Writer(JsonWriter& w) : m_w(w) {}
    bool Descriptor(const ImportDescriptor& dll) override {
      if (!m_w.Row()) return false;
      const IMAGE_IMPORT_DESCRIPTOR& d = dll.fields;
      m_w.BeginObject().Key("dll");
      WriteImageText(m_w, dll.dllName)
          .Field("OriginalFirstThunk", d.OriginalFirstThunk)
          .Field("TimeDateStamp", d.TimeDateStamp)
          .Field("ForwarderChain", d.ForwarderChain)
          .Field("Name", d.Name)
          .Field("FirstThunk", d.FirstThunk);
      m_w.BeginTable("thunks");
      m_open = true;
      return true;
    }
    bool Thunk(const ImportThunk& f) override {
      if (!m_w.Row()) return false;
      m_w.BeginObject().Field("rva", f.rva).Field("value", f.value);
      m_w.Key("valueHex").Hex(f.value);
      m_w.Key("ordinal").Number(f.ordinal);
      m_w.Key("hint").Number(f.hint);
      WriteImageText(m_w.Key("name"), f.name).EndObject();
      return true;
    }
    void EndDescriptor() override {
      if (m_open) m_w.EndTable().EndObject();
      m_open = false;
    }

   private:
    JsonWriter& m_w;
    bool m_open = false;
  } writer(w);
  w.BeginTable("imports");
  WalkImports(parser, writer);
  w.EndTable();
}

void WriteExports(JsonWriter& w, const std::optional<ExportTable>& table) {
  if (!table) {
    w.Null();
    return;
  }
  const IMAGE_EXPORT_DIRECTORY& d = table->fields;
  w.BeginObject().Key("dll");
  WriteImageText(w, table->dllName)
      .Field("Characteristics", d.Characteristics)
      .Field("TimeDateStamp", d.TimeDateStamp)
      .Field("MajorVersion", d.MajorVersion)
      .Field("MinorVersion", d.MinorVersion)
      .Field("Name", d.Name)
      .Field("Base", d.Base)
      .Field("NumberOfFunctions", d.NumberOfFunctions)
      .Field("NumberOfNames", d.NumberOfNames)
      .Field("AddressOfFunctions", d.AddressOfFunctions)
      .Field("AddressOfNames", d.AddressOfNames)
      .Field("AddressOfNameOrdinals", d.AddressOfNameOrdinals);
  w.BeginTable("functions");
  // Every function: exported by ordinal alone, its name and nameRva are null.
  for (const ExportFunction& e : table->functions) {
    if (!w.Row()) break;
    w.BeginObject().Field("ordinal", e.ordinal);
    w.Key("rva").Number(e.functionRva);
    w.Key("nameRva").Number(e.nameRva);
    WriteImageText(w.Key("name"), e.name);
    WriteImageText(w.Key("forwarder"), e.forwarder).EndObject();
  }
  w.EndTable(table->cut).EndObject();
}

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

Spill FileJsonLine(const std::string& path, const HashChoice& hashes, const std::string& listingError, bool& failed,
                   const MoreJsonMembers& more) {
  CPeFile file;
  file.Load(path);
  const int kind = file.Kind();
  CPeParser parser;
  // Everything shown ends at the file's true size.
  parser.Attach(kind, file.Base(), file.FileSize());

  std::string status = IsPeKind(kind) ? "pe" : "not-pe";
  std::optional<std::string> reason;
  bool readable = kind >= PE_NOT_EXECUTABLE;
  std::optional<uint64_t> size;
  if (file.Base()) size = file.FileSize();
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

  // One pass over the file: the digests asked for, and for an image its
  // checksum, entropy and Authenticode digests, from the same reads.
  ImageMeasures measures(parser);
  std::optional<FileDigests> digests;
  std::optional<FileMeasures> measured;
  if (readable && (hashes.AnyOfBytes() || !measures.Sinks().empty())) {
    HashOutcome h = HashFile(file, hashes, measures.Sinks(), &parser);
    digests = std::move(h.digests);
    if (digests) {
      measured = measures.Result();
    } else {
      status = "error";
      reason = std::move(h.error);
    }
  }
  if (!listingError.empty()) {
    status = "error";
    reason = listingError;
  }
  failed = status == "error";

  const ImageBytes& bytes = parser.Bytes();
  const bool pe = parser.HoldsPeImage();
  const std::optional<ExportTable> exports = pe ? Exports(parser) : std::nullopt;
  Spill line;
  // Room for the headers and the rows of the exports, so that the line is not
  // copied as it grows; what grows past the spill's memory goes to its file.
  const size_t rows = exports ? exports->functions.size() : 0;
  line.buf().reserve(std::min<size_t>(8192 + 160 * rows, Spill::kInMemory + (1u << 20)));
  JsonWriter w(line.buf(), JsonEscape::kShortLower);
  w.SetSettle([&line] { line.Settle(); });
  // Every table of the line shares the bound of the file.
  w.SetBound(OutputBound(bytes.size()));
  w.BeginObject().Field("schemaVersion", uint64_t(kJsonSchemaVersion)).Field("path", path);
  // A path that is not UTF-8 cannot stand in a JSON string as it is: its
  // exact bytes too, so that a script can open the file again.
  w.Key("pathBytes");
  ValidUtf8(path) == path ? w.Null()
                          : w.String(hex::Bytes(std::span(reinterpret_cast<const uint8_t*>(path.data()), path.size()), hex::Case::kLower));
  w.Field("status", status);
  w.Key("reason");
  reason ? w.String(*reason) : w.Null();
  w.Key("kind").Signed(kind).Field("format", FormatName(kind));
  w.Key("size").Number(size);
  const auto digest = [&](bool wanted, const char* name, std::string FileDigests::*member) {
    if (wanted) digests ? w.Field(name, (*digests).*member) : w.Key(name).Null();
  };
  digest(hashes.md5, "md5", &FileDigests::md5);
  digest(hashes.sha1, "sha1", &FileDigests::sha1);
  digest(hashes.sha256, "sha256", &FileDigests::sha256);
  if (hashes.imphash) WriteImageText(w.Key("imphash"), ImportHash(parser));
  digest(hashes.ssdeep, "ssdeep", &FileDigests::ssdeep);
  if (hashes.authentihash) {
    w.Key("authentihash");
    digests && digests->authentihash ? w.String(*digests->authentihash) : w.Null();
  }

  w.Key("dosHeader");
  kind >= PE_DOS ? WriteHeader(w, Fields(w, bytes, 0), kDosHeaderFields) : void(w.Null());
  if (!pe) {
    w.Key("fileHeader").Null().Key("optionalHeader").Null().Key("sections").Null().Key("dataDirectories").Null();
    w.Key("imports").Null().Key("exports").Null().Key("resources").Null().Key("relocations").Null();
    WriteNullDirectoryMembers(w);
    WriteNullProvenanceMembers(w);
  } else {
    // The facts the findings read, computed once: the entropy is the sections' too.
    const ImageFacts facts = ReadImageFacts(parser, measured ? &*measured : nullptr);
    const auto nt = parser.NtHeadersOffset();
    const Fields fileHeader(w, bytes, nt ? std::optional<uint64_t>(*nt + sizeof(uint32_t)) : std::nullopt);
    WriteHeaderFields(w.Key("fileHeader"), fileHeader, kFileHeaderFields);
    WriteFileHeaderFlags(w, fileHeader.Read(offsetof(IMAGE_FILE_HEADER, Machine), sizeof(uint16_t)),
                         fileHeader.Read(offsetof(IMAGE_FILE_HEADER, Characteristics), sizeof(uint16_t)));
    w.EndObject();
    const Fields optional(w, bytes, parser.OptionalHeaderOffset());
    WriteHeaderFields(w.Key("optionalHeader"), optional, OptionalHeaderFields(kind));
    // Subsystem and DllCharacteristics lie at the same offsets in both forms.
    WriteOptionalHeaderFlags(w, optional.Read(offsetof(IMAGE_OPTIONAL_HEADER32, Subsystem), sizeof(uint16_t)),
                             optional.Read(offsetof(IMAGE_OPTIONAL_HEADER32, DllCharacteristics), sizeof(uint16_t)));
    w.EndObject();
    const std::optional<uint64_t> sectionCount =
        fileHeader.Read(offsetof(IMAGE_FILE_HEADER, NumberOfSections), sizeof(uint16_t));
    WriteSections(w, parser, sectionCount, facts.entropy);
    WriteDirectories(w.Key("dataDirectories"), parser);
    WriteImports(w, parser);
    WriteExports(w.Key("exports"), exports);
    // The resources and relocations go last: their tables can be far larger
    // than the rest, and spell their strings as the tables do.
    w.SetEscape(JsonEscape::kHexUpper);
    WriteResourcesJson(w.Key("resources"), parser);
    WriteRelocationsJson(w.Key("relocations"), parser);
    WriteDirectoryMembers(w, parser);
    WriteProvenanceMembers(w, parser, facts, std::time(nullptr));
  }
  if (more) more(w, parser);
  w.EndObject();
  line.buf() += '\n';
  // A mapped file that lost bytes while the line was written: the line is
  // written again, as an error, from the file as it is now.
  if (file.ChangedWhileRead() && listingError.empty()) return FileJsonLine(path, hashes, kFileChangedText, failed, more);
  return line;
}
