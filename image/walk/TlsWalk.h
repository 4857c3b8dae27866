// The TLS directory as data: its fields (the PE32 and PE64 forms read into one
// record of 64-bit values) and its callback array, each callback with its VA,
// RVA and section, up to the array's zero entry. The array ends at its zero
// entry, where it leaves the file, or after as many entries as the file could
// hold, and says which.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CPeParser;

struct TlsCallback {
  uint64_t va = 0;
  std::optional<uint32_t> rva;  // absent when the VA lies below the image base or 4 GiB past it
  std::string section;          // the raw name of the section holding it; empty when none does
};

struct TlsDirectory {
  enum End : uint8_t {
    kNone,          // no TLS directory, or it is not placed wholly in the file
    kNoCallbacks,   // AddressOfCallBacks is 0
    kComplete,      // the array ends at its zero entry
    kNotPlaced,     // AddressOfCallBacks lies in no section
    kPastFile,      // the array runs out of the file (or out of what maps) before its zero entry
    kBudget,        // more entries than the file could hold: cut there
    kBound,         // the callbacks kept reached the output bound (OutputBound), or the walk handing
                    // them over was told to stop: cut there
  };
  End end = kNone;
  uint32_t directoryRva = 0;
  uint32_t directorySize = 0;
  uint64_t fileOffset = 0;
  uint64_t StartAddressOfRawData = 0;
  uint64_t EndAddressOfRawData = 0;
  uint64_t AddressOfIndex = 0;
  uint64_t AddressOfCallBacks = 0;
  uint32_t SizeOfZeroFill = 0;
  uint32_t Characteristics = 0;
  uint64_t count = 0;  // callbacks walked (and taken), up to where the array ends
  std::vector<TlsCallback> callbacks;  // kept by WalkTls(parser) alone
};

TlsDirectory WalkTls(const CPeParser& parser);
// The same walk, handing each callback to `callback` instead of keeping it
// (so an array of millions costs nothing); false from it ends the walk there.
TlsDirectory WalkTls(const CPeParser& parser, const std::function<bool(const TlsCallback&)>& callback);

// The text of an End, for the dump and the JSON ("complete", "past file", ...).
const char* TlsEndText(TlsDirectory::End end);
