#include "ImportPage.h"

// The page's contents come with its own change; until then it only holds the image.
void CImportPage::ShowImports(int kind, uint8_t* base, uint64_t size) { CPeParser::Attach(kind, base, size); }
