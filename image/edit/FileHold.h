// The insertion's hold on the file it replaces: the file opened for writing
// (only an edit ever does that), an exclusive advisory lock held for the whole
// insertion, so that two insertions never both replace one file, and the
// checks that the path still names the very file that was read (device,
// inode, size, modification time) and that nothing has written to it since
// the hold was taken, so that a file put in its place, or changed, is never
// replaced by an edit of the old one.
#pragma once

#include <sys/stat.h>

#include <string>

class FileHold {
 public:
  FileHold() = default;
  ~FileHold();
  FileHold(const FileHold&) = delete;
  FileHold& operator=(const FileHold&) = delete;

  // Opens `path` for writing and locks it, if it is still the file `loaded`
  // describes. Empty when held; otherwise why not (UTF-8, without the
  // closing "nothing was changed").
  std::string Take(const std::string& path, const struct stat& loaded);
  // The held file as it is now.
  const struct stat& Held() const { return m_held; }
  // Empty when `path` still names the file that was loaded, unchanged;
  // otherwise the text that says the file changed.
  std::string StillTheFile() const;
  // Empty when `name` (not followed) is the file that was loaded, with one
  // link and nothing written to it since the hold was taken: what came out
  // from under the path when a new version was put in its place. Otherwise
  // the text that says the file was found changed at that moment (the caller
  // says what it did about it).
  std::string CameOut(const std::string& name) const;
  // The last refusal was because the file changed: it should be loaded again.
  bool FileChanged() const { return m_changed; }

 private:
  std::string Changed() const;
  // Whether the file was written to, or its attributes or links changed,
  // since the hold was taken (as far as the kernel reports it: writes through
  // a shared mapping are not, only their modification time).
  bool Written() const;

  std::string m_path;
  struct stat m_loaded {};
  struct stat m_held {};
  int m_fd = -1;
  int m_watch = -1;  // an inotify watch of the held file, when one could be set
  mutable bool m_written = false;
  mutable bool m_changed = false;
};

// Whether two stat records describe the same file in the same state.
bool SameFileUnchanged(const struct stat& a, const struct stat& b);
