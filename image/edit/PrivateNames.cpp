#include "edit/PrivateNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "edit/FileReplace.h"

namespace {

constexpr const char* kInfix = ".quillet-";
constexpr const char* kKeep = "-keep";

std::string HexOf(ino_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(v));
  return text;
}

// The two inodes and the intent a private name of `base` states, when it is
// one exactly as PrivateName writes it.
struct Claim {
  ino_t newFile = 0;
  ino_t oldFile = 0;
  bool keepOld = false;
};

std::optional<ino_t> ParseHex(const std::string& text) {
  if (text.empty() || text.size() > 16) return std::nullopt;
  unsigned long long v = 0;
  for (char c : text) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    v = v * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<ino_t>(v);
}

// `base` followed by `suffix`, the base cut short where the whole would not
// fit in a file name (a name of 255 bytes).
std::string Beside(const std::string& base, const std::string& suffix) {
  constexpr size_t kNameMax = 255;
  return (base.size() + suffix.size() > kNameMax ? base.substr(0, kNameMax - suffix.size()) : base) + suffix;
}

std::string PrivateBaseName(const std::string& base, ino_t newFile, ino_t oldFile, bool keepOld) {
  return Beside(base, kInfix + HexOf(newFile) + "-" + HexOf(oldFile) + (keepOld ? kKeep : ""));
}

// The directory part of a path with its slash ("" for a bare name), and the name.
std::pair<std::string, std::string> Split(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::optional<Claim> ClaimOf(const std::string& base, const std::string& entry) {
  const size_t infix = entry.rfind(kInfix);
  if (infix == std::string::npos) return std::nullopt;
  std::string rest = entry.substr(infix + std::strlen(kInfix));
  Claim claim;
  const std::string keep = kKeep;
  if (rest.size() > keep.size() && rest.compare(rest.size() - keep.size(), keep.size(), keep) == 0) {
    claim.keepOld = true;
    rest.resize(rest.size() - keep.size());
  }
  const size_t dash = rest.find('-');
  if (dash == std::string::npos) return std::nullopt;
  const auto n = ParseHex(rest.substr(0, dash));
  const auto o = ParseHex(rest.substr(dash + 1));
  if (!n || !o) return std::nullopt;
  claim.newFile = *n;
  claim.oldFile = *o;
  // Exactly the name written for this base: no leading zeros, nothing else.
  if (entry != PrivateBaseName(base, *n, *o, claim.keepOld)) return std::nullopt;
  return claim;
}

}  // namespace

std::string PrivateName(const std::string& target, ino_t newFile, ino_t oldFile, bool keepOld) {
  const auto [dir, base] = Split(target);
  return dir + PrivateBaseName(base, newFile, oldFile, keepOld);
}

int CreatePrivateFile(const std::string& target, ino_t oldFile, bool keepOld, std::string& name) {
  const auto [dir, base] = Split(target);
  std::string random = dir + Beside(base, std::string(kInfix) + "XXXXXX");
  const int fd = ::mkostemp(random.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0) {
    name = PrivateName(target, st.st_ino, oldFile, keepOld);
    if (RenameNoReplace(random, name)) return fd;
  }
  const int err = errno;
  ::unlink(random.c_str());
  ::close(fd);
  errno = err;
  return -1;
}

std::string ClearLeftovers(const std::string& target, const struct stat& live, const std::string& backupPath) {
  const std::string dir = DirectoryOf(target);
  const std::string base = Split(target).second;
  std::vector<std::pair<std::string, Claim>> found;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (const auto claim = ClaimOf(base, e->d_name)) found.emplace_back(e->d_name, *claim);
    ::closedir(d);
  }
  std::string note;
  for (const auto& [entry, claim] : found) {
    const std::string path = dir + "/" + entry;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                       (st.st_uid == live.st_uid || st.st_uid == ::geteuid());
    // The new file that never took the target's place; or the old file that
    // came out from under it, the target being the new one.
    const bool unplaced = plain && st.st_ino == claim.newFile;
    const bool takenOut = plain && st.st_ino == claim.oldFile && st.st_dev == live.st_dev &&
                          live.st_ino == claim.newFile;
    // Locked: an insertion that is still under way holds it.
    struct stat again {};
    if ((unplaced || takenOut) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &again) == 0 &&
        again.st_ino == st.st_ino && again.st_dev == st.st_dev) {
      if (takenOut && claim.keepOld) {
        const std::string made = RenameToFreeBackup(path, backupPath);
        if (made != path) note += "上次中断的增加区段换下的原文件已改名为备份 " + made + "。";
      } else if (::unlink(path.c_str()) == 0) {
        note += "已删除上次中断的增加区段留下的" + std::string(unplaced ? "新文件 " : "原文件 ") + path + "。";
      }
    }
    ::close(fd);
  }
  if (!note.empty()) (void)FsyncDirectory(dir);
  return note;
}
