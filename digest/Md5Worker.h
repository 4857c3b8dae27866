// Md5Worker: computes the digest text of one file on a thread of its own and
// reports it once through a callback; started with a progress callback, it
// also takes the SHA-256 in the same pass and tells how far it has read.
//
// Contract with its owner (the main window):
// - Start one worker per load and keep it in a std::unique_ptr. The callback
//   runs on the worker thread, once, with the digest text of the file
//   upper-cased ("" when it cannot be read); it must only hand the text on, e.g.
//   into a mailbox that the GUI thread empties, tagged with the load's
//   generation number, and the receiver drops texts of older generations.
// - A stopped worker does not call back. Destroying the worker requests the
//   stop and joins the thread, so after the destructor has returned the
//   callback is not running and never will: destroy the worker when a newer
//   load starts and before whatever the callback refers to goes away.
// - Never destroy a worker from inside its own callback.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FileDigests.h"

class Md5Worker {
 public:
  using Callback = std::function<void(std::string text)>;
  // Both digests: the MD5 text as Callback has it, the SHA-256 in upper case.
  using DigestsCallback = std::function<void(FileDigestTexts texts)>;

  // Starts the thread at once on `fd`, a descriptor of the file that the
  // worker owns and closes (a duplicate of the loader's, so that the digest
  // is of the file that was parsed; -1 gives ""). If no thread can be
  // started, nothing is ever reported and Finished() is true.
  Md5Worker(int fd, Callback onDone);
  // The same with the SHA-256 and the progress in percent (0 to 99) on the way.
  // With `expected` (what the file was when it was parsed) the digests are of
  // exactly that file, or none with the reason (kFileChangedText); `holes`
  // (the loader's list) are not read; `more` sinks take the same bytes on the
  // worker's thread (the owner keeps them alive until the worker is
  // destroyed, and reads them only after the callback said the digests).
  Md5Worker(int fd, DigestsCallback onDone, DigestProgress onProgress, std::optional<FileIdentity> expected = {},
            HoleList holes = {}, std::vector<ByteSink*> more = {});
  ~Md5Worker();

  Md5Worker(const Md5Worker&) = delete;
  Md5Worker& operator=(const Md5Worker&) = delete;

  // Asks the thread to stop before its next block; it then ends without
  // calling back. Does not wait.
  void RequestStop();

  // True once the thread has ended (after its callback, if it made one).
  bool Finished() const;

 private:
  void Run(int fd, DigestsCallback onDone, DigestProgress onProgress, std::optional<FileIdentity> expected,
           HoleList holes, std::vector<ByteSink*> more);

  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_finished{false};
  std::thread m_thread;
};
