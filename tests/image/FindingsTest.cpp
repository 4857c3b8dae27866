// What is odd: each rule on a file made to break it, and nothing on a clean one.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <random>
#include <set>

#include "DirectoryBuilders.h"
#include "PeBuilder.h"
#include "check/Findings.h"
#include "format/PeParser.h"

namespace {

constexpr int64_t kNow = 1700000000;  // 2023-11-14
// File offset of data-directory entry 4, the certificate table, in a PE32 image with NT headers at
// 0x80: 24 bytes of signature and file header, 96 bytes of optional header before the directory,
// then four 8-byte entries.
constexpr uint64_t kEntry4Pe32 = 0x80 + 24 + 96 + 32;

// The findings in the order they were reported, plus their ids as a set, so tests can compare
// which rules fired regardless of order or repeats.
struct Result {
  std::vector<Finding> findings;
  std::set<std::string> ids;
};

// Always attaches as PE_32. The optional adjust callback edits the facts before the rules run, so
// a rule can be driven directly by a fact without building the structure behind it.
Result Find(std::vector<uint8_t> bytes, const std::function<void(ImageFacts&)>& adjust = {}) {
  CPeParser parser;
  parser.Attach(PE_32, bytes.data(), bytes.size());
  ImageFacts facts = ReadImageFacts(parser);
  if (adjust) adjust(facts);
  Result r;
  r.findings = FindAnomalies(parser, facts, kNow);
  for (const Finding& f : r.findings) r.ids.insert(f.id);
  return r;
}

// Uses a fixed seed so every run gets the same bytes. Unlike the noise in the measures test, no
// byte is forced to zero, which keeps the entropy high.
std::vector<uint8_t> Noise(size_t n) {
  std::mt19937 rng(7);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

}  // namespace

// The unmodified three-section image must trigger no rule in either PE32 or PE64 form.
TEST(Findings, ACleanFileHasNone) {
  for (int kind : {PE_32, PE_64}) {
    std::vector<uint8_t> b = BuildPe(ThreeSectionSpec(kind));
    CPeParser parser;
    parser.Attach(kind, b.data(), b.size());
    EXPECT_TRUE(FindAnomalies(parser, ReadImageFacts(parser), kNow).empty());
  }
}

// Headers at an odd offset: every rule reads the packed fields by value (the
// sanitizer build fails on a reference to a misaligned field).
TEST(Findings, HeadersAtAnOddOffset) {
  // With an odd e_lfanew, every header field sits at an odd address. The entry point is also moved
  // out of all sections so at least one rule is sure to report.
  PeSpec spec = ThreeSectionSpec();
  spec.e_lfanew = 0x81;
  spec.entryPoint = 0x9000;
  const Result r = Find(BuildPe(spec));
  EXPECT_TRUE(r.ids.count("entry-outside-sections"));
}

// One case per rule: the file, then the one finding expected of it.
TEST(Findings, EachRuleOnItsOwnFixture) {
  // The also set holds findings the fixture cannot avoid. Rules that point at no place keep the
  // defaults kNowhere and 0.
  struct Case {
    const char* id;
    Severity severity;
    std::function<void(PeSpec&)> spec;
    std::function<void(std::vector<uint8_t>&)> after = {};  // on the built bytes
    Finding::Place place = Finding::kNowhere;
    uint64_t at = 0;
    std::set<std::string> also = {};  // findings the fixture cannot avoid
  };
  const Case cases[] = {
      {"entry-outside-sections", Severity::kWarning, [](PeSpec& s) { s.entryPoint = 0x9000; }, {}, Finding::kRva, 0x9000},
      {"entry-in-writable-section", Severity::kWarning, [](PeSpec& s) { s.entryPoint = 0x3010; }, {}, Finding::kRva, 0x3010},
      {"sections-overlap-in-memory", Severity::kWarning, [](PeSpec& s) { s.sections[1].virtualAddress = 0x1800; },
       {}, Finding::kRva, 0x1800},
      {"sections-overlap-in-file", Severity::kWarning, [](PeSpec& s) { s.sections[1].pointerToRawData = 0x500; }, {},
       Finding::kOffset, 0x500},
      {"raw-data-past-end", Severity::kWarning,
       [](PeSpec& s) {
         // .data's raw data starts at 0x800. A size of 0x400 would run to 0xC00, but the file ends
         // at 0xA00, so the finding points at 0x800.
         s.sections[2].sizeOfRawData = 0x400;
         s.fileSize = 0xA00;
       },
       {}, Finding::kOffset, 0x800},
      {"section-wx", Severity::kWarning, [](PeSpec& s) { s.sections[2].characteristics = 0xE0000040; }, {},
       Finding::kRva, 0x3000},
      {"size-of-image-unaligned", Severity::kWarning, [](PeSpec& s) { s.sizeOfImage = 0x4100; }},
      {"size-of-headers-unaligned", Severity::kWarning, [](PeSpec& s) { s.sizeOfHeaders = 0x300; }},
      {"directory-outside-image", Severity::kWarning, [](PeSpec& s) { s.directories[6] = {0x3F00, 0x200}; }, {},
       Finding::kRva, 0x3F00},
      {"directory-in-headers", Severity::kWarning, [](PeSpec& s) { s.directories[6] = {0x100, 0x10}; }, {},
       Finding::kRva, 0x100},
      {"checksum-mismatch", Severity::kInfo, [](PeSpec& s) { s.checkSum = 1; }, {}, Finding::kOffset, 0x80 + 24 + 64},
      {"rich-checksum-mismatch", Severity::kWarning,
       [](PeSpec& s) {
         // Moving the NT headers to 0x100 frees the bytes from 0x80 for a Rich header. That header
         // is written with one entry and a checksum value the rule finds mismatched.
         s.e_lfanew = 0x100;
         s.patch = [](std::vector<uint8_t>& b) { PutRichHeader(b, 0x80, {{0x0105, 30795, 3}}, 0x12345678); };
       },
       {}, Finding::kOffset, 0x80},
      {"signature-digest-mismatch", Severity::kError, [](PeSpec&) {},
       [](std::vector<uint8_t>& b) {
         // Changing one byte of .text's raw data after signing makes the computed digest differ
         // from the signed one. The finding points at the certificate, appended at 0xA00.
         SignPe(b);
         b[0x420] ^= 1;
       },
       Finding::kOffset, 0xA00},
      {"signature-invalid", Severity::kError, [](PeSpec&) {},
       [](std::vector<uint8_t>& b) {
         // This signature's digest is intact, but the signature itself is broken, so it reports a
         // different id from the flipped byte above.
         SignSpec s;
         s.breakSignature = true;
         SignPe(b, s);
       },
       Finding::kOffset, 0xA00},
      {"signature-no-digest", Severity::kWarning, [](PeSpec&) {},
       [](std::vector<uint8_t>& b) {
         // After signing, SizeOfHeaders is cut so the headers no longer reach the checksum and
         // directory fields. The digest then cannot be computed, and the value of 0x100 also
         // triggers the unaligned-headers rule.
         SignPe(b);
         Put32(b, 0x80 + 24 + 60, 0x100);  // SizeOfHeaders before the data directory
       },
       Finding::kOffset, 0xA00, {"size-of-headers-unaligned"}},
      {"signature-undecodable", Severity::kWarning, [](PeSpec&) {},
       [](std::vector<uint8_t>& b) {
         // Builds a 0x10-byte certificate entry by hand at 0xA00: dwLength 0x10, certificate type
         // 2, and the rest filler. Entry 4 is then pointed at it, so the table is found but its
         // content cannot be decoded.
         b.resize(0xA10, 0x30);
         Put32(b, 0xA00, 0x10);
         Put16(b, 0xA06, 2);
         Put32(b, kEntry4Pe32, 0xA00);
         Put32(b, kEntry4Pe32 + 4, 0x10);
       },
       Finding::kOffset, 0xA00},
      {"section-table-moved", Severity::kWarning, [](PeSpec& s) { s.sizeOfOptionalHeader = 0xE0 + 0x28; }, {},
       Finding::kOffset, 0x80 + 24 + 0xE0 + 0x28},
      {"import-table-unterminated", Severity::kWarning,
       [](PeSpec& s) {
         // The import directory is placed at RVA 0x3100, which is file offset 0x900 in .data.
         // Filling the rest of the section with nonzero bytes leaves no all-zero descriptor to end
         // the table before the section does.
         s.directories[1] = {0x3100, 0x28};
         s.patch = [](std::vector<uint8_t>& b) {
           for (size_t i = 0x900; i < 0xA00; ++i) b[i] = 0x11;
         };
       },
       {}, Finding::kRva, 0x3100},
      {"high-entropy-section", Severity::kWarning, [](PeSpec& s) { s.sections[0].data = Noise(0x200); }, {},
       Finding::kOffset, 0x400},
      {"timestamp-zero", Severity::kInfo, [](PeSpec& s) { s.timeDateStamp = 0; }},
      {"timestamp-future", Severity::kInfo, [](PeSpec& s) { s.timeDateStamp = 0xF0000000; }},
  };
  // Each fixture starts from the clean image, so the one finding it expects comes only from its
  // own change.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    PeSpec spec = ThreeSectionSpec();
    c.spec(spec);
    std::vector<uint8_t> b = BuildPe(spec);
    if (c.after) c.after(b);
    const Result r = Find(b);
    std::set<std::string> expected = c.also;
    expected.insert(c.id);
    // The set must match exactly: the rule has to fire, and no other rule outside also may fire
    // with it.
    EXPECT_EQ(r.ids, expected);
    const auto it = std::find_if(r.findings.begin(), r.findings.end(), [&c](const Finding& f) { return f.id == c.id; });
    // A missing finding has already failed the set comparison, so its details are not checked.
    if (it == r.findings.end()) continue;
    const Finding& f = *it;
    EXPECT_EQ(f.severity, c.severity);
    EXPECT_EQ(f.place, c.place);
    EXPECT_EQ(f.at, c.at);
    EXPECT_FALSE(f.message.empty());
  }
}

