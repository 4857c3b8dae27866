// `quillet-dump --json-pages`: the pages' cells as they stand, as one JSON
// object (header fields as [label, value] pairs, every table as rows of cells).
#pragma once

#include <functional>
#include <string>

#include "Output.h"

class CPeFile;
class CPeParser;

// md5 gives the digest as the header page shows it (upper case, no line
// feed); it runs on a thread of its own while the pages are rendered.
void PrintJsonPages(Out& out, CPeFile& file, const CPeParser& parser, const std::function<std::string()>& md5);
