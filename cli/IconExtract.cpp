#include "IconExtract.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "edit/FileReplace.h"
#include "walk/IconFile.h"
#include "format/PeParser.h"
#include "walk/ResourceWalk.h"
#include "TerminalText.h"

namespace {

bool Forbidden(unsigned char c) {
  return c < 0x20 || c == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr;
}

// Writes all of bytes to a new file; false (with errno) when it cannot, and
// then no file is left.
bool WriteNew(const std::string& path, const std::vector<uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool written = WriteAt(fd, bytes.data(), bytes.size(), 0);
  int error = written ? 0 : errno;
  if (::close(fd) != 0 && written) error = errno;
  if (error == 0) return true;
  ::unlink(path.c_str());
  errno = error;
  return false;
}

void Complain(const char* program, const std::string& what, int error) {
  std::fprintf(stderr, "%s: %s: %s\n", program, TerminalSafe(what).c_str(), std::strerror(error));
}

}  // namespace

std::string IconFileName(std::string_view resourcePath, std::string_view extension) {
  std::string stem;
  for (const char c : resourcePath) {
    if (c == '/')
      stem.push_back('-');
    else
      stem.push_back(Forbidden(static_cast<unsigned char>(c)) ? '_' : c);
  }
  if (stem.empty() || stem.front() == '.') stem.insert(stem.begin(), '_');
  if (stem.size() > kMaxStem) {
    size_t cut = kMaxStem;
    // Back to the start of a UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  return stem + "." + std::string(extension);
}

bool ExtractIcons(const CPeParser& parser, const std::string& dir, Out& out, const char* program) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    Complain(program, dir, ec.value());
    return false;
  }
  if (!std::filesystem::is_directory(dir, ec)) {
    Complain(program, dir, ENOTDIR);
    return false;
  }
  const ResourceTree tree = WalkResources(parser);
  size_t groups = 0;
  for (size_t i = 0; i < tree.nodes.size(); ++i) {
    const uint32_t type = tree.TypeIdOf(i);
    if (tree.nodes[i].kind == ResourceNode::kData && (type == RT_GROUP_ICON || type == RT_GROUP_CURSOR)) ++groups;
  }
  const std::vector<GroupPicture> pictures = AllGroupIconFiles(parser, tree);
  // The next number to try for each name: every picture of a name starts
  // where the last one ended, so many pictures of one name cost one open each.
  std::unordered_map<std::string, unsigned> nextNumber;
  for (const GroupPicture& p : pictures) {
    const std::string name = IconFileName(p.path, p.file.extension);
    const std::string stem = name.substr(0, name.size() - p.file.extension.size() - 1);
    std::string path;
    bool written = false;
    errno = 0;
    // The name itself, then "stem.1.ico", "stem.2.ico", ... (a name taken by
    // a file that was there before is skipped, up to 10,000 in a row).
    unsigned& next = nextNumber[name];
    for (unsigned tries = 0; tries < 10000 && !written; ++tries, ++next) {
      path = dir + "/" + (next == 0 ? name : stem + "." + std::to_string(next) + "." + p.file.extension);
      written = WriteNew(path, p.file.bytes);
      if (!written && errno != EEXIST) break;
    }
    if (!written) {
      Complain(program, path, errno != 0 ? errno : EEXIST);
      return false;
    }
    out.Line(TabLine({p.path, path}));
  }
  if (pictures.size() < groups)
    std::fprintf(stderr,
                 "%s: %zu of %zu group icons and cursors not written: none of their images lies in the file, "
                 "or the images written already add up to the file's size\n",
                 program, groups - pictures.size(), groups);
  return true;
}
