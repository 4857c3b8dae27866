// JSON written straight into a string, for tables too large to hold as a
// document first (a million relocation entries, a hostile resource tree):
// objects and arrays are opened and closed in order, and the writer puts in
// the commas. Strings go through AppendJsonString (always valid UTF-8).
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "JsonText.h"

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : m_out(out) {}

  std::string& out() { return m_out; }

  JsonWriter& BeginObject() { return Open('{'); }
  JsonWriter& EndObject() { return Close('}'); }
  JsonWriter& BeginArray() { return Open('['); }
  JsonWriter& EndArray() { return Close(']'); }

  // The name of the next member of an object.
  JsonWriter& Key(std::string_view key) {
    Separate();
    AppendJsonString(m_out, key);
    m_out.push_back(':');
    return *this;
  }

  JsonWriter& Number(uint64_t v) {
    Separate();
    char buf[24];
    m_out.append(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
    return *this;
  }
  JsonWriter& Number(const std::optional<uint64_t>& v) { return v ? Number(*v) : Null(); }
  JsonWriter& String(std::string_view text) {
    Separate();
    AppendJsonString(m_out, text);
    return *this;
  }
  // A 64-bit value as the "...Hex" fields give it: "0x" and lower-case digits.
  JsonWriter& Hex(uint64_t v) {
    Separate();
    m_out += '"';
    m_out += JsonHex(v);
    m_out += '"';
    return *this;
  }
  JsonWriter& Bool(bool b) {
    Separate();
    m_out += b ? "true" : "false";
    return *this;
  }
  JsonWriter& Null() {
    Separate();
    m_out += "null";
    return *this;
  }

  // Member shorthands.
  JsonWriter& Field(std::string_view key, uint64_t v) { return Key(key).Number(v); }
  JsonWriter& Field(std::string_view key, std::string_view text) { return Key(key).String(text); }
  JsonWriter& Field(std::string_view key, const char* text) { return Key(key).String(text); }

 private:
  // A comma before a value or key unless it opens its container or follows its key.
  void Separate() {
    if (m_out.empty()) return;
    const char last = m_out.back();
    if (last != '{' && last != '[' && last != ':') m_out.push_back(',');
  }
  JsonWriter& Open(char bracket) {
    Separate();
    m_out.push_back(bracket);
    return *this;
  }
  JsonWriter& Close(char bracket) {
    m_out.push_back(bracket);
    return *this;
  }

  std::string& m_out;
};
