/*
 * Decodes an image's code forward from an RVA into a CodeListing, using a Zydis or Capstone
 * decoder chosen from the file header's Machine. The constructor records the image base, the image
 * size and where each section's bytes end. Decode then walks through a Window that buffers up to
 * kChunk bytes as the loader maps them, and refills it when fewer than Longest() bytes remain.
 * Each branch or data address that lies in the image is named by NameOf, which asks CodeNames
 * first and caches what it finds for branch targets in m_thunks, so later Decode calls on the same
 * reader reuse those lookups.
 */
#include "code/CodeReader.h"

#include <algorithm>
#include <cstring>

#include "code/InstructionDecoder.h"
#include "format/PeParser.h"

namespace {

constexpr uint16_t kMachineI386 = 0x014C;
constexpr uint16_t kMachineAmd64 = 0x8664;
constexpr uint16_t kMachineArm64 = 0xAA64;
constexpr uint16_t kMachineArmNt = 0x01C4;
constexpr uint16_t kMachineThumb = 0x01C2;
// kChunk is the most bytes one Window fill reads; kMaxThunks caps the thunk cache, so decoding a
// large image many times cannot grow it without bound.
constexpr size_t kChunk = 4096;
constexpr size_t kMaxThunks = 1u << 16;

// Zydis takes i386 and AMD64, with the flag selecting 64-bit mode; Capstone takes ARM64 and both
// 32-bit ARM machines. Any other machine gets null, which Decode reports as kNotDecoded.
std::unique_ptr<InstructionDecoder> DecoderFor(uint16_t machine) {
  switch (machine) {
    case kMachineI386: return MakeZydisDecoder(false);
    case kMachineAmd64: return MakeZydisDecoder(true);
    case kMachineArm64: return MakeCapstoneDecoder(true);
    case kMachineArmNt:
    case kMachineThumb: return MakeCapstoneDecoder(false);
    default: return nullptr;
  }
}

}  // namespace

const char* CodeEndName(CodeListing::End end) {
  switch (end) {
    case CodeListing::kCount: return "count";
    case CodeListing::kBudget: return "budget";
    case CodeListing::kSectionEnd: return "sectionEnd";
    case CodeListing::kPastFile: return "pastFile";
    case CodeListing::kNotCode: return "notCode";
    case CodeListing::kNotDecoded: return "notDecoded";
  }
  // Reached only for a value outside the enum.
  return "";
}

const char* CodeEndText(CodeListing::End end) {
  switch (end) {
    case CodeListing::kCount: return "the count is reached";
    case CodeListing::kBudget: return "the byte budget is spent";
    case CodeListing::kSectionEnd: return "the section's bytes end";
    case CodeListing::kPastFile: return "the code runs past the end of the file";
    case CodeListing::kNotCode: return "the address lies in no section of the image";
    case CodeListing::kNotDecoded: return "the file's machine is not decoded";
  }
  return "";
}

std::string MachineName(uint16_t machine) {
  switch (machine) {
    case kMachineI386: return "i386";
    case kMachineAmd64: return "amd64";
    case kMachineArm64: return "arm64";
    case kMachineArmNt: return "armnt";
    case kMachineThumb: return "thumb";
    default: return "0x" + hex::Fixed(machine, 4);  // as the file header shows it
  }
}

CodeReader::CodeReader(const CPeParser& parser, const CodeNames& names) : m_parser(parser), m_names(names) {
  const IMAGE_FILE_HEADER* fh = parser.HoldsPeImage() ? parser.GetFileHeader() : nullptr;
  // Without a PE image or file header the reader keeps machine 0 and no decoder, so Decodes() is
  // false and every Decode ends with kNotDecoded.
  if (!fh) return;
  m_machine = fh->Machine;
  m_imageBase = parser.GetImageBase();
  m_imageSize = parser.SizeOfImageField();
  // A SizeOfImage of 0 is taken as the whole 32-bit RVA range, so RvaOf accepts any VA from the
  // base up to 4 GiB above it.
  if (m_imageSize == 0) m_imageSize = uint64_t{1} << 32;
  m_decoder = DecoderFor(m_machine);
  // Where each section's bytes end: its VirtualSize (its raw size when that
  // is 0), and never past the start of a section above it.
  std::vector<uint32_t> starts;
  for (int i = 0; i < parser.GetSectionCount(); ++i) {
    const uint32_t va = parser.GetSectionHeader(i)->VirtualAddress;  // copied out of the packed header
    starts.push_back(va);
  }
  std::sort(starts.begin(), starts.end());
  m_sectionEnds.reserve(starts.size());
  for (int i = 0; i < parser.GetSectionCount(); ++i) {
    const IMAGE_SECTION_HEADER* h = parser.GetSectionHeader(i);
    const uint32_t va = h->VirtualAddress;
    const uint32_t size = h->VirtualSize != 0 ? h->VirtualSize : h->SizeOfRawData;
    uint64_t end = uint64_t{va} + size;
    // upper_bound finds the first start strictly above va, so a duplicate start equal to va does
    // not clip the section to zero length. For example, a section at 0x1000 with VirtualSize
    // 0x3000 and another at 0x2000 ends at 0x2000.
    const auto above = std::upper_bound(starts.begin(), starts.end(), va);
    if (above != starts.end()) end = std::min<uint64_t>(end, *above);
    m_sectionEnds.push_back(end);
  }
  // With no sections, UINT64_MAX lets the headers run to their raw end in Extent and Decode.
  m_firstSection = starts.empty() ? UINT64_MAX : starts.front();
}

