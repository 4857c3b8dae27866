// The text dump's sections for the directories beyond the pages: TLS, debug,
// load configuration, delay and bound imports, exceptions, CLR, COFF symbols,
// and the header fields' coded values by name.
#pragma once

class CPeParser;
class Out;

void PrintDirectories(Out& out, const CPeParser& parser);
