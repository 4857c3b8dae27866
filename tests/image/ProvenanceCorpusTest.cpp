// The provenance facts, the signatures and the findings over every file of
// the hostile corpus named by QUILLET_CORPUS_DIR: under the sanitizers this
// shows that none of them reads outside the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "check/Findings.h"
#include "format/PeFile.h"
#include "walk/Overlay.h"

namespace fs = std::filesystem;

TEST(ProvenanceCorpus, EveryFileGivesItsFactsAndFindings) {
  const char* dir = std::getenv("QUILLET_CORPUS_DIR");
  if (dir == nullptr || *dir == '\0') {
    std::cout << "[ corpus  ] QUILLET_CORPUS_DIR is not set: the provenance sweep checked nothing\n";
    GTEST_SKIP() << "QUILLET_CORPUS_DIR is not set";
  }
  std::error_code ec;
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir, ec)) {
    if (!e.is_regular_file()) continue;
    SCOPED_TRACE(e.path().string());
    CPeFile file;
    file.Load(e.path().string());
    CPeParser parser;
    parser.Attach(file.Kind(), file.Base(), file.FileSize());
    const ImageFacts facts = ReadImageFacts(parser);
    const std::vector<Finding> findings = FindAnomalies(parser, facts, 1700000000);
    const Overlay overlay = FindOverlay(parser);
    if (overlay.present) {
      EXPECT_LE(overlay.offset + overlay.size, parser.Bytes().size());
    }
    for (const Finding& f : findings) EXPECT_FALSE(f.message.empty());
    EXPECT_LE(facts.trust.table.certificates.size(), CertificateTable::kMaxCertificates);
    ++files;
  }
  std::cout << "[ corpus  ] " << files << " files\n";
}