TEST(Findings, TlsCallbacksWhenCounted) {
  const std::vector<uint8_t> b = BuildPe(ThreeSectionSpec());
  // The rule depends only on the counted fact: no finding at 0, and exactly one informational
  // finding at 2.
  EXPECT_TRUE(Find(b, [](ImageFacts& f) { f.tlsCallbacks = 0; }).ids.empty());
  const Result r = Find(b, [](ImageFacts& f) { f.tlsCallbacks = 2; });
  ASSERT_EQ(r.findings.size(), 1u);
  EXPECT_EQ(r.findings[0].id, "tls-callbacks");
  EXPECT_EQ(r.findings[0].severity, Severity::kInfo);
}

// The fact comes from the TLS walk: callbacks counted in either form, an
// array cut at the end of the file still counted, none for an empty array or
// no directory.
TEST(Findings, TlsCallbacksCountedFromTheDirectory) {
  // An empty counted value marks the unterminated array, whose count depends on how many
  // pointer-sized values the file still holds after it.
  struct Case {
    int kind;
    std::vector<uint64_t> callbacks;  // as offsets from the image base
    bool terminated;
    std::optional<size_t> counted;
  };
  const Case cases[] = {
      {PE_32, {0x1000, 0x1010}, true, 2},
      {PE_64, {0x1000}, true, 1},
      {PE_32, {}, true, 0},
      {PE_64, {0x1000}, false, std::nullopt},  // counted below: as many as the file holds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.callbacks.size());
    std::vector<uint64_t> vas;
    // The callback array holds virtual addresses, so each offset is rebased onto the image base
    // for that kind.
    for (uint64_t rva : c.callbacks) vas.push_back(DefaultImageBase(c.kind) + rva);
    std::vector<uint8_t> b = BuildPe(TlsSpec(c.kind, vas, c.terminated));
    CPeParser parser;
    parser.Attach(c.kind, b.data(), b.size());
    const ImageFacts facts = ReadImageFacts(parser);
    ASSERT_TRUE(facts.tlsCallbacks.has_value());
    if (c.counted) EXPECT_EQ(*facts.tlsCallbacks, *c.counted);
    else EXPECT_GT(*facts.tlsCallbacks, 1u);
    const std::vector<Finding> found = FindAnomalies(parser, facts, kNow);
    const bool reported = std::any_of(found.begin(), found.end(), [](const Finding& f) { return f.id == "tls-callbacks"; });
    // The finding appears exactly when the count is above zero, so the empty array counts 0 and
    // reports nothing.
    EXPECT_EQ(reported, *facts.tlsCallbacks > 0);
  }
  std::vector<uint8_t> plain = BuildPe(ThreeSectionSpec());
  CPeParser parser;
  parser.Attach(PE_32, plain.data(), plain.size());
  // Without a TLS directory the fact has no value at all, which is different from a count of 0.
  EXPECT_FALSE(ReadImageFacts(parser).tlsCallbacks.has_value());
}

