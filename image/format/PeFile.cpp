#include "format/PeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "format/ImageBytes.h"
#include "format/PeStructs.h"

namespace {

const char* KindText(int kind) {
  switch (kind) {
    case PE_LOAD_FAILED: return "读取文件失败，";
    case PE_NO_SUCH_PATH: return "要打开的文件不存在，";
    case PE_DOS: return "Dos 可执行文件，";
    case PE_32: return "PE 32 文件，";
    case PE_64: return "PE 64 文件，";
    default: return "不是可执行文件，";
  }
}

}  // namespace

bool CPeFile::PathExists() const {
  struct stat st;
  return !m_strPath.empty() && ::stat(m_strPath.c_str(), &st) == 0;
}

void CPeFile::ParseExtension() {
  const size_t dot = m_strPath.rfind('.');
  m_strExt = dot == std::string::npos ? m_strPath : m_strPath.substr(dot + 1);
}

// Classifies the bytes of a mapping of size bytes. Loads pass the whole pages
// of the view, so that a header running past the end of the file reads the
// zeros of its last page, as the system loader sees it. A signature beyond
// the mapping is no signature (a DOS executable); a Magic beyond it counts as
// 0, which gives PE32.
int CPeFile::Classify(const uint8_t* base, uint64_t size) {
  const ImageBytes image(base, size);
  if (image.Value<uint16_t>(0) != IMAGE_DOS_SIGNATURE) return PE_NOT_EXECUTABLE;
  const auto lfanew = image.Value<uint32_t>(offsetof(IMAGE_DOS_HEADER, e_lfanew));
  if (!lfanew || image.Value<uint32_t>(*lfanew) != IMAGE_NT_SIGNATURE) return PE_DOS;
  const uint16_t optionalMagic = image.Value<uint16_t>(uint64_t(*lfanew) + 24).value_or(0);
  return optionalMagic == IMAGE_NT_OPTIONAL_HDR64_MAGIC ? PE_64 : PE_32;
}

void CPeFile::Load(const std::string& path) {
  Close();
  m_nKind = PE_NOT_EXECUTABLE;
  SetPath(path);
  // Every load states this path's own extension and size, also when it fails.
  ParseExtension();
  if (!PathExists()) {
    Fail(LoadStep::kStat, errno);
    m_nKind = PE_NO_SUCH_PATH;
    return;
  }
  if (MapFile(path) == nullptr) {
    // The status line still gives the size of a file that could not be mapped.
    if (FileSize() == 0 && S_ISREG(MappedStat().st_mode)) SetSize(static_cast<uint64_t>(MappedStat().st_size));
    m_nKind = PE_LOAD_FAILED;
    return;
  }
  m_nKind = Classify(Base(), MappedSize());
}

std::string CPeFile::LoadSummary() const {
  std::string s = KindText(m_nKind);
  s += m_strExt;
  s += " 格式。";
  s += "文件大小：";
  s += std::to_string(FileSize());
  s += " 字节。";
  return s;
}


std::string CPeFile::LoadStatus() const {
  std::string s = LoadSummary();
  const std::string why = FailureText();
  if (m_nKind < 0 && !why.empty()) s += "（" + why + "）";
  return s;
}
