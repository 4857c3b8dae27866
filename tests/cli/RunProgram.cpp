/*
 * Runs a program in a forked child with its standard output and error sent to files in a temporary
 * directory, waits for it, and reads those files back into a ProgramRun. Lines splits such
 * collected text at line feeds.
 */
#include "RunProgram.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "PeBuilder.h"

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& stdoutPath) {
  TempDir dir;
  const std::string outPath = stdoutPath.empty() ? dir.File("out") : stdoutPath;
  const std::string errPath = dir.File("err");
  ProgramRun run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // If either stream cannot be redirected, the child exits with 127, the same status a failed
    // execv gives.
    if (!std::freopen(outPath.c_str(), "w", stdout) || !std::freopen(errPath.c_str(), "w", stderr)) ::_exit(127);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  // The status stays -1 when the fork or the wait fails or when the child ends by a signal.
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  const auto slurp = [](const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // With a caller's stdoutPath the output went elsewhere, so out stays empty.
  if (stdoutPath.empty()) run.out = slurp(outPath);
  run.err = slurp(errPath);
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  // A last piece without a line feed is kept, and a final line feed adds no empty line: "a\nb\n"
  // gives {"a","b"}, and "a\n\nb" gives {"a","","b"}.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}
