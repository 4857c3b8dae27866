// The loader's digest text: the MD5 of the loaded file, read through the
// descriptor that was mapped, as the header page shows it (upper case, with
// its line feed).
#include "Md5.h"
#include "format/PeFile.h"

std::string CPeFile::GetMd5() {
  m_strMd5 = Descriptor() >= 0 ? UpperHexDigits(Md5TextOf(Descriptor())) : std::string();
  return m_strMd5;
}
