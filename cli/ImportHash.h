// The import hash ("imphash") of an image, as it is commonly defined: for each
// imported function in table order, the DLL's name in lower case without a
// ".dll", ".ocx" or ".sys" extension, a ".", and the function's name in lower
// case; an import by ordinal takes the name that OrdinalName gives for
// ws2_32.dll, wsock32.dll and oleaut32.dll, else "ord" and the ordinal in
// decimal. The entries joined by "," and hashed with MD5, in lower-case hex.
// The table is hashed as it is walked, entry by entry, so a table of millions
// of entries costs no memory.
#pragma once

#include <optional>
#include <string>

class CPeParser;

// Nothing when the image imports nothing; the empty string when its
// descriptors import no function (by name or ordinal), never the MD5 of nothing.
std::optional<std::string> ImportHash(const CPeParser& parser);
