// Runs one of the built command-line tools and collects what it printed.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
  int status = -1;  // the exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

// stdoutPath: where the program's standard output goes instead of being
// collected (for instance /dev/full).
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& stdoutPath = "");

// The lines of a text, without their line feeds.
std::vector<std::string> Lines(const std::string& text);
