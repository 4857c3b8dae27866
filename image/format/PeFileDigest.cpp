// The loader's digest text: the MD5 of the file at the loaded path, as the
// header page shows it (upper case, with its line feed).
#include "Md5.h"
#include "format/PeFile.h"

std::string CPeFile::GetMd5() {
  m_strMd5 = UpperHexDigits(Md5Text(m_strPath));
  return m_strMd5;
}
