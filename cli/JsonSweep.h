// Many files in one run: one JSON object per line (JSON Lines), in the order
// of the files, computed by worker threads. Each worker maps one file at a
// time; only the calling thread writes, so lines never interleave, and a
// worker waits while it is too far ahead of the writer, so memory stays
// bounded however many files there are.
#pragma once

#include <string>
#include <vector>

#include "FileHashes.h"

// What to dump, in the order given: a file as named, or the files under a
// directory (recursively, each directory's entries in byte order of their
// paths; symbolic links to directories are skipped, or with -L followed, as
// find does, a loop reported as such).
struct SweepArgument {
  std::string path;
  bool directory = false;
};

// One path to dump; a directory that could not be listed comes with the reason.
struct SweepItem {
  std::string path;
  std::string listingError;
};

// The paths of the input, in order.
std::vector<SweepItem> SweepPaths(const std::vector<SweepArgument>& arguments, bool followLinks = false);

// Writes one line per item through WriteOut; returns how many failed.
size_t RunSweep(const std::vector<SweepItem>& items, unsigned jobs, const HashChoice& hashes);
