// The JSON of one file for scripts (`quillet-dump --json`): named, typed
// fields with the PE format's names, as described by the schema in
// docs/quillet-dump.schema.json. A value the file does not hold is null.
#pragma once

#include <functional>
#include <string>

#include "FileHashes.h"
#include "Spill.h"

// The object of the file at `path` (loaded, rendered, hashed) as one line of
// JSON Lines, with its line feed; bytes that are not UTF-8 become U+FFFD (a
// path that is not UTF-8 also comes as its bytes in hex, "pathBytes").
// Held in a spill: a line of hundreds of MB waits in a temporary file.
// listingError: why the path could not be listed (the line then says so).
// `failed` tells whether the file could not be read (missing, unreadable, a
// read error while hashing, a listing error); a file that is read and is not
// PE is not a failure.
// `more` writes members of its own at the end of the object (--disasm).
class CPeParser;
class JsonWriter;
using MoreJsonMembers = std::function<void(JsonWriter&, const CPeParser&)>;
Spill FileJsonLine(const std::string& path, const HashChoice& hashes, const std::string& listingError, bool& failed,
                   const MoreJsonMembers& more = {});

// The version of the layout that the schema describes.
inline constexpr int kJsonSchemaVersion = 2;
