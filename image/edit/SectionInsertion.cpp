#include "edit/SectionInsertion.h"

#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <vector>

#include "edit/FileHold.h"
#include "edit/FileReplace.h"
#include "edit/PrivateNames.h"
#include "format/DirectoryStructs.h"
#include "format/PeFile.h"
#include "format/PeParser.h"

namespace {

constexpr uint64_t kMax32 = 0xFFFFFFFFu;
constexpr size_t kMaxTextLength = 8;  // the dialog's limit for the name and the size text
constexpr uint32_t kNewSectionCharacteristics = IMAGE_SCN_CNT_CODE | IMAGE_SCN_MEM_READ | IMAGE_SCN_MEM_WRITE;
constexpr uint64_t kCoffSymbolSize = 18;
constexpr int kSecurityDirectory = 4;
constexpr int kDebugDirectory = 6;
constexpr uint64_t kPageSize = 0x1000;
constexpr uint32_t kMaxFileAlignment = 0x10000;
constexpr uint64_t kInstallerSearch = 64 * 1024;  // bytes of trailing data searched for an installer's header

// A UTF-8 name in code page 936, the code page the viewer reads names in;
// nothing when it has no such form.
std::optional<std::string> EncodeCp936(std::string_view utf8) {
  bool ascii = true;
  for (unsigned char c : utf8) ascii = ascii && c < 0x80;
  if (ascii) return std::string(utf8);
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* o = out.data();
  size_t oLeft = out.size();
  const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || inLeft != 0) return std::nullopt;
  out.resize(out.size() - oLeft);
  return out;
}

// AlignUp in 64 bits, so that an overflow can be seen; never less than the
// alignment, as the format's smallest section.
uint64_t AlignUp64(uint64_t value, uint64_t alignment) {
  if (value <= alignment) return alignment;
  return (value + alignment - 1) / alignment * alignment;
}

