#include "SectionInsertion.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "PeFile.h"
#include "PeParser.h"

namespace {

constexpr uint64_t kMax32 = 0xFFFFFFFFu;
constexpr size_t kMaxTextLength = 8;  // the dialog's limit for the name and the size text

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

// AlignUp in 64 bits, so that an overflow can be seen.
uint64_t AlignUp64(uint64_t value, uint64_t alignment) {
  if (value <= alignment) return alignment;
  return (value + alignment - 1) / alignment * alignment;
}

bool AllZero(std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes)
    if (b != 0) return false;
  return true;
}

std::string NameRefusal(std::string_view name, std::string& encoded) {
  auto cp936 = EncodeCp936(name);
  if (!cp936) return "区段名无法用 GBK 编码表示，未增加区段。";
  if (cp936->size() > kMaxTextLength) return "区段名最多 8 个字节，未增加区段。";
  encoded = std::move(*cp936);
  return {};
}

}  // namespace

std::string InsertionRefusal(const CPeFile& file, CPeParser& parser, std::string_view name, uint32_t size) {
  std::string encoded;
  if (std::string why = NameRefusal(name, encoded); !why.empty()) return why;
  if (file.m_pBase == nullptr || parser.GetBase() != file.m_pBase || !parser.HoldsPeImage())
    return "没有载入 PE 文件，未增加区段。";
  if (parser.GetKind() != PE_32) return "只有 PE 32 文件可以增加区段。";
  if (file.IsReadOnly() || file.IsMarkedReadOnly()) return "文件是只读的，不能增加区段。";

  const IMAGE_FILE_HEADER* fh = parser.GetFileHeader();
  const IMAGE_OPTIONAL_HEADER32* oh = parser.GetOptionalHeader32();
  const auto tableAt = parser.SectionTableOffset();
  if (fh == nullptr || oh == nullptr || !tableAt) return "文件头不完整，不能增加区段。";
  if (oh->FileAlignment == 0 || oh->SectionAlignment == 0) return "文件对齐或区段对齐为 0，不能增加区段。";
  const int n = fh->NumberOfSections;
  if (n >= 0xFFFF) return "区段数已达上限 65535，不能增加区段。";
  if (parser.GetSectionCount() != n) return "区段表超出文件末尾，不能增加区段。";

  // The slot of the new header: inside the headers, clear of every section's
  // raw data, and all zero (a bound import table, for one, may lie there).
  const ImageBytes& image = parser.Bytes();
  const uint64_t fileSize = file.m_dwSize;  // the mapping may hold the zero tail of the last page
  const uint64_t slot = *tableAt + uint64_t(n) * sizeof(IMAGE_SECTION_HEADER);
  const uint64_t slotEnd = slot + sizeof(IMAGE_SECTION_HEADER);
  if (slotEnd > oh->SizeOfHeaders || slotEnd > fileSize) return "区段表后没有空间容纳新的区段头（超出 SizeOfHeaders 或文件），不能增加区段。";
  uint64_t rawEnd = 0;  // the furthest end of any section's raw data
  for (int i = 0; i < n; ++i) {
    const IMAGE_SECTION_HEADER* h = parser.GetSectionHeader(i);
    if (h->PointerToRawData == 0 || h->SizeOfRawData == 0) continue;
    const uint64_t begin = h->PointerToRawData;
    const uint64_t end = begin + h->SizeOfRawData;
    if (begin < slotEnd && slot < end) return "新的区段头会覆盖区段 " + CPeParser::SectionNameText(*h) + " 的数据，不能增加区段。";
    rawEnd = std::max(rawEnd, end);
  }
  if (!AllZero(image.Clip(slot, sizeof(IMAGE_SECTION_HEADER))))
    return "区段表后的空间不为空（可能是绑定导入表），不能增加区段。";

  // The new raw data goes where the last table entry's raw data ends, and the
  // zero bytes are appended at the end of the file: the two must agree.
  uint64_t newPointer = fileSize;
  if (n > 0) {
    const IMAGE_SECTION_HEADER* last = parser.GetSectionHeader(n - 1);
    if (last->PointerToRawData == 0) return "最后一个区段没有文件数据（PointerToRawData 为 0），不能增加区段。";
    newPointer = uint64_t(last->PointerToRawData) + last->SizeOfRawData;
    if (newPointer < rawEnd) return "最后一个区段的数据不在文件末尾，不能增加区段。";
    if (newPointer < fileSize) return "文件末尾有附加数据（如签名），不能增加区段。";
    if (newPointer > fileSize) return "最后一个区段的数据超出文件末尾，不能增加区段。";
  }

  const uint64_t raw = AlignUp64(size, oh->FileAlignment);
  const uint64_t virt = AlignUp64(raw, oh->SectionAlignment);
  if (raw > kMax32 || virt > kMax32 || uint64_t(oh->SizeOfImage) + virt > kMax32 || newPointer + raw > kMax32)
    return "区段大小对齐后超出 32 位范围，不能增加区段。";
  return {};
}

