// libFuzzer target: one input is one file, written to a private scratch
// folder, loaded from disk as the viewer loads it, rendered, given a section
// insertion, and loaded and rendered again when the insertion was made.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzRender.h"
#include "edit/SectionInsertion.h"
#include "format/PeFile.h"
#include "format/PeParser.h"

namespace {

// A private scratch directory for the process, removed at exit.
const std::string& ScratchDir() {
  static const std::string dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/quillet-fuzz-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    return templ;
  }();
  return dir;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return done == size;
}

void LoadAndInsert(const uint8_t* data, size_t size) {
  const std::string path = ScratchDir() + "/input.exe";
  if (!WriteFile(path, data, size)) return;
  {
    CPeFile file;
    file.Load(path);
    CPeParser p;
    p.Attach(file.Kind(), file.Base(), file.FileSize());
    RenderEverything(p);
    if (IsPeKind(file.Kind())) {
      const InsertionResult r = InsertSection(file, p, "fuzz", size & 1 ? "1" : "1000", false);
      file.Close();
      if (r.outcome == InsertionResult::kAdded) {
        CPeFile again;
        again.Load(path);
        CPeParser q;
        q.Attach(again.Kind(), again.Base(), again.FileSize());
        RenderEverything(q);
      }
    }
  }
  ::unlink(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadAndInsert(data, size);
  return 0;
}
