// The text of a manifest resource (RT_MANIFEST): UTF-8 without its byte-order
// mark, or UTF-16LE with its mark, up to the first NUL and within the data's
// bytes that lie in the file; always well-formed UTF-8.
#pragma once

#include <cstdint>
#include <span>
#include <string>

class CPeParser;
struct ResourceDataEntry;

std::string ManifestText(std::span<const uint8_t> data);
std::string ManifestText(const CPeParser& parser, const ResourceDataEntry& data);