InsertionResult InsertSection(CPeFile& file, CPeParser& parser, std::string_view name, std::string_view sizeText,
                              bool backup) {
  InsertionResult result;
  if (sizeText.empty() || sizeText.size() > kMaxTextLength ||
      (CPeParser::ParseHex(sizeText) == 0 && sizeText.find_first_not_of('0') != std::string_view::npos)) {
    result.message = "区段大小必须是 1 到 8 位十六进制数，未增加区段。";
    return result;
  }
  const uint32_t size = CPeParser::ParseHex(sizeText);
  std::string encoded;
  if (std::string why = NameRefusal(name, encoded); !why.empty()) {
    result.message = std::move(why);
    return result;
  }

  const bool pe64 = file.m_pBase != nullptr && parser.GetBase() == file.m_pBase && parser.GetKind() == PE_64;
  if (!pe64) {
    if (std::string why = InsertionRefusal(file, parser, name, size); !why.empty()) {
      result.message = std::move(why);
      return result;
    }
  }

  if (backup) {
    if (!file.Backup(file.m_strPath, file.m_dwSize)) {
      result.message = "备份文件 " + CPeFile::BackupName(file.m_strPath) + " 写入失败（" + std::strerror(errno) +
                       "），未做任何改动。";
      return result;
    }
    result.backupPath = CPeFile::BackupName(file.m_strPath);
  }

  if (pe64) {
    result.outcome = InsertionResult::kNothingInserted;
    result.message = "PE 64 文件不能增加区段，文件未改动。";
    file.Close();
    return result;
  }

  // Grow first: if that fails the headers are never touched.
  const uint32_t raw = CPeParser::AlignUp(size, parser.CachedFileAlignment());
  if (!file.AppendZeros(raw)) {
    result.message = std::string("文件无法增大（") + std::strerror(errno) + "），未增加区段。";
    return result;
  }
  if (!file.SetViewWritable(true)) {
    const int err = errno;
    (void)file.TruncateTo(file.m_dwSize);
    result.message = std::string("文件无法写入（") + std::strerror(err) + "），未增加区段。";
    return result;
  }
  const uint32_t written = parser.AddSection(encoded, raw, file.m_dwSize);
  (void)file.FlushView();
  (void)file.SetViewWritable(false);
  if (written != raw) {  // cannot happen after the checks; keep the file whole all the same
    (void)file.TruncateTo(file.m_dwSize);
    result.message = "区段头无法写入，未增加区段。";
    return result;
  }
  if (const IMAGE_FILE_HEADER* fh = parser.GetFileHeader())
    if (const IMAGE_SECTION_HEADER* h = parser.GetSectionHeader(fh->NumberOfSections - 1)) result.header = *h;
  result.outcome = InsertionResult::kAdded;
  result.message = "已增加区段。";
  file.Close();
  return result;
}