// The first multiple of `alignment` at or above value (value itself when 0).
uint64_t RoundUp(uint64_t value, uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

bool AllZero(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

// "/" and decimal digits: the offset of a long name in the COFF string table
// (objdump shows "/4" as the name it points to, such as ".eh_frame").
bool ReservedName(std::string_view name) {
  return name.size() >= 2 && name[0] == '/' &&
         std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string NameRefusal(std::string_view name, std::string& encoded) {
  if (name.empty()) return "区段名不能为空，未增加区段。";
  if (ReservedName(name))
    return "区段名 \"" + std::string(name) + "\" 是格式保留的写法（指向 COFF 字符串表中的长名称），未增加区段。";
  auto cp936 = EncodeCp936(name);
  if (!cp936) return "区段名无法用 GBK 编码表示，未增加区段。";
  if (cp936->size() > kMaxTextLength) return "区段名最多 8 个字节，未增加区段。";
  encoded = std::move(*cp936);
  return {};
}

std::string Hex(uint64_t v) { return "0x" + CPeParser::Hex64(v); }

// The end of the COFF symbol table and its string table, when the file header
// places one in the file; nothing otherwise.
std::optional<uint64_t> CoffSymbolsEnd(const IMAGE_FILE_HEADER& fh, const ImageBytes& image) {
  if (fh.PointerToSymbolTable == 0) return std::nullopt;
  const uint64_t strings = uint64_t(fh.PointerToSymbolTable) + kCoffSymbolSize * fh.NumberOfSymbols;
  const auto length = image.Value<uint32_t>(strings);  // the string table's size, its own 4 bytes included
  if (!length || *length < 4 || !image.Contains(strings, *length)) return std::nullopt;
  return strings + *length;
}

// Why the data after the end of the sections' raw data cannot stay where it is
// when a section's data is appended; empty when it can. A COFF symbol table
// with its string table (left by GCC and MinGW builds) is found by its pointer
// and stays where that says; zero padding is harmless.
std::string TrailingDataRefusal(CPeParser& parser, const IMAGE_FILE_HEADER& fh, uint64_t rawEnd, uint64_t fileSize) {
  if (rawEnd >= fileSize) return {};
  const ImageBytes& image = parser.Bytes();

  uint64_t at = rawEnd;
  if (const auto symbolsEnd = CoffSymbolsEnd(fh, image); symbolsEnd && fh.PointerToSymbolTable >= rawEnd) {
    if (!AllZero(image.Clip(rawEnd, fh.PointerToSymbolTable - rawEnd))) at = rawEnd;  // something else lies between
    else at = *symbolsEnd;
  }
  if (AllZero(image.Clip(at, fileSize - at))) return {};

  const std::string what = " " + std::to_string(fileSize - at) + " 字节（从 " + Hex(at) + " 起）";
  // An NSIS installer looks for its header at any 512-byte boundary of the
  // data after its stub, so it may lie some way into the trailing data.
  const auto head = image.Clip(at, kInstallerSearch);
  const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  if (text.find("NullsoftInst") != std::string_view::npos)
    return "文件末尾有 NSIS 安装程序的数据" + what + "，安装程序按其到文件末尾的位置读取，未增加区段。";
  return "文件末尾有附加数据" + what +
         "，不是 COFF 符号表，可能按其到文件末尾的位置被读取（如安装程序的数据），未增加区段。";
}

// What a growth of the headers by one FileAlignment moves: the bytes from
// the old SizeOfHeaders on, and the file pointers into them.
struct HeaderGrowth {
  uint64_t from = 0;
  uint32_t by = 0;
  std::vector<InsertionPlan::Pointer> pointers;
};

// Why the headers cannot grow by one FileAlignment, with every byte after
// them moved up as far (as a linker lays out a file with one more section
// header); empty when they can, with the move in `growth`. Checks what the
// file holds; that the grown headers stay below the first section in memory
// is checked once the new section's place is known.
std::string PlanHeaderGrowth(CPeParser& parser, uint64_t tableAt, uint32_t sizeOfHeaders, uint32_t fileAlignment,
                             uint32_t sectionAlignment, uint64_t fileSize, HeaderGrowth& growth) {
  const std::string noRoom = "文件头中没有容纳新区段头的空间，";
  const IMAGE_FILE_HEADER* fh = parser.GetFileHeader();
  const auto ntAt = parser.NtHeadersOffset();
  const auto optAt = parser.OptionalHeaderOffset();
  if (fh == nullptr || !ntAt || !optAt) return "文件头不完整，不能增加区段。";
  const int n = fh->NumberOfSections;
  const uint64_t slot = tableAt + uint64_t(n) * sizeof(IMAGE_SECTION_HEADER);
  if (slot > sizeOfHeaders) return "区段表超出 SizeOfHeaders，不能增加区段。";
  if (sizeOfHeaders > fileSize) return "区段表后没有空间容纳新的区段头（超出 SizeOfHeaders 或文件），不能增加区段。";
  if (fileAlignment < kSectorSize || fileAlignment > kMaxFileAlignment || (fileAlignment & (fileAlignment - 1)) != 0)
    return noRoom + "而文件对齐 " + Hex(fileAlignment) +
           " 不是 0x200 到 0x10000 之间的 2 的幂，文件头不能增大，未增加区段。";
  if (sectionAlignment < kPageSize)
    return noRoom + "而区段对齐 " + Hex(sectionAlignment) +
           " 小于 0x1000（区段按其文件偏移映射），区段数据不能后移，未增加区段。";

  growth = HeaderGrowth{sizeOfHeaders, fileAlignment, {}};
  const auto follow = [&](uint64_t at, uint32_t value) -> bool {
    if (value == 0 || value < growth.from) return true;
    if (uint64_t(value) + growth.by > kMax32) return false;
    growth.pointers.push_back({at >= growth.from ? at + growth.by : at, value + growth.by});
    return true;
  };
  const std::string tooFar = "文件头增大后文件指针超出 32 位范围，不能增加区段。";
  if (!follow(*optAt + offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfHeaders), sizeOfHeaders) ||
      !follow(*ntAt + 4 + offsetof(IMAGE_FILE_HEADER, PointerToSymbolTable), fh->PointerToSymbolTable))
    return tooFar;
  for (int i = 0; i < n; ++i) {
    const IMAGE_SECTION_HEADER* h = parser.GetSectionHeader(i);
    const uint64_t at = tableAt + uint64_t(i) * sizeof(IMAGE_SECTION_HEADER);
    if (h->PointerToRawData != 0 && h->SizeOfRawData != 0) {
      const uint64_t begin = h->PointerToRawData & ~uint64_t(kSectorSize - 1);  // as the loader reads it
      if (begin < sizeOfHeaders)
        return noRoom + "而区段 " + CPeParser::SectionNameText(*h) + " 的数据从文件头内开始，不能后移，未增加区段。";
    }
    if (!follow(at + offsetof(IMAGE_SECTION_HEADER, PointerToRawData), h->PointerToRawData) ||
        !follow(at + offsetof(IMAGE_SECTION_HEADER, PointerToRelocations), h->PointerToRelocations) ||
        !follow(at + offsetof(IMAGE_SECTION_HEADER, PointerToLinenumbers), h->PointerToLinenumbers))
      return tooFar;
  }
  // The debug entries name their data by RVA and by file offset; the offset
  // follows the data. Entries that the file does not hold end the walk.
  if (const auto debug = parser.DirectoryEntry(kDebugDirectory); debug && debug->VirtualAddress != 0) {
    const ImageBytes& image = parser.Bytes();
    constexpr uint64_t kEntry = sizeof(IMAGE_DEBUG_DIRECTORY);
    const uint64_t count = std::min<uint64_t>(debug->Size / kEntry, fileSize / kEntry);
    for (uint64_t i = 0; i < count; ++i) {
      const auto place = parser.Place(uint64_t(debug->VirtualAddress) + i * kEntry);
      if (!place || place->offset + kEntry > place->rawEnd) break;
      const uint64_t field = place->offset + offsetof(IMAGE_DEBUG_DIRECTORY, PointerToRawData);
      const auto pointer = image.Value<uint32_t>(field);
      if (!pointer) break;
      if (!follow(field, *pointer)) return tooFar;
    }
  }
  return {};
}

}  // namespace

bool PlanInsertion(const CPeFile& file, CPeParser& parser, std::string_view name, uint32_t size, InsertionPlan& plan,
                   std::string& refusal) {
  std::string encoded;
  refusal = NameRefusal(name, encoded);
  if (!refusal.empty()) return false;
  refusal = [&]() -> std::string {
    if (file.Base() == nullptr || parser.GetBase() != file.Base() || !parser.HoldsPeImage())
      return "没有载入 PE 文件，未增加区段。";
    if (file.IsMarkedReadOnly()) return "文件是只读的，不能增加区段。";

    const IMAGE_FILE_HEADER* fh = parser.GetFileHeader();
    const auto optAt = parser.OptionalHeaderOffset();
    const auto tableAt = parser.SectionTableOffset();
    if (fh == nullptr || parser.GetOptionalHeader() == nullptr || !optAt || !tableAt)
      return "文件头不完整，不能增加区段。";
    const ImageBytes& image = parser.Bytes();
    // Fields at the same place in both forms; the whole optional header lies in the file.
    const auto field = [&](size_t at) { return image.Value<uint32_t>(*optAt + at).value_or(0); };
    const uint32_t sectionAlignment = field(offsetof(IMAGE_OPTIONAL_HEADER32, SectionAlignment));
    const uint32_t fileAlignment = field(offsetof(IMAGE_OPTIONAL_HEADER32, FileAlignment));
    const uint32_t sizeOfImage = field(offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfImage));
    const uint32_t sizeOfHeaders = field(offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfHeaders));
    const uint32_t checkSum = field(offsetof(IMAGE_OPTIONAL_HEADER32, CheckSum));
    if (fileAlignment == 0 || sectionAlignment == 0) return "文件对齐或区段对齐为 0，不能增加区段。";
    const int n = fh->NumberOfSections;
    if (n >= 0xFFFF) return "区段数已达上限 65535，不能增加区段。";
    if (parser.GetSectionCount() != n) return "区段表超出文件末尾，不能增加区段。";
    // Any change of the headers breaks a signature, wherever its table lies.
    if (const auto security = parser.DirectoryEntry(kSecurityDirectory);
        security && security->VirtualAddress != 0 && security->Size != 0)
      return "文件有证书表（数字签名，位于 " + Hex(security->VirtualAddress) + "），增加区段会使签名失效，未增加区段。";

    struct stat st {};
    if (::fstat(file.Descriptor(), &st) != 0) return "无法读取文件信息（" + ErrnoText(errno) + "），未增加区段。";
    if (st.st_nlink > 1)
      return "文件有 " + std::to_string(st.st_nlink) +
             " 个硬链接：新版本只能替换其中一个名字，其他名字仍指向旧文件，未增加区段。";

    // The slot of the new header: after the optional header as far as the
    // image uses it, inside the headers, clear of every section's raw data,
    // and all zero (a bound import table, for one, may lie there).
    const uint64_t fileSize = file.FileSize();
    const uint64_t slot = *tableAt + uint64_t(n) * sizeof(IMAGE_SECTION_HEADER);
    const uint64_t slotEnd = slot + sizeof(IMAGE_SECTION_HEADER);
    const uint64_t headerInUse = *optAt + parser.Form()->dataDirectoryAt +
                                 uint64_t(parser.DataDirectoryCount()) * sizeof(IMAGE_DATA_DIRECTORY);
    if (slot < headerInUse) return "新的区段头会覆盖可选头，不能增加区段。";
    HeaderGrowth growth;
    if (slotEnd > sizeOfHeaders) {
      if (std::string why = PlanHeaderGrowth(parser, *tableAt, sizeOfHeaders, fileAlignment, sectionAlignment, fileSize,
                                             growth);
          !why.empty())
        return why;
    } else if (slotEnd > fileSize) {
      return "区段表后没有空间容纳新的区段头（超出 SizeOfHeaders 或文件），不能增加区段。";
    }
    uint64_t rawEnd = sizeOfHeaders;  // the furthest end of the headers and of any section's raw data
    uint64_t virtualEnd = sizeOfImage;
    for (int i = 0; i < n; ++i) {
      const IMAGE_SECTION_HEADER* h = parser.GetSectionHeader(i);
      // The loader maps VirtualSize bytes (SizeOfRawData when that is 0).
      const uint64_t extent = h->VirtualSize != 0 ? h->VirtualSize : h->SizeOfRawData;
      virtualEnd = std::max(virtualEnd, uint64_t(h->VirtualAddress) + RoundUp(extent, sectionAlignment));
      if (h->PointerToRawData == 0 || h->SizeOfRawData == 0) continue;
      const uint64_t begin = fileAlignment >= kSectorSize ? h->PointerToRawData & ~uint64_t(kSectorSize - 1)
                                                          : h->PointerToRawData;
      const uint64_t end = uint64_t(h->PointerToRawData) + h->SizeOfRawData;
      if (growth.by == 0 && begin < slotEnd && slot < end)
        return "新的区段头会覆盖区段 " + CPeParser::SectionNameText(*h) + " 的数据，不能增加区段。";
      rawEnd = std::max(rawEnd, end);
    }
    // Where the headers grow, the slot's bytes past their old end are new zeros.
    const uint64_t slotKept = growth.by == 0 ? sizeof(IMAGE_SECTION_HEADER) : growth.from - slot;
    if (!AllZero(image.Clip(slot, slotKept)))
      return "区段表后的空间不为空（可能是绑定导入表），不能增加区段。";
    if (std::string why = TrailingDataRefusal(parser, *fh, rawEnd, fileSize); !why.empty()) return why;

    // The raw data goes at the end of the file, padded with zeros to
    // FileAlignment (and to a sector, where the loader rounds down to one);
    // the section starts at the first multiple of SectionAlignment past
    // SizeOfImage and every section.
    const uint64_t pointer = RoundUp(std::max(fileSize, rawEnd) + growth.by, fileAlignment >= kSectorSize
                                                                    ? std::lcm<uint64_t>(fileAlignment, kSectorSize)
                                                                    : fileAlignment);
    const uint64_t raw = AlignUp64(size, fileAlignment);
    const uint64_t virt = AlignUp64(raw, sectionAlignment);
    const uint64_t va = RoundUp(virtualEnd, sectionAlignment);
    if (raw > kMax32 || virt > kMax32 || pointer + raw > kMax32 || va + virt > kMax32)
      return "区段大小对齐后超出 32 位范围，不能增加区段。";
    if (growth.by != 0) {
      // The loader maps the headers, SizeOfHeaders aligned to SectionAlignment,
      // below the first section.
      uint64_t lowest = va;
      for (int i = 0; i < n; ++i) lowest = std::min<uint64_t>(lowest, parser.GetSectionHeader(i)->VirtualAddress);
      const uint64_t grown = uint64_t(sizeOfHeaders) + growth.by;
      if (RoundUp(grown, sectionAlignment) > lowest)
        return "文件头中没有容纳新区段头的空间，而文件头增大 " + Hex(growth.by) + " 字节（SizeOfHeaders 为 " +
               Hex(grown) + "）后会与内存中从 " + Hex(lowest) + " 开始的第一个区段重叠，未增加区段。";
    }

    plan = InsertionPlan{};
    std::memset(plan.header.Name, 0, sizeof plan.header.Name);
    std::memcpy(plan.header.Name, encoded.data(), encoded.size());
    plan.header.VirtualSize = static_cast<uint32_t>(virt);
    plan.header.VirtualAddress = static_cast<uint32_t>(va);
    plan.header.SizeOfRawData = static_cast<uint32_t>(raw);
    plan.header.PointerToRawData = static_cast<uint32_t>(pointer);
    plan.header.Characteristics = kNewSectionCharacteristics;
    plan.slot = slot;
    plan.sizeOfImage = static_cast<uint32_t>(va + virt);
    plan.oldFileSize = fileSize;
    plan.newFileSize = pointer + raw;
    plan.recomputeChecksum = checkSum != 0;
    plan.checksumAt = *optAt + offsetof(IMAGE_OPTIONAL_HEADER32, CheckSum);
    plan.moveFrom = growth.from;
    plan.moveBy = growth.by;
    plan.pointers = std::move(growth.pointers);
    return {};
  }();
  return refusal.empty();
}

