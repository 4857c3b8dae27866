#include "JsonSweep.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <thread>

#include "ImageJson.h"
#include "Output.h"

namespace fs = std::filesystem;

namespace {

void Descend(const fs::path& dir, const struct stat& st, bool followLinks, std::vector<std::pair<dev_t, ino_t>>& above,
             std::vector<SweepItem>& items);

// Appends the files under dir, each directory's entries in byte order. A
// directory is descended into; a symbolic link to a directory only with
// followLinks (as find does with -L), and then never twice into the same
// directory on one path down (a loop is an item with its reason). Anything
// else (a FIFO, a dangling link) is an item of its own.
void Walk(const fs::path& dir, bool followLinks, std::vector<std::pair<dev_t, ino_t>>& above,
          std::vector<SweepItem>& items) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  std::vector<fs::path> entries;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) entries.push_back(it->path());
  if (ec) {
    items.push_back({dir.string(), "cannot list the directory: " + ec.message()});
    return;
  }
  std::sort(entries.begin(), entries.end());
  for (const fs::path& p : entries) {
    struct stat own {};
    if (::lstat(p.c_str(), &own) == 0 && S_ISDIR(own.st_mode)) {
      Descend(p, own, followLinks, above, items);
      continue;
    }
    struct stat target {};
    if (own.st_mode != 0 && S_ISLNK(own.st_mode) && ::stat(p.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
      if (followLinks) Descend(p, target, followLinks, above, items);
      continue;  // a link to a directory: not followed unless asked
    }
    items.push_back({p.string(), {}});
  }
}

void Descend(const fs::path& dir, const struct stat& st, bool followLinks, std::vector<std::pair<dev_t, ino_t>>& above,
             std::vector<SweepItem>& items) {
  const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
  if (std::find(above.begin(), above.end(), id) != above.end()) {
    items.push_back({dir.string(), "a symbolic link loop: the directory contains itself"});
    return;
  }
  above.push_back(id);
  Walk(dir, followLinks, above, items);
  above.pop_back();
}

}  // namespace

std::vector<SweepItem> SweepPaths(const std::vector<SweepArgument>& arguments, bool followLinks) {
  std::vector<SweepItem> items;
  for (const SweepArgument& a : arguments) {
    struct stat st {};
    std::vector<std::pair<dev_t, ino_t>> above;
    if (a.directory && ::stat(a.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      Descend(a.path, st, followLinks, above, items);
    else if (a.directory)
      Walk(a.path, followLinks, above, items);  // says why it cannot be listed
    else
      items.push_back({a.path, {}});
  }
  return items;
}

size_t RunSweep(const std::vector<SweepItem>& items, unsigned jobs, const HashChoice& hashes) {
  const size_t n = items.size();
  jobs = static_cast<unsigned>(std::clamp<size_t>(jobs, 1, std::max<size_t>(n, 1)));
  const size_t window = 4 * size_t(jobs);  // lines waiting for the writer, at most

  std::mutex mutex;
  std::condition_variable workerWakes, writerWakes;
  std::vector<std::optional<Spill>> ready(window);
  size_t next = 0, written = 0, failures = 0;

  const auto work = [&] {
    for (;;) {
      size_t i;
      {
        std::unique_lock lock(mutex);
        workerWakes.wait(lock, [&] { return next >= n || next < written + window; });
        if (next >= n) return;
        i = next++;
      }
      bool failed = false;
      Spill line = FileJsonLine(items[i].path, hashes, items[i].listingError, failed);
      std::lock_guard lock(mutex);
      if (failed) ++failures;
      ready[i % window] = std::move(line);
      if (i == written) writerWakes.notify_one();
    }
  };
  std::vector<std::thread> workers;
  for (unsigned k = 0; k < jobs; ++k) workers.emplace_back(work);

  for (; written < n;) {
    Spill line;
    {
      std::unique_lock lock(mutex);
      writerWakes.wait(lock, [&] { return ready[written % window].has_value(); });
      line = std::move(*ready[written % window]);
      ready[written % window].reset();
      ++written;
    }
    workerWakes.notify_all();
    line.WriteOut();
  }
  for (std::thread& t : workers) t.join();
  return failures;
}
