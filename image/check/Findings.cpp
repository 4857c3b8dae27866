// The rules of what is odd, one small function each.
#include "check/Findings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "format/HexText.h"
#include "walk/TlsWalk.h"

namespace {

// Section Characteristics bits the rules test: execute, write and contains-code.
constexpr uint32_t kScnExecute = 0x20000000;
constexpr uint32_t kScnWrite = 0x80000000;
constexpr uint32_t kScnCode = 0x00000020;
constexpr uint64_t kHighEntropyMinimum = 512;  // bytes: smaller sections say little

// The optional header's fields the rules read, from where the loader finds them.
struct Header {
  uint32_t entryPoint = 0;
  uint32_t sectionAlignment = 0;
  uint32_t fileAlignment = 0;
  uint32_t sizeOfImage = 0;
  uint32_t sizeOfHeaders = 0;
};

// Yields nothing without an optional header, and FindAnomalies then skips the four rules that take
// a Header.
std::optional<Header> ReadHeader(const CPeParser& parser) {
  const void* opt = parser.GetOptionalHeader();
  if (opt == nullptr) return std::nullopt;
  const auto* h = static_cast<const IMAGE_OPTIONAL_HEADER32*>(opt);  // the fields below sit alike in PE64
  return Header{h->AddressOfEntryPoint, h->SectionAlignment, h->FileAlignment, h->SizeOfImage, h->SizeOfHeaders};
}


// A section's name as printable ASCII: other bytes as \xNN.
std::string PrintableName(const std::string& raw) {
  std::string out;
  for (const char c : raw) {
    const auto b = static_cast<unsigned char>(c);
    // The backslash itself is escaped as well, so a literal one cannot be read as the start of an
    // escape.
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += c;
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", b);
      out += esc;
    }
  }
  return out;
}

// For example, index 2 named .text gives "section 2 (.text)", while an empty name leaves only
// "section 2".
std::string SectionLabel(const IMAGE_SECTION_HEADER& s, int i) {
  const std::string name = PrintableName(CPeParser::SectionNameText(s));
  return "section " + std::to_string(i) + (name.empty() ? std::string() : " (" + name + ")");
}

struct Rules {
  const CPeParser& parser;
  const ImageFacts& facts;
  std::vector<Finding>& out;

  // A rule that fires for every one of 65,535 sections tells it 16 times,
  // then once how many more there were.
  static constexpr size_t kMaxPerRule = 16;
  // Keyed by rule id: how many times the rule fired and the highest severity seen, so the summary
  // line carries the worst one.
  std::map<std::string, std::pair<size_t, Severity>> counts;

  void Add(const char* id, Severity sev, std::string message, Finding::Place place = Finding::kNowhere,
           uint64_t at = 0) {
    // The first call for an id sets the severity and later calls only raise it. Firings past the
    // 16th are counted but not stored: 20 firings keep 16 findings, and Summaries adds "4 more
    // like the above."
    auto& [n, worst] = counts[id];
    if (n == 0 || sev > worst) worst = sev;
    if (n++ < kMaxPerRule) out.push_back({id, sev, std::move(message), place, at});
  }

  // Must run after every rule, since the counts are final only then. Summary lines come out in the
  // map's id order.
  void Summaries() {
    for (const auto& [id, c] : counts)
      if (c.first > kMaxPerRule)
        out.push_back({id, c.second, std::to_string(c.first - kMaxPerRule) + " more like the above.", Finding::kNowhere, 0});
  }

  std::vector<const IMAGE_SECTION_HEADER*> Sections() {
    std::vector<const IMAGE_SECTION_HEADER*> v;
    for (int i = 0; i < parser.GetSectionCount(); ++i) v.push_back(parser.GetSectionHeader(i));
    return v;
  }

