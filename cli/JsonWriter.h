// The one way the command-line tools write JSON: straight into a string, in
// order, so that tables too large to hold as a document first (a million
// relocation entries, a hostile resource tree) cost only their own bytes.
// Objects and arrays are opened and closed in order and the writer puts in
// the commas; every key and string goes through AppendJsonString (escaped,
// always valid UTF-8, in one of its two spellings). The string may be flushed
// and emptied between values. A table (an array of rows that grows with the
// file) is written between BeginTable and EndTable, each row after Row(): once
// the bytes written reach the output bound, no further row is written, and
// every table that lost rows is followed by "<key>Cut": "outputBound".
#pragma once

#include <charconv>
#include <functional>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "JsonFields.h"
#include "JsonText.h"
#include "format/HexText.h"
#include "walk/OutputBound.h"

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out, JsonEscape escape = JsonEscape::kHexUpper) : m_out(out), m_escape(escape) {}

  std::string& out() { return m_out; }
  // Called whenever a container closes with more than a MiB written, so that
  // the owner of the string can write it out or spill it (and empty it).
  void SetSettle(std::function<void()> settle) { m_settle = std::move(settle); }
  // The output bound (OutputBound of the file); none until set.
  void SetBound(uint64_t bound) { m_bound = bound; }
  // Bytes written so far: those settled out of the string and those in it.
  uint64_t Written() const { return m_settled + m_out.size(); }
  // How the strings that follow are escaped.
  void SetEscape(JsonEscape escape) { m_escape = escape; }

  JsonWriter& BeginObject() { return Open('{'); }
  JsonWriter& EndObject() { return Close('}'); }
  JsonWriter& BeginArray() { return Open('['); }
  JsonWriter& EndArray() { return Close(']'); }

  // The name of the next member of an object.
  JsonWriter& Key(std::string_view key) {
    Separate();
    AppendJsonString(m_out, key, m_escape);
    m_out.push_back(':');
    m_comma = false;
    return *this;
  }

  JsonWriter& Number(uint64_t v) {
    char buf[24];
    return Raw(std::string_view(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf)));
  }
  JsonWriter& Signed(int64_t v) {
    char buf[24];
    return Raw(std::string_view(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf)));
  }
  template <class T>
  JsonWriter& Number(const std::optional<T>& v) {
    return v ? Number(uint64_t(*v)) : Null();
  }
  JsonWriter& String(std::string_view text) {
    Separate();
    AppendJsonString(m_out, text, m_escape);
    m_comma = true;
    return *this;
  }
  // A 64-bit value as the "...Hex" fields give it: "0x" and lower-case digits.
  JsonWriter& Hex(uint64_t v) {
    char buf[20];
    char* p = hex::PutLowerBefore(buf + sizeof buf - 1, v);
    buf[sizeof buf - 1] = '"';
    *--p = 'x';
    *--p = '0';
    *--p = '"';
    return Raw(std::string_view(p, static_cast<size_t>(buf + sizeof buf - p)));
  }
  template <class T>
  JsonWriter& Hex(const std::optional<T>& v) {
    return v ? Hex(uint64_t(*v)) : Null();
  }
  // A measure such as an entropy, in the shortest form that reads back as the same double.
  JsonWriter& Real(double v) {
    char buf[32];
    return Raw(std::string_view(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf)));
  }
  JsonWriter& Bool(bool b) { return Raw(b ? "true" : "false"); }
  JsonWriter& Null() { return Raw("null"); }

  // A table: the array of the member `key`, whose rows the output bound may cut.
  JsonWriter& BeginTable(std::string_view key) {
    Key(key);
    m_tables.push_back({std::string(key), false});
    return BeginArray();
  }
  // Whether the innermost table may take another row: false once the output
  // has reached its bound (the table is then cut there).
  bool Row() {
    if (m_tables.empty() || !m_tables.back().cut) {
      if (Written() < m_bound) return true;
      if (!m_tables.empty()) m_tables.back().cut = true;
    }
    return false;
  }
  // Closes the innermost table. One that lost rows, to the bound or to a walk
  // that could keep no more of them (`walkCut`), is followed by its member
  // "<key>Cut": "outputBound".
  JsonWriter& EndTable(bool walkCut = false) {
    const Table t = std::move(m_tables.back());
    m_tables.pop_back();
    EndArray();
    if (t.cut || walkCut) Key(t.key + "Cut").String(JsonEnumName(kOutputBoundText));
    return *this;
  }

  // Member shorthands.
  JsonWriter& Field(std::string_view key, uint64_t v) { return Key(key).Number(v); }
  JsonWriter& Field(std::string_view key, std::string_view text) { return Key(key).String(text); }
  JsonWriter& Field(std::string_view key, const char* text) { return Key(key).String(text); }

 private:
  // A comma before a value or key unless it opens its container or follows its key.
  void Separate() {
    if (m_comma) m_out.push_back(',');
  }
  JsonWriter& Raw(std::string_view token) {
    Separate();
    m_out.append(token);
    m_comma = true;
    return *this;
  }
  JsonWriter& Open(char bracket) {
    Separate();
    m_out.push_back(bracket);
    m_comma = false;
    return *this;
  }
  JsonWriter& Close(char bracket) {
    m_out.push_back(bracket);
    m_comma = true;
    if (m_settle && m_out.size() > (1u << 20)) {
      const size_t before = m_out.size();
      m_settle();
      if (m_out.size() < before) m_settled += before - m_out.size();
    }
    return *this;
  }

  struct Table {
    std::string key;
    bool cut = false;
  };

  std::string& m_out;
  std::function<void()> m_settle;
  JsonEscape m_escape;
  bool m_comma = false;  // a value or a closed container came last
  uint64_t m_bound = std::numeric_limits<uint64_t>::max();
  uint64_t m_settled = 0;  // bytes the owner took out of the string
  std::vector<Table> m_tables;  // open, innermost last
};
