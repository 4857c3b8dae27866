/*
 * Turns the WHERE of a --disasm request into an RVA and decodes from there, either as
 * TAB-separated text lines or as a JSON member. Resolve maps "entry", "export:NAME", "tls:N" or
 * hex digits to an RVA. Listing calls Resolve, then asks CodeReader for batches of instructions:
 * it calls `begin` once with the first batch and `each` for every instruction. PrintDisassembly
 * and WriteDisassemblyJson differ only in those two callbacks; the JSON one opens its object in
 * `begin`.
 */
#include "DisasmDump.h"

#include <algorithm>
#include <charconv>

#include "JsonFields.h"
#include "JsonWriter.h"
#include "Output.h"
#include "TerminalText.h"
#include "code/CodeReader.h"
#include "format/PeParser.h"
#include "text/AddressConverter.h"
#include "text/TableText.h"
#include "walk/ExportWalk.h"
#include "walk/TlsWalk.h"

namespace {

constexpr std::string_view kExportPrefix = "export:";
constexpr std::string_view kTlsPrefix = "tls:";

// At most ten digits, all consumed, and no more than `max`; ten digits cannot overflow uint64_t,
// so only the `max` test rejects "4294967296" against UINT32_MAX.
std::optional<uint64_t> Decimal(std::string_view text, uint64_t max) {
  uint64_t n = 0;
  if (text.empty() || text.size() > 10) return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size() || n > max) return std::nullopt;
  return n;
}

// One to eight hex digits once RvaDigits has taken off what may surround them, so the value always
// fits 32 bits.
bool IsRva(std::string_view text) {
  const std::string_view digits = RvaDigits(text);
  return !digits.empty() && digits.size() <= 8 &&
         digits.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// The RVA WHERE names in this file; nothing, with the reason, otherwise.
std::optional<uint32_t> Resolve(const CPeParser& parser, std::string_view where, std::string& problem) {
  if (!parser.HoldsPeImage() || parser.GetOptionalHeader() == nullptr) {
    problem = "not a PE file";
    return std::nullopt;
  }
  if (where == "entry") {
    // AddressOfEntryPoint sits alike in both forms.
    const uint32_t entry = static_cast<const IMAGE_OPTIONAL_HEADER32*>(parser.GetOptionalHeader())->AddressOfEntryPoint;
    // An entry point of 0 counts as none rather than as RVA 0.
    if (entry == 0) problem = "the image has no entry point (AddressOfEntryPoint is 0)";
    return entry != 0 ? std::optional<uint32_t>(entry) : std::nullopt;
  }
  if (where.starts_with(kExportPrefix)) {
    const std::string_view name = where.substr(kExportPrefix.size());
    if (const std::optional<ExportTable> exports = Exports(parser)) {
      // The first export of that name that has an RVA wins; a named entry with neither forwarder
      // nor RVA is passed over, ending in "no such export" if none follows.
      for (const ExportFunction& f : exports->functions) {
        if (!f.name || *f.name != name) continue;
        if (f.forwarder) {
          problem = "the export is forwarded to " + *f.forwarder;
          return std::nullopt;
        }
        if (f.functionRva) return *f.functionRva;
      }
    }
    problem = "no such export";
    return std::nullopt;
  }
  if (where.starts_with(kTlsPrefix)) {
    const std::optional<uint64_t> n = Decimal(where.substr(kTlsPrefix.size()), UINT32_MAX);
    const TlsDirectory tls = WalkTls(parser);
    // A bad number and an index past the callbacks get the same reason; "tls:2" with two callbacks
    // fails here.
    if (!n || *n >= tls.callbacks.size()) {
      problem = "no such TLS callback";
      return std::nullopt;
    }
    // The empty RVA still goes back as nothing, now with this reason.
    if (!tls.callbacks[*n].rva) problem = "the TLS callback lies outside the image";
    return tls.callbacks[*n].rva;
  }
  // Any other text is the hex form, which IsDisasmWhere vetted when the arguments were parsed.
  return CPeParser::ParseHex(RvaDigits(where));
}

std::string ByteCells(const CodeInstruction& insn) {
  std::string text;
  // One cell per byte, single spaces between, none trailing.
  for (uint8_t i = 0; i < insn.length; ++i) {
    if (i) text += ' ';
    text += CPeParser::Hex8(insn.bytes[i]);
  }
  return text;
}

// What a listing was, once its instructions are handed out.
struct ListingEnd {
  CodeListing::End end = CodeListing::kNotDecoded;
  uint64_t count = 0;
};

// Decodes what the request names: `begin` gets the machine and the start,
// then `each` every instruction, in batches (a million instructions are never
// held at once). Nothing, with the reason, when WHERE names no place of the
// file.
template <class Begin, class Each>
std::optional<ListingEnd> Listing(const CPeParser& parser, const DisasmRequest& request, std::string& problem,
                                  Begin&& begin, Each&& each) {
  const std::optional<uint32_t> start = Resolve(parser, request.where, problem);
  if (!start) return std::nullopt;
  constexpr size_t kBatch = 4096;
  const CodeNames names(parser);
  CodeReader reader(parser, names);
  ListingEnd result;
  // Kept in 64 bits so that the last RVA plus its length cannot wrap past 4 GiB; the loop stops
  // once it exceeds UINT32_MAX.
  uint64_t at = *start;
  do {
    // Asks only for what is still owed, up to the batch size: a count of 10000 gives batches of
    // 4096, 4096 and 1808.
    const CodeListing batch = reader.Decode(static_cast<uint32_t>(at), std::min<uint64_t>(request.count - result.count, kBatch));
    // Runs on the first batch even when it is empty, so `begin` has always run once Resolve
    // succeeds.
    if (result.count == 0) begin(batch);
    result.end = batch.end;
    for (const CodeInstruction& insn : batch.instructions) each(insn);
    result.count += batch.instructions.size();
    if (batch.instructions.empty()) break;
    at = uint64_t{batch.instructions.back().rva} + batch.instructions.back().length;
  } while (result.end == CodeListing::kCount && result.count < request.count && at <= UINT32_MAX);
  // An early end sets the reason yet still returns the listing, so callers can both print and
  // complain.
  if (result.end != CodeListing::kCount) problem = CodeEndText(result.end);
  return result;
}

}  // namespace

