// The digests the viewer shows for a file, MD5 and SHA-256, taken together in
// one pass over its bytes, with the share read so far reported on the way.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "FilePass.h"

struct FileDigestTexts {
  std::string md5;     // 32 lower-case hex digits and "\n"; "" when the file could not be read
  std::string sha256;  // 64 lower-case hex digits; "" when the file could not be read
  std::string why;     // when they are empty: why ("read error: ...", "the file changed while it was read")
};

// Both digests of the regular file open as fd, from its first byte to its
// end, read with pread (the descriptor's position is left alone). Not a
// regular file, or a read error: both texts empty. `stop` is checked before
// every block; a set flag gives nothing at all. `progress`, when given, hears
// of a new percentage at most once per `interval`, the first time only after
// `interval` has passed, so that a small file reports no progress.
std::optional<FileDigestTexts> DigestFileOf(int fd, const std::atomic<bool>& stop, const DigestProgress& progress = {},
                                            std::chrono::steady_clock::duration interval = std::chrono::milliseconds(200));
// The same with every option of the pass: with options.expected, the digests
// of exactly the file that was parsed, or none and kFileChangedText; a
// stopped pass (options.stop) gives nothing at all. `more` sinks take the
// same bytes (an image's measures); they hold the file's values only when
// digests are given.
std::optional<FileDigestTexts> DigestFileOf(int fd, const PassOptions& options, std::span<ByteSink* const> more = {});
