// CMappedFile: one file opened read-only and its bytes held whole in memory,
// read once at load (so that another program shortening the file cannot make
// a later read fault). Viewing and dumping never open a file for writing; an
// edit writes a new version of the file beside it. A load that fails says why: the step that
// failed and the system's error number.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The step of a load that failed.
enum class LoadStep {
  kNone,        // nothing failed
  kStat,        // the path could not be examined
  kNotRegular,  // a directory, FIFO, device or socket
  kOpen,        // the open failed
  kEmpty,       // a file of 0 bytes
  kMap,         // no memory for the bytes
  kRead,        // a read failed
  kChanged,     // the file became shorter, or was written to, while it was read
};

// The reason given wherever a file turns out to have changed while it was
// read (shortened, replaced): the load, the digests, the insertion.
inline constexpr const char* kFileChangedText = "the file changed while it was read";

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

  // The open file (read-only), or -1.
  int Descriptor() const { return m_hFile; }
  // The file's mode grants nobody write permission: it is marked read-only,
  // even if the process (root) could open it for writing anyway.
  bool IsMarkedReadOnly() const;
  // The start of the view, null when nothing is mapped.
  uint8_t* Base() const { return m_pBase; }
  uint64_t FileSize() const { return m_dwSize; }
  // The bytes that may be read at the view: the file rounded up to whole
  // pages. Past the end of the file the last page reads as zeros, as a mapped
  // image does on every platform. 0 when nothing is mapped.
  uint64_t MappedSize() const { return m_pBase ? m_dwMapSize : 0; }
  // The file mapped (only a file too large to hold in memory is mapped rather
  // than read) was changed since: a read found it shorter (the bytes it lost
  // read as zeros since), or it was written to. What was shown from it may
  // not be the file.
  bool ChangedWhileRead() const;
  // The view maps the file itself (it was too large to read into memory).
  bool IsMappedFromFile() const { return m_pBase != nullptr && m_fromFile; }
  // What the open file was when it was mapped (device, inode, size, times),
  // so that an edit can tell whether the path still names it.
  const struct stat& MappedStat() const { return m_mapped; }

  // Ranges [begin, end) of the view known to hold only zeros because the
  // file has holes there (a sparse file read into memory), in order; at most
  // kMostHoles of them, empty when none are known. A search may skip them.
  const std::vector<std::pair<uint64_t, uint64_t>>& Holes() const { return m_holes; }
  static constexpr size_t kMostHoles = 65536;

  // Why the last MapFile failed: the step and errno (0 where the step has
  // none, as for an empty file).
  LoadStep FailedStep() const { return m_failedStep; }
  int FailedErrno() const { return m_failedErrno; }
  // The same as a short English text ("Permission denied", "is a directory",
  // "an empty file", ...); empty when nothing failed.
  std::string FailureText() const;

 protected:
  void SetFileName(const std::string& name) { m_strFileName = name; }
  bool OpenFile();
  bool ReadSize();
  bool MapView();
  bool Fail(LoadStep step, int err);
  // The open file's size or modification time is no longer what it was at open.
  bool WrittenSinceOpen() const;
  // Sets the size shown for a file that could not be mapped.
  void SetSize(uint64_t size) { m_dwSize = size; }

 private:
  // The one record of what is mapped: the view (null when nothing is) and the
  // file's true size, also of files of 4 GiB and more. Close empties both.
  uint8_t* m_pBase = nullptr;
  uint64_t m_dwSize = 0;
  std::string m_strFileName;
  int m_hFile = -1;
  uint64_t m_dwMapSize = 0;  // m_dwSize rounded up to whole pages
  struct stat m_mapped {};
  LoadStep m_failedStep = LoadStep::kNone;
  int m_failedErrno = 0;
  void* m_guard = nullptr;  // the SIGBUS guard's record of the mapping, if any
  std::atomic<bool> m_changed{false};
  bool m_fromFile = false;
  std::vector<std::pair<uint64_t, uint64_t>> m_holes;
};
