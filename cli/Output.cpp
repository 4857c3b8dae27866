/*
 * Keeps the first failure of standard output for the whole process. WriteOut and NoteOutputError
 * record it, and FinishOutput flushes and reports it once.
 */
#include "Output.h"

#include <cerrno>
#include <cstring>

namespace {

int g_firstError = 0;

void Note(int error) {
  // A failure that left errno at zero is kept as EIO, so it is never taken for no failure.
  if (g_firstError == 0) g_firstError = error != 0 ? error : EIO;
}

}  // namespace

void NoteOutputError(int error) { Note(error); }

void WriteOut(std::string_view bytes) {
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) Note(errno);
}

bool FinishOutput(const char* program) {
  errno = 0;
  if (std::fflush(stdout) != 0) Note(errno);
  if (std::ferror(stdout)) Note(errno);
  if (g_firstError == 0) return true;
  std::fprintf(stderr, "%s: cannot write the output: %s\n", program, std::strerror(g_firstError));
  return false;
}
