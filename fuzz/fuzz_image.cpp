// libFuzzer target: one input is one file, held in memory as a load holds
// it. It is classified and every page is rendered. Nothing touches the disk,
// so it runs at thousands of inputs a second; the load from disk and the
// section insertion are fuzzed by fuzz_insert.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzRender.h"
#include "format/PeFile.h"
#include "format/PeParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The file's bytes, then zeros to the end of the page, which
  // classification may read.
  constexpr size_t kPage = 4096;
  std::vector<uint8_t> view((size + kPage - 1) / kPage * kPage, 0);
  std::copy(data, data + size, view.begin());
  const int kind = size == 0 ? PE_LOAD_FAILED : CPeFile::Classify(view.data(), view.size());
  CPeParser p;
  p.Attach(kind, view.data(), size);
  RenderEverything(p);
  return 0;
}
