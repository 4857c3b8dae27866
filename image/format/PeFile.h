// CPeFile: the one loader. It maps the file at a path, classifies its bytes
// (PeKind) and keeps what the status line and the pages need: the path, the
// extension, the size, the last digest text. It also writes the backup copy
// and grows the file for a section insertion.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "format/MappedFile.h"
#include "format/PeKind.h"

class CPeFile : public CMappedFile {
 public:
  CPeFile() = default;
  ~CPeFile() override = default;

  // Closes the previous file first.
  void Load(const std::string& path);
  // The status line of the last load.
  std::string LoadSummary() const;
  // The status line, and after a failed load the reason in full-width
  // brackets: "读取文件失败，exe 格式。文件大小：0 字节。（an empty file）".
  std::string LoadStatus() const;
  // The kind of an image of size readable bytes: 0, 1, 2 or 3.
  static int Classify(const uint8_t* base, uint64_t size);

  // The name of the backup copy of path: the last "." of the file name (not
  // of a directory) and what follows become ".bak"; a name without "."
  // gets ".bak" appended.
  static std::string BackupName(const std::string& path);
  // Writes a complete copy of the first size bytes of the loaded file under
  // the first free backup name of path (BackupName, else "stem.1.bak", ...):
  // an existing file is never replaced, and a copy appears under its name only
  // once whole. The name used; empty, with errno kept, when it could not.
  std::string Backup(const std::string& path, uint64_t size);

  // The MD5 of the loaded file, read through the descriptor that was mapped
  // (never by opening the path again), upper case, with a line feed; empty
  // when it cannot be read. Kept in m_strMd5.
  std::string GetMd5();

  int Kind() const { return m_nKind; }
  const std::string& Path() const { return m_strPath; }
  // The last component of a path: the file's name without its folder.
  static std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }
  const std::string& Ext() const { return m_strExt; }
  // The last digest text, as GetMd5 or the viewer's digest worker left it.
  const std::string& Md5() const { return m_strMd5; }
  void SetMd5(std::string text) { m_strMd5 = std::move(text); }

 private:
  int m_nKind = PE_NOT_EXECUTABLE;
  std::string m_strExt;
  std::string m_strMd5;
  std::string m_strPath;

  void SetPath(const std::string& path) { m_strPath = path; }
  bool PathExists() const;
  void ParseExtension();
};
