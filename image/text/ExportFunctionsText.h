// The exports page's rows: every exported function in index order.
#pragma once

#include <string>

#include "walk/ExportWalk.h"

// One row per function: the ordinal, the RVA of its name and the name (both
// empty for a function exported by ordinal alone), the function's RVA (empty
// when its slot lies outside the address table) and, for a forwarder, the
// text it forwards to.
std::string ExportFunctionsText(const ExportTable& table);

// One row of the named exports (CPeParser::ExportText, without its final
// '|'): the ordinal, the RVA of the name and the name.
std::string ExportNameRow(const ExportName& name);
