// The two tables of `quillet-dump --json` that can hold a million entries,
// the exception directory and the COFF symbol table: each entry decoded as
// it is written and written as a compact array, straight into the line.
#pragma once

class CPeParser;
class JsonWriter;

// The members' values "exceptions" and "coffSymbols": null when the image
// has no such table.
void WriteExceptionsJson(JsonWriter& w, const CPeParser& parser);
void WriteCoffSymbolsJson(JsonWriter& w, const CPeParser& parser);
