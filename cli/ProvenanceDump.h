// The text dump's sections on where a file came from and what is odd about
// it: the checksum, the Rich header, the overlay, the entropy of each
// section, the certificates with the Authenticode verdict, and the findings.
#pragma once

#include "Output.h"
#include "check/FileMeasures.h"
#include "format/PeParser.h"

// Timestamps are judged against the present time. The measures that read the
// whole file come from `measured` (the pass that took the digests) when
// given, else from the bytes in memory.
void PrintProvenance(Out& out, const CPeParser& parser, const FileMeasures* measured = nullptr);
