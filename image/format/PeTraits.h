// What differs between PE32 and PE64, in one place: the optional header type,
// the thunk type and its ordinal flag, and the fixed offsets that follow from
// them. The loader tests the Magic once and gives the image its kind; a
// parser picks its form from the kind when it is attached, and code that
// needs a structure of one form goes through FormOf or WithTraits instead of
// testing the kind itself (only the names of the kinds, in the load summary
// and the JSON's "format", are spelled out per kind).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "format/PeKind.h"
#include "format/PeStructs.h"

struct Pe32Traits {
  static constexpr int kKind = PE_32;
  using OptionalHeader = IMAGE_OPTIONAL_HEADER32;
  using NtHeaders = IMAGE_NT_HEADERS32;
  using Thunk = IMAGE_THUNK_DATA32;
  using ImageBaseValue = uint32_t;
  static constexpr uint64_t kOrdinalFlag = 0x80000000u;
  // An import by ordinal keeps the ordinal in the low 16 bits.
  static constexpr uint64_t kOrdinalMask = 0xFFFF;
};

struct Pe64Traits {
  static constexpr int kKind = PE_64;
  using OptionalHeader = IMAGE_OPTIONAL_HEADER64;
  using NtHeaders = IMAGE_NT_HEADERS64;
  using Thunk = IMAGE_THUNK_DATA64;
  using ImageBaseValue = uint64_t;
  static constexpr uint64_t kOrdinalFlag = 0x8000000000000000ull;
  // The ordinal cell of an import by ordinal shows the low 32 bits of the
  // value on PE64 (the ordinal flag is above them).
  static constexpr uint64_t kOrdinalMask = 0xFFFFFFFFull;
};

// The traits as plain values, for code that holds the form of an image at run
// time (a parser keeps a pointer to one of the two).
struct PeForm {
  int kind;
  uint64_t optionalHeaderSize;  // the fixed size: 224 or 240 with all 16 directory entries
  uint64_t ntHeadersSize;       // 248 or 264
  uint64_t dataDirectoryAt;     // from the start of the optional header: 96 or 112
  uint64_t imageBaseAt;         // from the start of the optional header
  uint64_t imageBaseSize;       // 4 or 8
  uint64_t thunkSize;           // 4 or 8
  uint64_t ordinalFlag;
  uint64_t ordinalMask;

  template <class Traits>
  static constexpr PeForm Of() {
    using Opt = typename Traits::OptionalHeader;
    return PeForm{Traits::kKind,
                  sizeof(Opt),
                  sizeof(typename Traits::NtHeaders),
                  offsetof(Opt, DataDirectory),
                  offsetof(Opt, ImageBase),
                  sizeof(typename Traits::ImageBaseValue),
                  sizeof(typename Traits::Thunk),
                  Traits::kOrdinalFlag,
                  Traits::kOrdinalMask};
  }
};

inline constexpr PeForm kPe32Form = PeForm::Of<Pe32Traits>();
inline constexpr PeForm kPe64Form = PeForm::Of<Pe64Traits>();

// The form of a kind: null for kinds that are not PE.
inline const PeForm* FormOf(int kind) {
  if (kind == PE_32) return &kPe32Form;
  if (kind == PE_64) return &kPe64Form;
  return nullptr;
}

// Calls fn with Pe32Traits or Pe64Traits for a PE kind; returns fallback for
// other kinds.
template <class Fn, class R>
R WithTraits(int kind, R fallback, Fn&& fn) {
  if (kind == PE_32) return fn(Pe32Traits{});
  if (kind == PE_64) return fn(Pe64Traits{});
  return fallback;
}

// Fields at the same place in both forms, read through either header type.
static_assert(offsetof(IMAGE_OPTIONAL_HEADER32, SectionAlignment) == offsetof(IMAGE_OPTIONAL_HEADER64, SectionAlignment));
static_assert(offsetof(IMAGE_OPTIONAL_HEADER32, FileAlignment) == offsetof(IMAGE_OPTIONAL_HEADER64, FileAlignment));
static_assert(offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfImage) == offsetof(IMAGE_OPTIONAL_HEADER64, SizeOfImage));
static_assert(offsetof(IMAGE_OPTIONAL_HEADER32, SizeOfHeaders) == offsetof(IMAGE_OPTIONAL_HEADER64, SizeOfHeaders));
static_assert(offsetof(IMAGE_OPTIONAL_HEADER32, CheckSum) == offsetof(IMAGE_OPTIONAL_HEADER64, CheckSum));
static_assert(kPe32Form.dataDirectoryAt == 96 && kPe64Form.dataDirectoryAt == 112);
static_assert(kPe32Form.ntHeadersSize == 248 && kPe64Form.ntHeadersSize == 264);
