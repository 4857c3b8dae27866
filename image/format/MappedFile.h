// CMappedFile: one file opened and mapped whole into memory. The file is
// opened for reading and writing when it can be, read-only otherwise; the
// mapping is always read-only (an edit writes a new version of the file).
#pragma once

#include <cstdint>
#include <string>

class CMappedFile {
 public:
  CMappedFile() = default;
  virtual ~CMappedFile();
  CMappedFile(const CMappedFile&) = delete;
  CMappedFile& operator=(const CMappedFile&) = delete;

  // Opens and maps the named file; the bytes of the mapping, or null.
  uint8_t* MapFile(const std::string& name);
  // Releases the view and the file.
  void Close();
  // A file or a directory of that name exists.
  bool FileExists() const;

  bool IsReadOnly() const { return m_bReadOnly; }
  // The open file, or -1.
  int Descriptor() const { return m_hFile; }
  // The file's mode grants nobody write permission: it is marked read-only,
  // even if the process (root) could open it for writing anyway.
  bool IsMarkedReadOnly() const;
  uint64_t FileSize() const { return m_dwSize; }
  // The bytes that may be read at the view: the file rounded up to whole
  // pages. Past the end of the file the last page reads as zeros, as a mapped
  // image does on every platform. 0 when nothing is mapped.
  uint64_t MappedSize() const { return m_pBase ? m_dwMapSize : 0; }


  // The one record of what is mapped: the view (null when nothing is) and the
  // file's true size, also of files of 4 GiB and more. Close empties both.
  uint8_t* m_pBase = nullptr;
  uint64_t m_dwSize = 0;

 protected:
  void SetFileName(const std::string& name) { m_strFileName = name; }
  bool OpenFile();
  bool ReadSize();
  bool MapView();

  std::string m_strFileName;
  int m_hFile = -1;
  uint64_t m_dwMapSize = 0;  // m_dwSize rounded up to whole pages
  bool m_bReadOnly = false;
};
