// What the fuzz targets do with an image: every page rendered (tables,
// header dumps, converter, resources, relocations), as the viewer and the
// dump tool show a loaded file, and every directory walk, the signatures,
// the provenance and the findings written as the dump tool's JSON.
#pragma once

class CPeParser;

void RenderEverything(CPeParser& p);
