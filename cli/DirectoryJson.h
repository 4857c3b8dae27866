// The directories beyond the pages in `quillet-dump --json`: TLS, debug, load
// configuration, delay and bound imports, exceptions, CLR and the COFF symbol
// table, each as the schema describes it and null when the image has none.
// Where a walk ended before its table did, its "end" says why.
#pragma once

class CPeParser;
class JsonWriter;

// The members "tls" to "coffSymbols" of a PE image's object.
void WriteDirectoryMembers(JsonWriter& w, const CPeParser& parser);
// The same members, all null, for a file that is not PE.
void WriteNullDirectoryMembers(JsonWriter& w);
