// The text dump's sections for the header fields' coded values by name and
// for the directories beyond the pages: the sections of the table of part
// kinds (TLS, debug, load configuration, delay and bound imports,
// exceptions, CLR, COFF symbols).
#pragma once

class CPeParser;
class Out;

void PrintDirectories(Out& out, const CPeParser& parser);
