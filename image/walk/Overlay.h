// The overlay: bytes after everything the headers place in the file (the
// headers, every section's raw data, a COFF symbol table with its string
// table), which the loader does not map. Installers, self-extracting archives
// and signatures keep their data there. The certificate table is not counted
// as placed: it is itself the most common overlay.
#pragma once

#include <cstdint>
#include <optional>

#include "format/PeParser.h"

struct Overlay {
  enum Kind : uint8_t {
    kUnknown,           // bytes of no recognised kind
    kCertificateTable,  // the certificate table begins where the overlay does (after its padding to 8 bytes)
    kNsis,              // an NSIS installer's first header
    kZip,               // "PK\3\4"
    kSevenZip,          // "7z\xBC\xAF\x27\x1C"
    kCab,               // "MSCF"
  };
  bool present = false;
  uint64_t offset = 0;  // where it begins: the end of what the headers place
  uint64_t size = 0;    // up to the end of the file
  Kind kind = kUnknown;
  // The certificate table lies wholly inside the overlay (where it begins
  // or after other data).
  bool holdsCertificateTable = false;
  // The COFF symbol table (and its string table) was placed and counted.
  bool afterSymbolTable = false;
  double entropy = 0;  // bits per byte, of the whole overlay
};

// The overlay, its entropy taken from `measuredEntropy` (a pass over the
// file) when given, else from the bytes in memory.
Overlay FindOverlay(const CPeParser& parser, std::optional<double> measuredEntropy = std::nullopt);

// Where the overlay would begin: the end of what the headers place (0 for
// an image that is not PE32 or PE64); whether a COFF symbol table was counted.
uint64_t PlacedEnd(const CPeParser& parser, bool* afterSymbolTable = nullptr);

// "certificate table", "NSIS installer", "ZIP", "7z", "CAB" or "".
const char* OverlayKindName(Overlay::Kind kind);
