// Replacing a file all at once, and backups that never replace anything: the
// file services of the section insertion. A new version is written in full
// beside the file, flushed, and exchanged with it in one step, so that a kill
// at any moment leaves the old file or the new one; what came out from under
// the path is checked to be the file that was read, or it goes back. Holes
// of a sparse file stay holes.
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

// What a replacement asks of the file it replaces; each check gives empty
// when all is well, otherwise the message that stops the replacement.
struct ReplaceChecks {
  // The target still names the file that was read, unchanged: just before
  // the names change.
  std::function<std::string()> stillTheFile;
  // `name` holds the file that came out from under the target (not
  // followed): it must be the file that was read, unchanged, with one link.
  std::function<std::string(const std::string& name)> cameOut;
};

// The new version of a target file, beside it: unnamed until the last step
// where the file system allows it, under its private name (PrivateNames.h)
// from the start where not. Closing it without Replace leaves nothing behind.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Opens the new file beside `target` (a real path, not a link) with the
  // permissions and owner of `like`, the file it replaces, and locks it.
  // With `backup`, the old file is to become the backup. False with a
  // message on failure.
  bool Open(const std::string& target, const struct stat& like, BackupOfOld* backup, std::string& error);
  int Descriptor() const { return m_fd; }
  // Flushes the new file, links it in under its private name and exchanges
  // it with the target in one step; then checks what came out. When that is
  // the file that was read, it is removed (or renamed to the first free
  // backup name) and the directory flushed; otherwise the two are exchanged
  // back and the new file removed. A backup that was asked for needs a free
  // name before anything is renamed, and is never a second link of the live
  // file.
  // Where the file system cannot exchange names, the target is checked just
  // before a plain rename over it (with a backup, a complete copy is made
  // first and the target checked again): a file put in its place in the
  // instant between that check and the rename is replaced.
  // False with a message when the target was not replaced; TargetUnchanged
  // then says whether it holds what it held before (it does but when the
  // names could not be exchanged back: the message says where each file is).
  bool Replace(const ReplaceChecks& checks, std::string& error);
  bool TargetUnchanged() const { return m_targetUnchanged; }

 private:
  bool Exchanged(const ReplaceChecks& checks, std::string& error);
  bool Renamed(const ReplaceChecks& checks, std::string& error);

  std::string m_target;
  std::string m_dir;
  std::string m_named;  // the private name, while the new file has one
  BackupOfOld* m_backup = nullptr;
  int m_fd = -1;
  struct stat m_new {};  // the new file
  struct stat m_old {};  // the file it replaces, as it was read
  bool m_targetUnchanged = true;
};

// Tests: acting at the replacement's dangerous instants, and taking the ways
// of file systems without unnamed files or without the exchange of names.
enum class ReplaceInstant {
  kBeforeExchange,  // the target checked, the new file under its private name
  kAfterExchange,   // the old file checked, under the private name, before it goes or becomes the backup
};
struct ReplacementSeams {
  std::function<void(ReplaceInstant)> at;
  bool withoutUnnamedFiles = false;
  bool withoutExchange = false;
};
ReplacementSeams& ReplacementSeamsForTests();

// The directory part of a path ("." for a bare name).
std::string DirectoryOf(const std::string& path);
// Flushes a directory, so that a rename in it lasts across a crash where the
// file system allows it.
bool FsyncDirectory(const std::string& dir);
// Renames `from` to `to` unless `to` exists (by a link and an unlink where
// the file system cannot refuse to replace in a rename). False with errno.
bool RenameNoReplace(const std::string& from, const std::string& to);
// Renames `from` to the first free backup name of `path` without replacing
// anything; the name it has at the end (`from` when no free name was found).
std::string RenameToFreeBackup(const std::string& from, const std::string& path);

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
