// MD5 (ours) and SHA-256 (libcrypto) of one file, fed from the same reads.
#include "FileDigests.h"

#include "DigestSinks.h"

#include <vector>

std::optional<FileDigestTexts> DigestFileOf(int fd, const std::atomic<bool>& stop, const DigestProgress& progress,
                                            std::chrono::steady_clock::duration interval) {
  PassOptions options;
  options.stop = &stop;
  options.progress = progress;
  options.interval = interval;
  return DigestFileOf(fd, options);
}

std::optional<FileDigestTexts> DigestFileOf(int fd, const PassOptions& options, std::span<ByteSink* const> more) {
  Md5Sink md5;
  EvpSink sha256("SHA256");
  std::vector<ByteSink*> sinks{&md5, &sha256};
  sinks.insert(sinks.end(), more.begin(), more.end());
  const PassOutcome outcome = PassOverFile(fd, sinks, options);
  if (outcome.end == PassOutcome::kStopped) return std::nullopt;
  // A read error or a change: no digest at all, never that of part of a file.
  if (!outcome.Whole()) return FileDigestTexts{{}, {}, outcome.Why()};
  std::optional<std::string> sha = sha256.Hex();
  if (!sha) return FileDigestTexts{{}, {}, "libcrypto failed"};
  return FileDigestTexts{md5.Hex() + "\n", std::move(*sha), {}};
}
