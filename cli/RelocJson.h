// The base relocation table in `quillet-dump --json`: the blocks, each with
// its entries in a compact form (one array of five values per entry), written
// straight into the line, since a table can hold millions of entries.
#pragma once

class CPeParser;
class JsonWriter;

// "null" when the image has no relocation table in the file, else the object
// the schema calls "relocations".
void WriteRelocationsJson(JsonWriter& w, const CPeParser& parser);
