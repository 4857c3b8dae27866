// The digest worker thread: the digest text of one open file, upper-cased,
// reported once.
#include "Md5Worker.h"

#include <unistd.h>

#include <optional>
#include <system_error>
#include <utility>

#include "Md5.h"

// Wraps the MD5-only callback so it gets just texts.md5, and passes an empty progress callback, so
// this form never reports progress.
Md5Worker::Md5Worker(int fd, Callback onDone)
    : Md5Worker(
          fd, [onDone = std::move(onDone)](FileDigestTexts texts) { if (onDone) onDone(std::move(texts.md5)); },
          DigestProgress()) {}

Md5Worker::Md5Worker(int fd, DigestsCallback onDone, DigestProgress onProgress, std::optional<FileIdentity> expected,
                     HoleList holes, std::vector<ByteSink*> more) {
  try {
    m_thread = std::thread(&Md5Worker::Run, this, fd, std::move(onDone), std::move(onProgress), expected,
                           std::move(holes), std::move(more));
  } catch (const std::system_error&) {
    // Run never started and will never close the descriptor, so it is closed here; Finished then
    // reads true so the owner does not wait for a report.
    if (fd >= 0) ::close(fd);
    m_finished.store(true, std::memory_order_release);
  }
}

Md5Worker::~Md5Worker() {
  RequestStop();
  // The stop set just above makes the thread quit before its next block, so this join waits for at
  // most one block.
  if (m_thread.joinable()) m_thread.join();
}

void Md5Worker::RequestStop() { m_stop.store(true, std::memory_order_relaxed); }

bool Md5Worker::Finished() const { return m_finished.load(std::memory_order_acquire); }

void Md5Worker::Run(int fd, DigestsCallback onDone, DigestProgress onProgress, std::optional<FileIdentity> expected,
                    HoleList holes, std::vector<ByteSink*> more) {
  PassOptions options;
  options.stop = &m_stop;
  options.progress = std::move(onProgress);
  options.expected = expected;
  // The span points into the local `holes`, which outlives the pass.
  options.holes = holes;
  std::optional<FileDigestTexts> texts = fd >= 0 ? DigestFileOf(fd, options, more) : FileDigestTexts{};
  if (fd >= 0) ::close(fd);
  // A stop that arrives after the pass has ended still suppresses the callback.
  if (texts && !m_stop.load(std::memory_order_relaxed)) {
    texts->md5 = UpperHexDigits(std::move(texts->md5));
    texts->sha256 = UpperHexDigits(std::move(texts->sha256));
    if (onDone) onDone(std::move(*texts));
  }
  // Release store after the callback, paired with the acquire in Finished.
  m_finished.store(true, std::memory_order_release);
}
