// Standard output of the command-line tools: written in large pieces, and
// checked, so that a full disk or a closed pipe is reported, never taken for
// success.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "Spill.h"
#include "walk/OutputBound.h"

// Writes bytes to standard output, keeping the reason of the first failure.
void WriteOut(std::string_view bytes);
// Records a failure of the output that did not come from writing it.
void NoteOutputError(int error);

// The bytes one dump has written against its output bound (OutputBound of
// the file), shared by the Out objects that write it.
struct OutputMeter {
  uint64_t bound = UINT64_MAX;
  uint64_t written = 0;
};

// Output goes out in large pieces; a held buffer is written only when
// flushed, and waits in a spill (memory, then a temporary file) meanwhile.
// The rows of tables go between BeginTable and EndTable, through Row: once
// the dump has written its bound, no further row is written, and each table
// that lost rows says so where it was cut ("rows not written<TAB>output bound").
class Out {
 public:
  explicit Out(bool hold = false, OutputMeter* meter = nullptr) : m_meter(meter ? meter : &m_own), m_hold(hold) {}
  ~Out() { Flush(); }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  // Append here; call Settle now and then (Line does). What is appended here
  // directly is not counted against the bound.
  std::string& buf() { return m_spill.buf(); }
  void Line(std::string_view line) {
    buf().append(line);
    buf().push_back('\n');
    m_meter->written += line.size() + 1;
    Settle();
  }

  OutputMeter& Meter() { return *m_meter; }
  // A table; `indent` goes before its cut line.
  void BeginTable(std::string_view indent = {}) {
    m_cuts.Begin();
    m_indents.emplace_back(indent);
  }
  // Writes a row of the innermost table; false, and the row not written, once
  // the dump has reached its bound (the table is then cut there).
  bool Row(std::string_view line) {
    if (m_cuts.IsCut()) return false;
    if (m_meter->written < m_meter->bound) {
      Line(line);
      return true;
    }
    if (m_cuts.Cut()) SayCut();
    return false;
  }
  // Ends the innermost table; one whose walk could keep no more rows
  // (`walkCut`) says so after its last row.
  void EndTable(bool walkCut = false) {
    if (m_cuts.End(walkCut)) SayCut();
    m_indents.pop_back();
  }
  // Writes what has grown large, or spills it when held.
  void Settle() {
    if (m_hold) m_spill.Settle();
    else if (buf().size() > (1u << 20)) Flush();
  }
  void Flush() { m_spill.WriteOut(); }

 private:
  void SayCut() {
    Line(m_indents.back() + kRowsNotWrittenText + '\t' + kOutputBoundText);
  }

  Spill m_spill;
  OutputMeter m_own;
  OutputMeter* m_meter;
  bool m_hold;
  TableCuts m_cuts;
  std::vector<std::string> m_indents;
};

// Flushes standard output. When anything written to it was lost, says so on
// standard error (with the reason) and returns false.
bool FinishOutput(const char* program);
