// The one bounded accessor through which every read of image bytes goes, and
// every write of the header edit. A read that does not lie wholly inside the
// bytes gives null (or an empty result); no sum below can wrap, since every
// check is written as `off <= size && len <= size - off`. The structures it
// hands out by pointer have alignment 1, so a pointer at any offset is valid.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

class ImageBytes {
 public:
  ImageBytes() = default;
  // Read-only bytes: Store refuses.
  ImageBytes(const uint8_t* base, uint64_t size) : m_base(base), m_size(base ? size : 0) {}
  // Bytes that Store may write (when the memory behind them is writable).
  ImageBytes(uint8_t* base, uint64_t size) : m_base(base), m_writable(base), m_size(base ? size : 0) {}

  const uint8_t* data() const { return m_base; }
  uint64_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  bool Writable() const { return m_writable != nullptr; }

  bool Contains(uint64_t off, uint64_t len) const {
    return m_base != nullptr && off <= m_size && len <= m_size - off;
  }

  // A structure that lies wholly inside the mapping, or null.
  template <class T>
  const T* At(uint64_t off) const {
    static_assert(alignof(T) == 1, "structures read in place must be packed");
    return Contains(off, sizeof(T)) ? reinterpret_cast<const T*>(m_base + off) : nullptr;
  }

  // n consecutive structures, all inside the mapping, or null.
  template <class T>
  const T* Array(uint64_t off, uint64_t n) const {
    static_assert(alignof(T) == 1, "structures read in place must be packed");
    if (m_base == nullptr || off > m_size || (m_size - off) / sizeof(T) < n) return nullptr;
    return reinterpret_cast<const T*>(m_base + off);
  }

  // How many whole structures of type T fit from off, at most n.
  template <class T>
  uint64_t Fit(uint64_t off, uint64_t n) const {
    if (m_base == nullptr || off > m_size) return 0;
    const uint64_t room = (m_size - off) / sizeof(T);
    return room < n ? room : n;
  }

  // A plain value, copied out; nothing when it does not fit.
  template <class T>
  std::optional<T> Value(uint64_t off) const {
    if (!Contains(off, sizeof(T))) return std::nullopt;
    T v;
    std::memcpy(&v, m_base + off, sizeof(T));
    return v;
  }

  // Writes a plain value at off when it lies wholly inside writable bytes;
  // false, with nothing written, otherwise.
  template <class T>
  bool Store(uint64_t off, const T& v) const {
    if (m_writable == nullptr || !Contains(off, sizeof(T))) return false;
    std::memcpy(m_writable + off, &v, sizeof(T));
    return true;
  }

  // The bytes of [off, off + len) that lie inside the mapping: cut at its end,
  // empty when off is outside.
  std::span<const uint8_t> Clip(uint64_t off, uint64_t len) const {
    if (m_base == nullptr || off >= m_size) return {};
    const uint64_t room = m_size - off;
    return {m_base + off, static_cast<size_t>(len < room ? len : room)};
  }

  // The zero-terminated text at off: up to its NUL, or up to the end of the
  // mapping when no NUL follows. Empty when off is outside the mapping.
  std::string_view CString(uint64_t off) const {
    if (m_base == nullptr || off >= m_size) return {};
    const auto* p = reinterpret_cast<const char*>(m_base + off);
    const size_t room = static_cast<size_t>(m_size - off);
    const void* nul = std::memchr(p, 0, room);
    return {p, nul ? static_cast<size_t>(static_cast<const char*>(nul) - p) : room};
  }

  // The file offset of a pointer into the mapping, when it is inside.
  std::optional<uint64_t> OffsetOf(const void* p) const {
    const auto* b = static_cast<const uint8_t*>(p);
    if (m_base == nullptr || b < m_base || b >= m_base + m_size) return std::nullopt;
    return static_cast<uint64_t>(b - m_base);
  }

 private:
  const uint8_t* m_base = nullptr;
  uint8_t* m_writable = nullptr;
  uint64_t m_size = 0;
};
