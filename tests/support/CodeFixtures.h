// Code for the decoder's tests: ImportExportSpec with instructions in .text
// (raw data at 0x400), PE32 or PE64 alike in shape. From the entry 0x1000:
// a string's address taken ("Hello, code" at 0x20C0), a call through the IAT
// slot of ExitProcess (0x2010), a call of the export Alpha (0x1020), the
// bytes 8D C3 (no instruction: `db 0x8d`, then `ret`), a UTF-16LE text's
// address (L"Wide text" at 0x20E0), on PE32 a jump through a table at 0x2300;
// Alpha calls the import by ordinal (slot 1), then calls 0x1030, which jumps
// through the ExitProcess slot.
#pragma once

#include "PeBuilder.h"

PeSpec CodeSpec(int kind);