  void EntryPoint(const Header& h) {
    if (h.entryPoint == 0) return;  // a DLL without an entry point
    const auto sections = Sections();
    for (size_t i = 0; i < sections.size(); ++i) {
      const IMAGE_SECTION_HEADER& s = *sections[i];
      // The larger of the virtual and raw sizes bounds the section, so an entry point in raw data
      // beyond a short VirtualSize still counts as inside.
      const uint64_t size = std::max(uint32_t{s.VirtualSize}, uint32_t{s.SizeOfRawData});
      // The subtraction is done in 64 bits so it cannot wrap. The first section holding the entry
      // point decides the outcome and ends the search.
      if (h.entryPoint >= s.VirtualAddress && h.entryPoint - uint64_t{s.VirtualAddress} < size) {
        if (s.Characteristics & kScnWrite)
          Add("entry-in-writable-section", Severity::kWarning,
              "The entry point " + hex::Prefixed(h.entryPoint) + " lies in writable " + SectionLabel(s, static_cast<int>(i)) + ".",
              Finding::kRva, h.entryPoint);
        return;
      }
    }
    // Reached only when no section held the entry point.
    Add("entry-outside-sections", Severity::kWarning,
        "The entry point " + hex::Prefixed(h.entryPoint) + " lies outside every section.", Finding::kRva, h.entryPoint);
  }

  void Overlaps(const Header& h) {
    const auto sections = Sections();
    struct Range {
      uint64_t from, to;
      int index;
    };
    // Sorts the ranges by start and tracks the furthest end reached and which section reached it;
    // any later range starting before that end overlaps. For example, [0x1000,0x3000) for section
    // 0 and then [0x2000,0x2800) for section 1 gives 0x2000 < 0x3000, so section 1 is reported as
    // overlapping section 0. The vector is taken by value, so sorting leaves the caller's copy
    // alone.
    auto check = [this, &sections](std::vector<Range> r, const char* id, const char* where, Finding::Place place) {
      std::sort(r.begin(), r.end(), [](const Range& a, const Range& b) { return a.from < b.from; });
      uint64_t furthest = 0;
      int holder = -1;
      for (const Range& x : r) {
        // holder stays -1 until the first range is seen, so the first range can never be reported.
        if (holder >= 0 && x.from < furthest) {
          Add(id, Severity::kWarning,
              SectionLabel(*sections[static_cast<size_t>(x.index)], x.index) + " overlaps " +
                  SectionLabel(*sections[static_cast<size_t>(holder)], holder) + " " + where + ".",
              place, x.from);
          return;  // one finding tells it; a table of thousands would repeat it
        }
        if (x.to > furthest) {
          furthest = x.to;
          holder = x.index;
        }
      }
    };
    std::vector<Range> memory, file;
    // A zero SectionAlignment counts as 1, so the rounding below never divides by zero.
    const uint64_t align = h.sectionAlignment ? h.sectionAlignment : 1;
    for (size_t i = 0; i < sections.size(); ++i) {
      const IMAGE_SECTION_HEADER& s = *sections[i];
      const uint64_t vsize = s.VirtualSize ? s.VirtualSize : s.SizeOfRawData;
      // Memory ranges are rounded up to SectionAlignment: a size of 0x1234 at alignment 0x1000
      // spans 0x2000. A zero VirtualSize falls back to SizeOfRawData, and a section with neither
      // takes no range.
      if (vsize) memory.push_back({s.VirtualAddress, s.VirtualAddress + (vsize + align - 1) / align * align, static_cast<int>(i)});
      // File ranges are the raw data as stored, without rounding.
      if (s.SizeOfRawData) file.push_back({s.PointerToRawData, uint64_t{s.PointerToRawData} + s.SizeOfRawData, static_cast<int>(i)});
    }
    check(memory, "sections-overlap-in-memory", "in memory", Finding::kRva);
    check(file, "sections-overlap-in-file", "in the file", Finding::kOffset);
  }

