// The insertion's hold on the file it replaces: the file opened for writing
// (only an edit ever does that), an exclusive advisory lock held for the whole
// insertion, so that two insertions never both replace one file, and the
// check that the path still names the very file that was read (device,
// inode, size, modification time), so that a file put in its place since is
// never replaced by an edit of the old one.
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
  // Empty when `path` still names the file that was loaded, unchanged;
  // otherwise the text that says the file changed.
  std::string StillTheFile() const;
  // The last refusal was because the file changed: it should be loaded again.
  bool FileChanged() const { return m_changed; }

 private:
  std::string Changed() const;

  std::string m_path;
  struct stat m_loaded {};
  int m_fd = -1;
  mutable bool m_changed = false;
};

// Whether two stat records describe the same file in the same state.
bool SameFileUnchanged(const struct stat& a, const struct stat& b);