namespace {

// While it lives, a write past the file-size limit fails with EFBIG instead
// of killing the process with SIGXFSZ.
class FileSizeLimitAsError {
 public:
  FileSizeLimitAsError() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    m_saved = ::sigaction(SIGXFSZ, &ignore, &m_old) == 0;
  }
  ~FileSizeLimitAsError() {
    if (m_saved) ::sigaction(SIGXFSZ, &m_old, nullptr);
  }
  FileSizeLimitAsError(const FileSizeLimitAsError&) = delete;
  FileSizeLimitAsError& operator=(const FileSizeLimitAsError&) = delete;

 private:
  struct sigaction m_old {};
  bool m_saved = false;
};

// The edited headers: bytes [0, slot + 40) of the image with the new section
// header, NumberOfSections and SizeOfImage written, and CheckSum zeroed when
// it is to be recomputed.
std::optional<std::vector<uint8_t>> EditedHeaders(CPeParser& parser, const InsertionPlan& plan) {
  const uint64_t end = plan.slot + sizeof(IMAGE_SECTION_HEADER);
  const auto bytes = parser.Bytes().Clip(0, end);
  if (bytes.size() != end) return std::nullopt;
  std::vector<uint8_t> headers(bytes.begin(), bytes.end());
  // Grown headers: what followed the old ones has moved up; the new header's
  // slot past their old end is zeros.
  if (plan.moveBy != 0 && plan.moveFrom < headers.size())
    std::fill(headers.begin() + static_cast<std::ptrdiff_t>(plan.moveFrom), headers.end(), uint8_t{0});
  CPeParser edit;
  edit.AttachWritable(parser.GetKind(), headers.data(), headers.size());
  if (!edit.AddSection(plan.header, plan.sizeOfImage)) return std::nullopt;
  if (plan.recomputeChecksum) {
    if (plan.checksumAt + 4 > headers.size()) return std::nullopt;
    std::memset(headers.data() + plan.checksumAt, 0, 4);
  }
  return headers;
}


