// The directories beyond the pages in `quillet-dump --json`: TLS, debug, load
// configuration, delay and bound imports, exceptions, CLR and the COFF symbol
// table, each as the schema describes it and null when the image has none.
// Where a walk ended before its table did, its "end" says why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CPeParser;
class JsonWriter;
struct TlsDirectory;

// The members "tls" to "coffSymbols" of a PE image's object; `tls` is the
// image's TLS walk (the findings read it too).
void WriteDirectoryMembers(JsonWriter& w, const CPeParser& parser, const TlsDirectory& tls);
// The same members, all null, for a file that is not PE.
void WriteNullDirectoryMembers(JsonWriter& w);

// The exception directory and the COFF symbol table, whose entries are
// written as compact arrays (a table can hold a million), straight into the
// line.
void WriteExceptionsJson(JsonWriter& w, const CPeParser& parser);
void WriteCoffSymbolsJson(JsonWriter& w, const CPeParser& parser);

// A walk's text of an enumerator as the JSON spells it: the first word in
// lower case, the others capitalised ("past file" -> "pastFile",
// "NSIS installer" -> "nsisInstaller").
std::string JsonEnumName(std::string_view text);
