// The loader's backup copy: a complete copy of the loaded file under a free
// backup name, made through the same code as the insertion's backup.
#include <cerrno>
#include <optional>
#include <string>

#include "edit/FileReplace.h"
#include "format/PeFile.h"

std::string CPeFile::BackupName(const std::string& path) { return BackupCandidate(path, 0); }

std::string CPeFile::Backup(const std::string& path, uint64_t size) {
  if (Base() == nullptr || size > FileSize()) {
    errno = EINVAL;
    return {};
  }
  std::string error;
  const std::optional<std::string> name = MakeBackup(path, Descriptor(), size, false, error);
  return name.value_or(std::string());
}