  void RawDataAndRights() {
    const auto sections = Sections();
    const uint64_t fileSize = parser.Bytes().size();
    for (size_t i = 0; i < sections.size(); ++i) {
      const IMAGE_SECTION_HEADER& s = *sections[i];
      const int idx = static_cast<int>(i);
      // The sum is taken in 64 bits, so a pointer near 4 GiB plus its size cannot wrap around to
      // look inside the file.
      if (s.SizeOfRawData && uint64_t{s.PointerToRawData} + s.SizeOfRawData > fileSize)
        Add("raw-data-past-end", Severity::kWarning,
            "The raw data of " + SectionLabel(s, idx) + " runs past the end of the file.", Finding::kOffset,
            s.PointerToRawData);
      // Both bits must be set; either one alone adds nothing.
      if ((s.Characteristics & (kScnWrite | kScnExecute)) == (kScnWrite | kScnExecute))
        Add("section-wx", Severity::kWarning, SectionLabel(s, idx) + " is both writable and executable.",
            Finding::kRva, s.VirtualAddress);
    }
  }

  void Alignment(const Header& h) {
    // A zero alignment skips the test rather than divide by it. For example, SizeOfImage 0x5200 at
    // alignment 0x1000 leaves 0x200 and fires the rule.
    if (h.sectionAlignment && h.sizeOfImage % h.sectionAlignment)
      Add("size-of-image-unaligned", Severity::kWarning,
          "SizeOfImage " + hex::Prefixed(h.sizeOfImage) + " is not a multiple of SectionAlignment " +
              hex::Prefixed(h.sectionAlignment) + ".");
    if (h.fileAlignment && h.sizeOfHeaders % h.fileAlignment)
      Add("size-of-headers-unaligned", Severity::kWarning,
          "SizeOfHeaders " + hex::Prefixed(h.sizeOfHeaders) + " is not a multiple of FileAlignment " +
              hex::Prefixed(h.fileAlignment) + ".");
  }

  void Directories(const Header& h) {
    // Walks the 16 data directory slots. Empty slots, and those the parser cannot give, are passed
    // over.
    for (int i = 0; i < 16; ++i) {
      if (i == static_cast<int>(DirectoryIndex::kCertificate)) continue;  // a file offset, outside the image by design
      const std::optional<IMAGE_DATA_DIRECTORY> d = parser.DirectoryEntry(i);
      if (!d || d->VirtualAddress == 0 || d->Size == 0) continue;
      const uint64_t end = uint64_t{d->VirtualAddress} + d->Size;
      // Reaching past SizeOfImage is reported first. Only a directory inside the image is then
      // tested for starting in the headers, and the bound import directory is exempt from that
      // second test.
      if (end > h.sizeOfImage)
        Add("directory-outside-image", Severity::kWarning,
            "Data directory " + std::to_string(i) + " (" + hex::Prefixed(d->VirtualAddress) + ", " +
                hex::Prefixed(d->Size) + " bytes) reaches past SizeOfImage.",
            Finding::kRva, d->VirtualAddress);
      else if (d->VirtualAddress < h.sizeOfHeaders && i != static_cast<int>(DirectoryIndex::kBoundImport))
        Add("directory-in-headers", Severity::kWarning,
            "Data directory " + std::to_string(i) + " points into the headers.", Finding::kRva, d->VirtualAddress);
    }
  }

  void Checksums() {
    // The loader checks CheckSum only for boot drivers and a few system
    // files, and a file stripped after linking keeps a stale one (wine's
    // drivers among them): a fact worth showing, not a fault.
    if (facts.checksum.state == ChecksumFact::kDiffers)
      Add("checksum-mismatch", Severity::kInfo,
          "The stored CheckSum " + hex::Prefixed(facts.checksum.stored) + " is not the file's checksum " +
              hex::Prefixed(facts.checksum.computed) + ".",
          Finding::kOffset, facts.checksum.fieldOffset);
    // Fires only for a Rich header that was found; a missing one says nothing.
    if (facts.rich.state == RichHeader::kFound && !facts.rich.checksumMatches)
      Add("rich-checksum-mismatch", Severity::kWarning,
          "The Rich header's key " + hex::Prefixed(facts.rich.key) + " is not its checksum " +
              hex::Prefixed(facts.rich.computedChecksum) + ": it was edited after linking.",
          Finding::kOffset, facts.rich.offset);
  }

