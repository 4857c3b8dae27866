// The rows of the import pages one at a time (as the tables of
// CPeParser::ImportDescriptorText and ThunkTexts hold them, without the final
// '|'), for outputs that write a table as it is walked.
#pragma once

#include <cstdint>
#include <string>

struct ImportDescriptor;
struct ImportThunk;

// The DLL name, then OriginalFirstThunk, TimeDateStamp, ForwarderChain, Name
// and FirstThunk.
std::string ImportDescriptorRow(const ImportDescriptor& descriptor);
// The entry's RVA and value, then "-" and the ordinal (the value under
// `ordinalMask`) of an import by ordinal, or the hint and name of an import by
// name (both empty when they are not placed).
std::string ThunkRow(const ImportThunk& thunk, uint64_t ordinalMask);
