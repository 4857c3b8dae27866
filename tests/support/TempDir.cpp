/*
 * Creates a uniquely named directory under TMPDIR, or under /tmp when TMPDIR is unset or empty. It
 * writes binary files into it and deletes the whole tree in the destructor.
 */
#include "TempDir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillet-test-XXXXXX";
  // mkdtemp replaces the XXXXXX inside templ itself, so templ holds the created path afterwards.
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_path = templ;
}

namespace {
void RemoveTree(const std::string& path) {
  if (DIR* d = ::opendir(path.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string child = path + "/" + name;
      struct stat st;
      // lstat keeps symbolic links from being followed: a link to a directory is unlinked, not
      // emptied. chmod lets a read-only subdirectory be opened and cleared. Every failure here is
      // ignored.
      if (::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        ::chmod(child.c_str(), 0700);
        RemoveTree(child);
      } else {
        ::unlink(child.c_str());
      }
    }
    ::closedir(d);
  }
  ::rmdir(path.c_str());
}
}  // namespace

TempDir::~TempDir() { RemoveTree(m_path); }

std::string TempDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  return WriteText(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string TempDir::WriteText(const std::string& name, std::string_view bytes) const {
  const std::string p = File(name);
  // trunc overwrites an existing file; a failed open or write leaves the stream bad and throws.
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p);
  return p;
}
