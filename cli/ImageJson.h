// The JSON of one file for scripts (`quillet-dump --json`): named, typed
// fields with the PE format's names, as described by the schema in
// docs/quillet-dump.schema.json. A value the file does not hold is null.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "FileHashes.h"

using Json = nlohmann::ordered_json;

// The object of the file at `path`: loaded, rendered, hashed. `failed` tells
// whether the file could not be read (missing, unreadable, a read error while
// hashing); a file that is read and is not PE is not a failure.
Json FileJson(const std::string& path, const HashChoice& hashes, bool& failed);

// The object as one line of JSON Lines (with its line feed); bytes that are
// not UTF-8 become U+FFFD.
std::string JsonLine(const Json& object);

// The version of the layout that the schema describes.
inline constexpr int kJsonSchemaVersion = 1;