  void Signature() {
    // Every signature finding points at the certificate table's file offset.
    const uint64_t at = facts.trust.table.offset;
    switch (facts.trust.verdict) {
      case TrustFacts::kDigestMismatch:
        Add("signature-digest-mismatch", Severity::kError,
            "The signed digest is not the file's Authenticode digest: the file changed after it was signed.",
            Finding::kOffset, at);
        break;
      case TrustFacts::kNoDigest:
        Add("signature-no-digest", Severity::kWarning,
            "The file's Authenticode digest cannot be computed, so the signature cannot be checked against it.",
            Finding::kOffset, at);
        break;
      case TrustFacts::kSignatureInvalid:
        Add("signature-invalid", Severity::kError,
            "The signature does not verify with its signer certificate's key.", Finding::kOffset, at);
        break;
      case TrustFacts::kUndecodable:
        Add("signature-undecodable", Severity::kWarning, "The certificate table holds no signature that can be read.",
            Finding::kOffset, at);
        break;
      // Any other verdict adds no finding.
      default:
        break;
    }
  }

  void Tls() {
    // A missing count (no TLS directory) and a count of zero both stay silent.
    if (facts.tlsCallbacks && *facts.tlsCallbacks > 0)
      Add("tls-callbacks", Severity::kInfo,
          std::to_string(*facts.tlsCallbacks) + " TLS callback(s) run before the entry point.");
  }

  void SectionTablePlace() {
    const std::optional<uint16_t> size = parser.SizeOfOptionalHeader();
    const PeForm* form = parser.Form();
    // Fires only when the stored size and the parser's form are both known and the two sizes
    // differ.
    if (!size || form == nullptr || *size == form->optionalHeaderSize) return;
    const std::optional<uint64_t> table = parser.SectionTableOffset();
    // When the parser gives no section table offset, the finding points at offset 0.
    Add("section-table-moved", Severity::kWarning,
        "SizeOfOptionalHeader is " + hex::Prefixed(*size) + ", not " + hex::Prefixed(form->optionalHeaderSize) +
            ": the section table is read where it says, not at its usual place.",
        Finding::kOffset, table.value_or(0));
  }

  void ImportTerminator() {
    const std::optional<IMAGE_DATA_DIRECTORY> d = parser.DirectoryEntry(DirectoryIndex::kImport);
    if (!d || d->VirtualAddress == 0 || d->Size == 0) return;
    const std::optional<uint64_t> off = parser.RvaToOffset(d->VirtualAddress);
    if (!off) return;
    const ImageBytes& bytes = parser.Bytes();
    // Steps through the descriptors from the import directory's file offset. The first one with a
    // zero Name or FirstThunk counts as the terminator and ends the walk quietly.
    for (uint64_t at = *off;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
      const IMAGE_IMPORT_DESCRIPTOR* desc = bytes.At<IMAGE_IMPORT_DESCRIPTOR>(at);
      // When At yields no descriptor at this offset, the table is reported as unterminated.
      if (desc == nullptr) {
        Add("import-table-unterminated", Severity::kWarning,
            "The import descriptors run to the end of the file without a terminating entry.", Finding::kRva,
            d->VirtualAddress);
        return;
      }
      if (desc->Name == 0 || desc->FirstThunk == 0) return;
    }
  }

