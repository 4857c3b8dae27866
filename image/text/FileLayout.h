// What lies at each file offset of a loaded file: the header areas, the raw
// data of the sections, the ranges of the data directories and the overlay,
// read once from the headers so that a view can name the structure under its
// cursor as it moves. Nothing is read from the bytes after construction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CPeParser;

struct FilePlace {
  enum Area {
    kPastEnd,         // at or past the end of the file
    kFile,            // a file that is not a PE32 or PE64 image
    kDosHeader,
    kDosStub,         // between the DOS header and the NT headers
    kNtHeaders,       // the signature and the file header
    kOptionalHeader,
    kDataDirectory,   // `index`: the entry
    kSectionTable,    // `index`: the section header
    kHeaders,         // elsewhere below SizeOfHeaders
    kSection,         // `index`: the section whose raw data holds it
    kOverlay,         // after everything the headers place
    kOutside,         // before the overlay, in no section's raw data
  };
  Area area = kPastEnd;
  int index = -1;
  uint64_t start = 0;  // where the area (the section's raw data, the entry) begins
  // The data directory entry whose range holds the offset (the smallest such
  // range, the first entry among equals), or -1; its range in the file.
  int directory = -1;
  uint64_t directoryStart = 0;
  uint64_t directoryEnd = 0;
};

class FileLayout {
 public:
  FileLayout() = default;
  // The layout of the parser's file (any kind; its size is the parser's).
  explicit FileLayout(const CPeParser& parser);

  FilePlace At(uint64_t offset) const;
  // "区段 .text + 00000234 · 导入表 00002000–00002028" and the like; empty
  // past the end of the file.
  std::string Text(uint64_t offset) const;
  // The name of a data directory entry ("导入表", "证书表", ...).
  static const char* DirectoryName(int index);

 private:
  struct Range {
    FilePlace::Area area;
    int index;
    uint64_t start;
    uint64_t end;
  };
  struct DirectoryRange {
    int index;
    uint64_t start;
    uint64_t end;
  };
  uint64_t m_size = 0;
  bool m_pe = false;
  // Header areas in the order they are tried: the most specific first.
  std::vector<Range> m_headers;
  uint64_t m_sizeOfHeaders = 0;
  std::vector<Range> m_sections;  // table order: the first holding wins
  std::vector<std::string> m_sectionNames;
  std::vector<DirectoryRange> m_directories;
  uint64_t m_overlay = UINT64_MAX;
};
