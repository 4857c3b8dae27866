// What the fuzz targets do with an image: every page rendered (tables,
// header dumps, converter, resources, relocations), as the viewer and the
// dump tool show a loaded file.
#pragma once

class CPeParser;

void RenderEverything(CPeParser& p);