std::optional<size_t> ParseDisasmCount(std::string_view text) {
  const std::optional<uint64_t> n = Decimal(text, kMaxDisasmCount);
  // Zero is refused, so a count is 1 to kMaxDisasmCount.
  if (!n || *n == 0) return std::nullopt;
  return static_cast<size_t>(*n);
}

bool IsDisasmWhere(std::string_view text) {
  if (text == "entry" || IsRva(text)) return true;
  // "export:" alone names nothing.
  if (text.starts_with(kExportPrefix)) return text.size() > kExportPrefix.size();
  return text.starts_with(kTlsPrefix) && Decimal(text.substr(kTlsPrefix.size()), UINT32_MAX).has_value();
}

bool PrintDisassembly(Out& out, const CPeParser& parser, const DisasmRequest& request, std::string& problem) {
  const std::optional<ListingEnd> listing = Listing(
      parser, request, problem, [](const CodeListing&) {},
      [&out](const CodeInstruction& insn) {
        out.Line(TabLine({CPeParser::Hex64(insn.va), ByteCells(insn), insn.text, DecodeCp936(insn.targetName)}));
      });
  // A listing that ends early is still one; nothing decoded is an error.
  return listing && listing->count != 0;
}

bool WriteDisassemblyJson(JsonWriter& w, const CPeParser& parser, const DisasmRequest& request, std::string& problem) {
  w.Key("disassembly");
  bool open = false;
  const std::optional<ListingEnd> listing = Listing(
      parser, request, problem,
      [&](const CodeListing& first) {
        w.BeginObject().Field("machine", MachineName(first.machine)).Field("start", uint64_t{first.start});
        w.Key("instructions").BeginArray();
        open = true;
      },
      [&w](const CodeInstruction& insn) {
        w.BeginObject().Field("rva", uint64_t{insn.rva}).Field("va", insn.va);
        w.Key("fileOffset").Number(insn.fileOffset);
        w.Field("bytes", hex::Bytes(std::span(insn.bytes, insn.length), hex::Case::kLower));
        w.Field("text", insn.text).Field("mnemonic", insn.mnemonic);
        w.Key("target").Number(insn.target);
        w.Key("targetName");
        WriteImageText(w, insn.target && !insn.targetName.empty() ? std::optional<std::string>(insn.targetName)
                                                                  : std::nullopt);
        w.EndObject();
      });
  // A failed Resolve never ran `begin`, so the key gets null in place of an object.
  if (!listing || !open) {
    w.Null();
    return false;
  }
  w.EndArray().Field("end", CodeEndName(listing->end)).EndObject();
  // The JSON is complete even then, but no instruction decoded still reports failure.
  return listing->count != 0;
}
