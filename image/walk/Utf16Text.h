// Text of the resource formats: UTF-16LE strings (resource names, version
// records, manifests saved as UTF-16) and byte strings meant to be UTF-8
// (manifests), turned into well-formed UTF-8.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The UTF-16LE code units of `bytes` (an odd last byte is ignored), up to the
// first NUL unit when stopAtNul. An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::span<const uint8_t> bytes, bool stopAtNul);

// The bytes as well-formed UTF-8: each byte that does not belong to a
// well-formed sequence (overlong forms, surrogates and values past U+10FFFF
// included) becomes U+FFFD.
std::string ValidUtf8(std::string_view raw);

// The length of the well-formed UTF-8 sequence that starts at s[i] (i within
// s), or 0 when none starts there.
size_t Utf8SequenceLength(std::string_view s, size_t i);
