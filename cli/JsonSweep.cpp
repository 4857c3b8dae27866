#include "JsonSweep.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "ImageJson.h"
#include "Output.h"

namespace fs = std::filesystem;

namespace {

// Appends the files under dir, each directory's entries in byte order; a
// directory (not a link to one) is descended into, anything else (a FIFO or
// a dangling link too) is an item of its own.
void Walk(const fs::path& dir, std::vector<SweepItem>& items) {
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
    std::error_code typeError;
    if (fs::is_directory(fs::symlink_status(p, typeError)))
      Walk(p, items);
    else
      items.push_back({p.string(), {}});
  }
}

}  // namespace

std::vector<SweepItem> SweepPaths(const std::vector<SweepArgument>& arguments) {
  std::vector<SweepItem> items;
  for (const SweepArgument& a : arguments) {
    if (a.directory)
      Walk(a.path, items);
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
  std::vector<std::optional<std::string>> ready(window);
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
      std::string line = FileJsonLine(items[i].path, hashes, items[i].listingError, failed);
      std::lock_guard lock(mutex);
      if (failed) ++failures;
      ready[i % window] = std::move(line);
      if (i == written) writerWakes.notify_one();
    }
  };
  std::vector<std::thread> workers;
  for (unsigned k = 0; k < jobs; ++k) workers.emplace_back(work);

  for (; written < n;) {
    std::string line;
    {
      std::unique_lock lock(mutex);
      writerWakes.wait(lock, [&] { return ready[written % window].has_value(); });
      line = std::move(*ready[written % window]);
      ready[written % window].reset();
      ++written;
    }
    workerWakes.notify_all();
    WriteOut(line);
  }
  for (std::thread& t : workers) t.join();
  return failures;
}
