/*
 * Turns a manifest resource's bytes into UTF-8 text. A UTF-16LE byte-order mark selects conversion
 * from UTF-16, while UTF-8 data loses its mark and is cut at the first NUL.
 */
#include "walk/ManifestText.h"

#include <cstring>
#include <string_view>

#include "walk/ResourceWalk.h"
#include "walk/Utf16Text.h"

std::string ManifestText(std::span<const uint8_t> data) {
  // The mark's 2 bytes are dropped and only the rest is converted.
  if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0xFE) return Utf16ToUtf8(data.subspan(2), true);
  if (data.size() >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) data = data.subspan(3);
  if (data.empty()) return {};
  // Without a NUL, the text runs to the end of the data.
  const void* nul = std::memchr(data.data(), 0, data.size());
  const size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data.data()) : data.size();
  return ValidUtf8(std::string_view(reinterpret_cast<const char*>(data.data()), n));
}

std::string ManifestText(const CPeParser& parser, const ResourceDataEntry& data) {
  return ManifestText(ResourceBytes(parser, data));
}
