// Who made the image and whether it can be trusted, in `quillet-dump --json`:
// the certificate table, the Authenticode verdict with what was and was not
// checked, the Rich header, the checksum, the overlay, the sections' entropy
// and the findings, as the schema describes them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "check/Findings.h"

class CPeParser;
class JsonWriter;

// The members "certificates", "authenticode", "richHeader", "checksum",
// "overlay" and "anomalies" of a PE image's object. `now`: seconds since 1970,
// the time a timestamp is in the future against.
void WriteProvenanceMembers(JsonWriter& w, const CPeParser& parser, const ImageFacts& facts, int64_t now);
// The same members, all null, for a file that is not PE.
void WriteNullProvenanceMembers(JsonWriter& w);

// The value of a section's "entropy": its record `i` of `entropy`, or null
// when there is none.
void WriteSectionEntropy(JsonWriter& w, const std::vector<SectionEntropy>& entropy, size_t i);
