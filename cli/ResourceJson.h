// The resource directory in `quillet-dump --json`: the tree (type -> name ->
// language, ids or names, each data entry with its file offset), the version
// records, the manifests and the decoded string tables, menus, dialogs,
// accelerators and message tables, written straight into the line (a hostile
// tree can hold one node per 8 bytes of the file).
#pragma once

class CPeParser;
class JsonWriter;

// "null" when the image has no resource directory in the file, else the
// object the schema calls "resources".
void WriteResourcesJson(JsonWriter& w, const CPeParser& parser);