// A rule that fires for thousands of sections tells it 16 times and then
// how many more; names that are not text are shown escaped.
TEST(Findings, RepeatedRulesAreSummedUpAndNamesEscaped) {
  PeSpec spec;
  // SizeOfHeaders is made large enough to hold 1000 section headers of 40 bytes each (0x9C40
  // bytes).
  spec.sizeOfHeaders = 0x10000;
  spec.sizeOfImage = 0x1000 + 0x1000 * 1000;
  for (uint32_t i = 0; i < 1000; ++i)
    spec.sections.push_back({std::string("\xFF,x", 3), 0x1000 + 0x1000 * i, 0x10, 0, 0, 0xE0000020, {}});
  spec.entryPoint = 0x1000;
  const Result r = Find(BuildPe(spec));
  size_t wx = 0;
  for (const Finding& f : r.findings) wx += f.id == "section-wx";
  // Sixteen individual findings plus one summary line, which carries the same id.
  EXPECT_EQ(wx, 17u);
  // 1000 sections minus the 16 reported individually leaves 984.
  EXPECT_EQ(r.findings.back().message, "984 more like the above.");
  EXPECT_NE(r.findings[1].message.find("(\\xFF,x)"), std::string::npos) << r.findings[1].message;
}

TEST(Findings, SeverityNames) {
  EXPECT_STREQ(SeverityName(Severity::kInfo), "info");
  EXPECT_STREQ(SeverityName(Severity::kWarning), "warning");
  EXPECT_STREQ(SeverityName(Severity::kError), "error");
}