CodeReader::~CodeReader() = default;

std::optional<uint32_t> CodeReader::RvaOf(uint64_t va) const {
  // The lower bound is checked before subtracting, so the subtraction cannot wrap. For example,
  // base 0x140000000 and va 0x140001234 give 0x1234.
  if (va < m_imageBase || va - m_imageBase >= m_imageSize) return std::nullopt;
  return static_cast<uint32_t>(va - m_imageBase);
}

// The bytes of [rva, rva + len) as memory holds them, in a buffer: the file's
// bytes up to the end of the raw data, zeros after. Short when the file ends
// before the raw data does.
struct CodeReader::Window {
  uint64_t rva = 0;
  std::vector<uint8_t> bytes;
  uint64_t fromFile = 0;  // the first bytes that come from the file
  uint64_t offset = 0;    // the file offset of the first byte
  bool fileEnds = false;  // the bytes stop where the file does

  // With no placement the buffer stays empty and fileEnds is set. Otherwise the file supplies
  // bytes up to the raw data's end, and the rest up to len is zeros. For example, 0x100 raw bytes
  // left and len 4096 give fromFile 0x100 and then 0xF00 zeros.
  void Fill(const CPeParser& parser, uint64_t at, uint64_t len) {
    rva = at;
    bytes.clear();
    fromFile = 0;
    fileEnds = false;
    const std::optional<SectionIndex::Placement> place = parser.Place(at);
    if (!place) {
      fileEnds = true;
      return;
    }
    offset = place->offset;
    const uint64_t wanted = place->rawEnd > place->offset ? std::min(len, place->rawEnd - place->offset) : 0;
    const std::span<const uint8_t> file = parser.Bytes().Clip(place->offset, wanted);
    bytes.assign(file.begin(), file.end());
    fromFile = file.size();
    // The file ended before the raw data did: the buffer stays short and is not zero-padded.
    if (file.size() < wanted) {
      fileEnds = true;
      return;
    }
    bytes.resize(static_cast<size_t>(len), 0);
  }
  uint64_t End() const { return rva + bytes.size(); }
};

// Order of lookup: a CodeNames entry, then for branch targets the thunk cache, then a decode of
// the target's instruction. An unconditional jump through a memory slot named as an import or
// delay import lends that name. A target that is not a branch gets TextAt's quoted string, or
// nothing.
std::string CodeReader::NameOf(uint32_t target, bool branch) {
  if (const CodeName* n = m_names.At(target)) return n->text;
  if (branch) {
    // A call to a jump through an import slot is a call of the import.
    if (const auto it = m_thunks.find(target); it != m_thunks.end()) return it->second;
    std::string name;
    uint8_t buf[16];
    const std::optional<SectionIndex::Placement> place = m_parser.Place(target);
    if (place && place->rawEnd > place->offset) {
      const std::span<const uint8_t> b =
          m_parser.Bytes().Clip(place->offset, std::min<uint64_t>(m_decoder->Longest(), place->rawEnd - place->offset));
      if (!b.empty()) std::memcpy(buf, b.data(), b.size());
      DecodedInstruction insn;
      if (m_decoder->Decode(buf, b.size(), m_imageBase + target, insn) && insn.isJump && insn.dataIsMemory &&
          insn.data) {
        if (const std::optional<uint32_t> slot = RvaOf(*insn.data)) {
          const CodeName* n = m_names.At(*slot);
          if (n && (n->source == CodeName::kImport || n->source == CodeName::kDelayImport)) name = n->text;
        }
      }
    }
    // Empty results are cached too, so a target that is no thunk is decoded only once; once the
    // cap is reached, results are returned but no longer stored.
    if (m_thunks.size() < kMaxThunks) m_thunks.emplace(target, name);
    return name;
  }
  return TextAt(m_parser, target).value_or(std::string());
}

