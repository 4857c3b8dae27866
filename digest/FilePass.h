// One pass over the bytes of an open file that feeds every whole-file measure
// at once (the digests, the PE checksum, the entropy of sections and overlay,
// the Authenticode digest): each byte is read once, into one small buffer
// that stays in the cache while every sink takes it, and the holes of a
// sparse file are not read at all. The pass says why it ended, and when it
// is given what the file was at its load, it says whether the file is still
// that file, so that no mix of two versions is ever taken for a digest.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// The reason given wherever a file turns out to have changed while it was
// read (shortened, written to, replaced): the load, the digests, the insertion.
inline constexpr const char* kFileChangedText = "the file changed while it was read";

// What takes the file's bytes: called with consecutive pieces, in file order,
// each byte once.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // The bytes [at, at + bytes.size()) of the file.
  virtual void Take(uint64_t at, std::span<const uint8_t> bytes) = 0;
  // count zero bytes at `at`, where the file has a hole. By default they are
  // handed to Take from a block of zeros; a sink that counts or sums can
  // take them at once.
  virtual void TakeZeros(uint64_t at, uint64_t count);
};

// Told how much of the file has been read, in percent (0 to 99; the end is
// the result itself).
using DigestProgress = std::function<void(int percent)>;

// What a file was: device, inode, size, and the times any write or change
// of its attributes moves. A file that is still the same is one whose
// identity is equal.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  uint64_t size = 0;
  struct timespec modified {};
  struct timespec changed {};

  static FileIdentity Of(const struct stat& st);
  friend bool operator==(const FileIdentity& a, const FileIdentity& b);
};

// Ranges [begin, end) of the file known to be holes, in order.
using HoleList = std::vector<std::pair<uint64_t, uint64_t>>;

struct PassOptions {
  // Checked before every block; a set flag ends the pass (kStopped).
  const std::atomic<bool>* stop = nullptr;
  // Hears of a new percentage at most once per `interval`, the first time
  // only after `interval` has passed, so that a small file reports none.
  DigestProgress progress;
  std::chrono::steady_clock::duration interval = std::chrono::milliseconds(200);
  // The file as it was opened and parsed. When given, exactly its size is
  // read, and a file that is no longer that file at the end of the pass (of
  // another size, written to, replaced) ends it with kChanged. Without it the
  // file is read to its end, however long that turns out to be.
  std::optional<FileIdentity> expected;
  // Holes of the file, in order (the loader's list): they are given to the
  // sinks as zeros without being read.
  std::span<const std::pair<uint64_t, uint64_t>> holes;
};

struct PassOutcome {
  enum End : uint8_t {
    kWhole,       // every byte went to every sink
    kStopped,     // the stop flag was set
    kNotRegular,  // not a regular file (a FIFO or a device could block or never end)
    kReadError,   // a read or fstat failed (error holds errno)
    kChanged,     // the file is no longer what was opened: see kFileChangedText
  };
  End end = kWhole;
  int error = 0;
  bool directory = false;  // kNotRegular: it is a directory

  bool Whole() const { return end == kWhole; }
  // "" when whole; otherwise a short English reason ("read error: ...").
  std::string Why() const;
};

// Reads the regular file open as fd once, from its first byte, with pread
// (the descriptor's position is left alone), handing every piece to every
// sink in the order given. Whatever the outcome, the sinks may have taken
// part of the file: only a whole pass gives results.
PassOutcome PassOverFile(int fd, std::span<ByteSink* const> sinks, const PassOptions& options = {});

// The same sinks fed from bytes already in memory (a file read whole): the
// known holes as zeros, without touching them, the rest in one piece each.
void PassOverBytes(std::span<const uint8_t> bytes, std::span<ByteSink* const> sinks,
                   std::span<const std::pair<uint64_t, uint64_t>> holes = {});
