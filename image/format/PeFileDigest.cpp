// The loader's digest text: the MD5 of the loaded file, read through the
// descriptor that was mapped, as the header page shows it (upper case, with
// its line feed); none when the file is no longer what was loaded.
#include "DigestSinks.h"
#include "format/PeFile.h"

std::string CPeFile::GetMd5() {
  Md5Sink md5;
  ByteSink* sinks[] = {&md5};
  bool whole = true;
  if (Base() != nullptr && !IsMappedFromFile()) {
    PassOverBytes(std::span<const uint8_t>(Base(), static_cast<size_t>(FileSize())), sinks, Holes());
  } else {
    PassOptions options;
    options.expected = Identity();  // the bytes that were parsed, or no digest
    options.holes = Holes();
    whole = Descriptor() >= 0 && PassOverFile(Descriptor(), sinks, options).Whole();
  }
  m_strMd5 = whole ? UpperHexDigits(md5.Hex() + "\n") : std::string();
  return m_strMd5;
}