  void Entropy() {
    const auto sections = Sections();
    // Entropy facts and section headers are matched by index, and the shorter list bounds the
    // loop.
    for (size_t i = 0; i < facts.entropy.size() && i < sections.size(); ++i) {
      const SectionEntropy& e = facts.entropy[i];
      // A section needs a measured entropy, at least 512 measured bytes, and a value above
      // kHighEntropy.
      if (e.entropy && e.measured >= kHighEntropyMinimum && *e.entropy > kHighEntropy) {
        char bits[16];
        // Entropy is at most 8 bits per byte, so the text, such as "7.93", fits the buffer.
        std::snprintf(bits, sizeof bits, "%.2f", *e.entropy);
        // Code that looks random is packed; data may hold compressed
        // images or archives of its own (icons, .NET resources).
        const bool code = (sections[i]->Characteristics & (kScnCode | kScnExecute)) != 0;
        Add("high-entropy-section", code ? Severity::kWarning : Severity::kInfo,
            SectionLabel(*sections[i], static_cast<int>(i)) + " has an entropy of " + bits +
                " bits per byte: compressed or encrypted, likely packed.",
            Finding::kOffset, sections[i]->PointerToRawData);
      }
    }
  }

  void Timestamp(int64_t now) {
    const IMAGE_FILE_HEADER* file = parser.GetFileHeader();
    if (file == nullptr) return;
    // Zero is tested first, so "future" applies only to a nonzero stamp. The unsigned 32-bit field
    // is widened so the comparison with now is done in signed 64 bits.
    if (file->TimeDateStamp == 0)
      Add("timestamp-zero", Severity::kInfo, "The file header's TimeDateStamp is 0 (a reproducible build, or removed).");
    else if (static_cast<int64_t>(file->TimeDateStamp) > now)
      // Reproducible builds store a hash there, so this alone says little.
      Add("timestamp-future", Severity::kInfo,
          "The file header's TimeDateStamp " + hex::Prefixed(file->TimeDateStamp) + " lies in the future (or is a build hash).");
  }
};

}  // namespace

ImageFacts ReadImageFacts(const CPeParser& parser, const FileMeasures* measured) {
  ImageFacts f;
  // Without measures from the caller, the whole file is measured here from memory; otherwise
  // inMemory stays empty and m refers to the caller's measures.
  const FileMeasures inMemory = measured == nullptr ? MeasureImage(parser) : FileMeasures{};
  const FileMeasures& m = measured != nullptr ? *measured : inMemory;
  f.checksum = ReadChecksumFact(parser, m.checksum);
  f.rich = ReadRichHeader(parser);
  f.trust = ReadTrust(parser, &m.authenticode);
  f.entropy = m.sections;
  f.overlay = FindOverlay(parser, m.overlayEntropy);
  // A directory that is not there (or not wholly in the file) counts nothing;
  // an array cut short still counts the callbacks it reached.
  const TlsDirectory tls = WalkTls(parser, [](const TlsCallback&) { return true; });
  // With kNone there is no directory, so tlsCallbacks stays empty and the TLS rule stays silent.
  if (tls.end != TlsDirectory::kNone) f.tlsCallbacks = tls.count;
  return f;
}

// Anything that is not a PE image gets no findings. The findings come out in the order the rules
// are called, with Summaries last.
std::vector<Finding> FindAnomalies(const CPeParser& parser, const ImageFacts& facts, int64_t now) {
  std::vector<Finding> out;
  if (!parser.HoldsPeImage()) return out;
  // The rules append straight into out, and their counts start empty.
  Rules rules{parser, facts, out, {}};
  const std::optional<Header> h = ReadHeader(parser);
  if (h) {
    rules.EntryPoint(*h);
    rules.Overlaps(*h);
    rules.Alignment(*h);
    rules.Directories(*h);
  }
  rules.RawDataAndRights();
  rules.Checksums();
  rules.Signature();
  rules.Tls();
  rules.SectionTablePlace();
  rules.ImportTerminator();
  rules.Entropy();
  rules.Timestamp(now);
  rules.Summaries();
  return out;
}

const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::kInfo: return "info";
    case Severity::kWarning: return "warning";
    case Severity::kError: return "error";
  }
  // Reached only for a value outside the enum's three names.
  return "";
}
