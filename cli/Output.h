// Standard output of the command-line tools: written in large pieces, and
// checked, so that a full disk or a closed pipe is reported, never taken for
// success.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "Spill.h"

// Writes bytes to standard output, keeping the reason of the first failure.
void WriteOut(std::string_view bytes);
// Records a failure of the output that did not come from writing it.
void NoteOutputError(int error);

// Output goes out in large pieces; a held buffer is written only when
// flushed, and waits in a spill (memory, then a temporary file) meanwhile.
class Out {
 public:
  explicit Out(bool hold = false) : m_hold(hold) {}
  ~Out() { Flush(); }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  // Append here; call Settle now and then (Line does).
  std::string& buf() { return m_spill.buf(); }
  void Line(std::string_view line) {
    buf().append(line);
    buf().push_back('\n');
    Settle();
  }
  // Writes what has grown large, or spills it when held.
  void Settle() {
    if (m_hold) m_spill.Settle();
    else if (buf().size() > (1u << 20)) Flush();
  }
  void Flush() { m_spill.WriteOut(); }

 private:
  Spill m_spill;
  bool m_hold;
};

// Flushes standard output. When anything written to it was lost, says so on
// standard error (with the reason) and returns false.
bool FinishOutput(const char* program);
