// Replacing a file all at once, and backups that never replace anything: the
// file services of the section insertion. A new version is written in full
// beside the file, flushed, and renamed over it, so that a kill at any moment
// leaves the old file or the new one. Holes of a sparse file stay holes.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// What becomes of the old file when a replacement asks for a backup.
struct BackupOfOld {
  std::string path;  // the file's path as given: the backup names derive from it
  int fd = -1;       // the old file, for a copy where it cannot be renamed
  uint64_t size = 0;
  std::string made;  // the backup's name, once made
};

// An unnamed temporary file in the directory of a target file, which becomes
// the target in one rename. Closing it without Replace leaves nothing behind
// (on file systems without unnamed files, a named one is removed again).
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Opens the temporary file beside `target` (a real path, not a link) with
  // the permissions and owner of `like`. False with a message on failure.
  bool Open(const std::string& target, const struct stat& like, std::string& error);
  int Descriptor() const { return m_fd; }
  // Flushes the file and renames it over the target, then flushes the
  // directory. False with a message when it could not: the target unchanged.
  // `lastCheck`, when given, runs just before the rename; a text from it
  // stops the replacement with that text as the message.
  // With `backup`, the old file becomes the backup: the new file and the old
  // one exchange names in one step, then the old one (by then no name of the
  // live file) is renamed to the first free backup name; a kill in between
  // leaves it under its private name. Where names cannot be exchanged a
  // complete copy is made first. Never is the backup a second link of the
  // live file.
  bool Replace(std::string& error, const std::function<std::string()>& lastCheck = {},
               BackupOfOld* backup = nullptr);

 private:
  std::string m_target;
  std::string m_dir;
  std::string m_named;  // the temporary's name when it has one
  int m_fd = -1;
};

// Copies bytes [0, size) of `from` into `to` at the same offsets, writing only
// where `from` holds data: its holes stay holes. False with errno on failure.
bool CopyExtents(int from, int to, uint64_t size);
// The same, but bytes [moveFrom, size) go `moveBy` bytes further on; what
// lies between stays a hole.
bool CopyExtentsMoved(int from, int to, uint64_t size, uint64_t moveFrom, uint64_t moveBy);

// Calls fn(offset, length) for each range of [0, size) of fd that holds data
// (the whole range when the file system cannot tell).
template <class Fn>
bool ForEachExtent(int fd, uint64_t size, Fn&& fn);

// The PE checksum of the first `size` bytes of fd, whose CheckSum field must
// read as zero: the 16-bit one's complement sum of the file plus its length.
std::optional<uint32_t> PeChecksum(int fd, uint64_t size);

// The backup names of `path` in the order they are tried: the given name
// (the last "." of the file name and what follows become ".bak"), then
// "stem.1.bak", "stem.2.bak", ... `n` counts from 0.
std::string BackupCandidate(const std::string& path, int n);

// Makes a backup of the file open as `fd` (of `size` bytes), named at `path`,
// under the first free candidate name: a hard link when the file system
// allows it, else a complete copy that appears under its name only once whole.
// An existing file is never replaced, and the file itself is never its own
// backup. The name used, or nothing with a message.
std::optional<std::string> MakeBackup(const std::string& path, int fd, uint64_t size, bool allowLink,
                                      std::string& error);

// Copies the extended attributes of `from` to `to` (user.* and whatever else
// the file system and our privileges allow: ACLs, capabilities, security
// labels). The names that could not be copied, each with its reason; empty
// when all were.
std::string CopyExtendedAttributes(int from, int to);

// Writes n bytes at offset `at` of fd, all of them; false with errno when
// it could not.
bool WriteAt(int fd, const void* bytes, size_t n, uint64_t at);

// A text for errno, for messages.
std::string ErrnoText(int err);

// ---- template definition ---------------------------------------------------
#include <unistd.h>

#include <cerrno>

template <class Fn>
bool ForEachExtent(int fd, uint64_t size, Fn&& fn) {
  uint64_t at = 0;
  while (at < size) {
    off_t data = ::lseek(fd, static_cast<off_t>(at), SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) return true;  // only a hole is left
      if (errno != EINVAL && errno != EOPNOTSUPP) return false;
      return fn(at, size - at);  // no hole information: all of it
    }
    if (static_cast<uint64_t>(data) >= size) return true;
    off_t hole = ::lseek(fd, data, SEEK_HOLE);
    if (hole < 0) return false;
    const uint64_t end = static_cast<uint64_t>(hole) < size ? static_cast<uint64_t>(hole) : size;
    if (!fn(static_cast<uint64_t>(data), end - static_cast<uint64_t>(data))) return false;
    at = end;
  }
  return true;
}
