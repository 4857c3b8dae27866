// Output held back until its turn: a sweep's line waiting for the lines
// before it, the text dump's pages waiting for the digest's lines. Kept in
// memory up to a few MiB, then in an unnamed temporary file, so that the
// dump's memory stays small whatever it writes (a hostile table of millions
// of rows); written out, in order, when its turn comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Spill {
 public:
  static constexpr size_t kInMemory = 4u << 20;

  Spill() = default;
  ~Spill();
  Spill(Spill&& other) noexcept;
  Spill& operator=(Spill&& other) noexcept;
  Spill(const Spill&) = delete;
  Spill& operator=(const Spill&) = delete;

  // Append here; call Settle now and then.
  std::string& buf() { return m_buf; }
  // Moves what is in memory to the file once it has grown past kInMemory
  // (when no file can be made, it stays in memory).
  void Settle();
  // Writes everything held, in order, through WriteOut, and empties it.
  void WriteOut();
  // Forgets everything held.
  void Clear();
  // The bytes held in all.
  uint64_t Size() const { return m_spilled + m_buf.size(); }

 private:
  std::string m_buf;
  int m_fd = -1;
  uint64_t m_spilled = 0;
};