// `path` with its directory part resolved (the name itself, a link or
// not, as it is).
std::string RealDirectory(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  char* real = ::realpath(DirectoryOf(path).c_str(), nullptr);
  if (real == nullptr) return path;
  std::string resolved = real;
  std::free(real);
  return (resolved == "/" ? "" : resolved) + "/" + name;
}

}  // namespace

InsertionResult InsertSection(CPeFile& file, CPeParser& parser, std::string_view name, std::string_view sizeText,
                              bool backup) {
  InsertionResult result;
  if (sizeText.empty() || sizeText.size() > kMaxTextLength ||
      (CPeParser::ParseHex(sizeText) == 0 && sizeText.find_first_not_of('0') != std::string_view::npos)) {
    result.message = "区段大小必须是 1 到 8 位十六进制数，未增加区段。";
    return result;
  }
  InsertionPlan plan;
  if (!PlanInsertion(file, parser, name, CPeParser::ParseHex(sizeText), plan, result.message)) return result;
  const auto headers = EditedHeaders(parser, plan);
  if (!headers) {
    result.message = "区段头无法写入，未增加区段。";
    return result;
  }

  // A link is replaced by what it points to; the new version is made beside
  // that file and takes its place in one rename.
  std::string target = file.Path();
  if (char* real = ::realpath(file.Path().c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  // Held to the end: no other insertion replaces the file meanwhile, and the
  // path is checked again just before the names change.
  FileHold hold;
  if (std::string why = hold.Take(file.Path(), file.MappedStat()); !why.empty()) {
    result.message = why + "，未增加区段。";
    result.fileChanged = hold.FileChanged();
    return result;
  }
  // What an insertion killed midway left beside the file goes first (the
  // backup copy of a file reached through a link lies beside the link).
  std::string leftovers = ClearLeftovers(target, hold.Held(), file.Path());
  if (RealDirectory(file.Path()) != target) leftovers += ClearLeftovers(file.Path(), hold.Held(), file.Path());
  const FileSizeLimitAsError limitAsError;
  const auto fail = [&](const std::string& what, int err) {
    result.message = what + "（" + ErrnoText(err) + "），文件未改动。" + leftovers;
    return result;
  };
  struct stat st {};
  if (::fstat(file.Descriptor(), &st) != 0) return fail("无法读取文件信息", errno);
  // With a backup, the old file itself becomes it once the new one is in place.
  BackupOfOld old{file.Path(), file.Descriptor(), plan.oldFileSize, {}};
  ReplacementFile next;
  std::string error;
  if (!next.Open(target, st, backup ? &old : nullptr, error)) {
    result.message = error + "，文件未改动。" + leftovers;
    return result;
  }
  const int fd = next.Descriptor();
  if (!CopyExtentsMoved(file.Descriptor(), fd, plan.oldFileSize, plan.moveBy != 0 ? plan.moveFrom : plan.oldFileSize,
                        plan.moveBy))
    return fail("无法复制文件", errno);
  const std::string attributesLost = CopyExtendedAttributes(file.Descriptor(), fd);
  if (!WriteAt(fd, headers->data(), headers->size(), 0)) return fail("无法写入新的文件头", errno);
  for (const InsertionPlan::Pointer& p : plan.pointers)
    if (!WriteAt(fd, &p.value, sizeof p.value, p.at)) return fail("无法写入移动后的文件指针", errno);
  // Padding and the new section are zeros: the file grows by a hole.
  if (::ftruncate(fd, static_cast<off_t>(plan.newFileSize)) != 0) return fail("文件无法增大", errno);
  if (plan.recomputeChecksum) {
    const std::optional<uint32_t> sum = PeChecksum(fd, plan.newFileSize);
    if (!sum) return fail("无法计算校验和", errno);
    if (!WriteAt(fd, &*sum, sizeof *sum, plan.checksumAt)) return fail("无法写入校验和", errno);
  }

  const ReplaceChecks checks{[&hold] { return hold.StillTheFile(); },
                             [&hold](const std::string& came) { return hold.CameOut(came); }};
  if (!next.Replace(checks, error)) {
    result.message = error + (next.TargetUnchanged() ? "，文件未改动。" : "。") + leftovers;
    result.fileChanged = hold.FileChanged();
    return result;
  }
  result.backupPath = old.made;

  result.header = plan.header;
  result.outcome = InsertionResult::kAdded;
  result.message = "已增加区段。";
  if (plan.moveBy != 0)
    result.message += "文件头中原无空位，已增大 " + Hex(plan.moveBy) + " 字节，其后的数据随之后移。";
  if (!attributesLost.empty()) result.message += "未能保留的扩展属性：" + attributesLost + "。";
  result.message += leftovers;
  file.Close();
  return result;
}