std::optional<std::pair<uint32_t, uint64_t>> CodeReader::Extent(uint32_t rva) const {
  const std::optional<SectionIndex::Placement> place = m_parser.Place(rva);
  if (!place) return std::nullopt;
  // The headers span RVA 0 up to the lower of the first section's start and their raw end, as in
  // Decode.
  if (place->section == SectionIndex::kHeaders) return std::pair<uint32_t, uint64_t>(0, std::min(m_firstSection, place->rawEnd));
  const auto i = static_cast<size_t>(place->section);
  if (i >= m_sectionEnds.size()) return std::nullopt;
  const uint32_t start = m_parser.GetSectionHeader(place->section)->VirtualAddress;
  return std::pair<uint32_t, uint64_t>(start, m_sectionEnds[i]);
}

CodeListing CodeReader::Decode(uint32_t start, size_t count, uint64_t byteBudget) {
  CodeListing listing;
  listing.machine = m_machine;
  // Clears bit 0, which carries the Thumb mode on 32-bit ARM, so 0x1001 decodes from 0x1000.
  if (m_machine == kMachineArmNt || m_machine == kMachineThumb) start &= ~1u;
  listing.start = start;
  if (!m_decoder) {
    listing.end = CodeListing::kNotDecoded;
    return listing;
  }
  const std::optional<SectionIndex::Placement> place = m_parser.Place(start);
  if (!place) {
    listing.end = CodeListing::kNotCode;
    return listing;
  }
  uint64_t sectionEnd = 0;
  if (place->section == SectionIndex::kHeaders)
    sectionEnd = std::min(m_firstSection, place->rawEnd);
  else
    sectionEnd = m_sectionEnds[static_cast<size_t>(place->section)];
  const uint64_t stopAt = std::min(sectionEnd, uint64_t{start} + byteBudget);
  // When the budget and the section end coincide, the section end is reported. For example, start
  // 0x1000, budget 0x100 and section end 0x5000 stop at 0x1100 with kBudget.
  listing.end = stopAt == sectionEnd ? CodeListing::kSectionEnd : CodeListing::kBudget;
  // The reserve is capped so that a huge count does not allocate up front.
  listing.instructions.reserve(std::min<size_t>(count, 4096));

  Window w;
  uint64_t at = start;
  const unsigned longest = m_decoder->Longest();
  DecodedInstruction insn;
  while (true) {
    if (listing.instructions.size() >= count) {
      listing.end = CodeListing::kCount;
      break;
    }
    if (at >= stopAt) break;
    if (at < w.rva || at + longest > w.End()) {
      // Once a fill has met the file's end, refilling forward would read the same short bytes, so
      // it is skipped unless decoding has moved before the window.
      if (!w.fileEnds || at < w.rva) w.Fill(m_parser, at, std::min<uint64_t>(sectionEnd - at, kChunk));
    }
    // No bytes are left at this address: the file ended before the section's raw data did, or the
    // address had no placement.
    if (at >= w.End()) {
      listing.end = CodeListing::kPastFile;
      break;
    }
    const size_t in = static_cast<size_t>(at - w.rva);
    const size_t avail = w.bytes.size() - in;
    CodeInstruction& out = listing.instructions.emplace_back();
    out.rva = static_cast<uint32_t>(at);
    out.va = m_imageBase + at;
    // Only bytes that came from the file get an offset; instructions in the zero tail have none.
    if (in < w.fromFile) out.fileOffset = w.offset + in;
    if (m_decoder->Decode(w.bytes.data() + in, avail, out.va, insn)) {
      out.length = insn.length;
      out.text = std::move(insn.text);
      out.mnemonic = std::move(insn.mnemonic);
      std::optional<uint32_t> target;
      if (insn.branch) target = RvaOf(*insn.branch);
      const bool branch = target.has_value();
      // A data address is used only when there is no branch target in the image, and the branch
      // flag makes NameOf look for thunks only behind branches.
      if (!target && insn.data) target = RvaOf(*insn.data);
      if (target) {
        out.target = target;
        out.targetName = NameOf(*target, branch);
      }
    } else {
      out.decoded = false;
      // One decoder unit, or fewer at the window's end. avail is at least 1 here, so a db line
      // always advances; for example, byte 0xFF becomes "db 0xff".
      out.length = static_cast<uint8_t>(std::min<size_t>(m_decoder->Unit(), avail));
      out.mnemonic = "db";
      out.text = "db ";
      for (size_t i = 0; i < out.length; ++i) {
        if (i) out.text += ", ";
        out.text += "0x";
        out.text += hex::kLowerDigits[w.bytes[in + i] >> 4];
        out.text += hex::kLowerDigits[w.bytes[in + i] & 15];
      }
    }
    std::memcpy(out.bytes, w.bytes.data() + in, out.length);
    out.label = m_names.LabelAt(out.rva);
    at += out.length;
  }
  return listing;
}
