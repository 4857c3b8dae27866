// Standard output of the command-line tools: written in large pieces, and
// checked, so that a full disk or a closed pipe is reported, never taken for
// success.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Writes bytes to standard output, keeping the reason of the first failure.
void WriteOut(std::string_view bytes);

// Output goes out in large pieces; a held buffer is written only when flushed.
class Out {
 public:
  explicit Out(bool hold = false) : m_hold(hold) {}
  ~Out() { Flush(); }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  std::string& buf() { return m_buf; }
  void Line(std::string_view line) {
    m_buf.append(line);
    m_buf.push_back('\n');
    if (!m_hold && m_buf.size() > (1u << 20)) Flush();
  }
  void Flush() {
    if (!m_buf.empty()) WriteOut(m_buf);
    m_buf.clear();
  }

 private:
  std::string m_buf;
  bool m_hold;
};

// Flushes standard output. When anything written to it was lost, says so on
// standard error (with the reason) and returns false.
bool FinishOutput(const char* program);
