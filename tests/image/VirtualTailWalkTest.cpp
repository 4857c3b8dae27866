// The directory walks read a section's virtual tail (its bytes past
// SizeOfRawData, up to the next section) as zeros, as the loader maps it.
// Each case takes a fixture whose file holds the table whole and cuts the
// section's SizeOfRawData in front of one of its parts: the file's bytes
// stay, but the walk must see zeros there, not what the file holds next.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "DirectoryBuilders.h"
#include "WalkImage.h"
#include "walk/ClrWalk.h"
#include "walk/DebugWalk.h"
#include "walk/DelayImportWalk.h"
#include "walk/ExceptionWalk.h"
#include "walk/LoadConfigWalk.h"
#include "walk/TlsWalk.h"

namespace {

// The same file, with section `index`'s SizeOfRawData cut to `raw`: what
// followed stays in the file, in the section's virtual tail.
PeSpec WithVirtualTail(PeSpec spec, size_t index, uint32_t raw) {
  SectionSpec& s = spec.sections[index];
  spec.fileSize = std::max<uint64_t>(spec.fileSize, uint64_t(s.pointerToRawData) + s.sizeOfRawData);
  std::vector<uint8_t> rest;
  if (s.data.size() > raw) rest.assign(s.data.begin() + raw, s.data.end());
  const uint64_t at = uint64_t(s.pointerToRawData) + raw;
  s.sizeOfRawData = raw;
  spec.patch = [rest, at, prior = spec.patch](std::vector<uint8_t>& b) {
    if (!rest.empty()) PutBytes(b, at, rest.data(), rest.size());
    if (prior) prior(b);
  };
  return spec;
}

// Where text first lies in the .dirs section's data.
uint32_t FindInDirs(const PeSpec& spec, const std::string& text) {
  const std::vector<uint8_t>& d = spec.sections[3].data;
  const auto it = std::search(d.begin(), d.end(), text.begin(), text.end());
  return static_cast<uint32_t>(it - d.begin());
}

struct TailCase {
  const char* what;
  std::function<PeSpec()> build;
  std::function<uint32_t(const PeSpec&)> tailStart;  // where .dirs's raw data is cut
  std::function<void(CPeParser&, bool tail)> check;  // tail: cut (else the whole fixture)
};

const TailCase kCases[] = {
    {"a TLS callback array in the tail ends at once",
     [] { return TlsSpec(PE_32, {0x401010, 0x401020}); },
     [](const PeSpec&) { return 0x40u; },  // the callback array
     [](CPeParser& p, bool tail) {
       const TlsDirectory tls = WalkTls(p);
       EXPECT_EQ(tls.end, TlsDirectory::kComplete);
       EXPECT_EQ(tls.callbacks.size(), tail ? 0u : 2u);
     }},
    {"a CodeView path in the tail is empty",
     [] {
       PeSpec spec = DebugSpec(PE_64, {{2, CodeViewRsds({1, 2, 3}, 7, "C:/b/x.pdb")}});
       Put32(spec.sections[3].data, offsetof(IMAGE_DEBUG_DIRECTORY, PointerToRawData), 0);  // placed by its RVA
       return spec;
     },
     [](const PeSpec& spec) { return FindInDirs(spec, "C:/"); },  // the path after the RSDS record
     [](CPeParser& p, bool tail) {
       const DebugDirectory dd = WalkDebugDirectory(p);
       ASSERT_EQ(dd.entries.size(), 1u);
       const DebugEntry& e = dd.entries[0];
       ASSERT_TRUE(e.codeView);
       EXPECT_EQ(e.codeView->age, 7u);
       EXPECT_EQ(e.codeView->pdbPath, tail ? "" : "C:/b/x.pdb");
       EXPECT_EQ(e.dataInFile, tail ? 24u : e.fields.SizeOfData);
     }},
    {"a guard table in the tail holds zeros",
     [] { return LoadConfigImage(PE_32, {.seHandlers = {0x1010, 0x1020}, .guardFunctions = {0x1100, 0x1200}}); },
     [](const PeSpec&) { return 0x200u; },  // the SE handler and guard tables
     [](CPeParser& p, bool tail) {
       const LoadConfig lc = WalkLoadConfig(p);
       EXPECT_EQ(lc.end, LoadConfig::kComplete);
       EXPECT_EQ(lc.seHandlers.end, GuardTable::kComplete);
       using Rvas = std::vector<uint32_t>;
       EXPECT_EQ(lc.seHandlers.rvas, (tail ? Rvas{0, 0} : Rvas{0x1010, 0x1020}));
       EXPECT_EQ(lc.guardCFFunctions.rvas, (tail ? Rvas{0, 0} : Rvas{0x1100, 0x1200}));
     }},
    {"a delay-load DLL name in the tail is empty",
     [] { return DelayImportImage(PE_32, {{"LATE.dll", {{"Go", 3}}}}); },
     [](const PeSpec& spec) { return FindInDirs(spec, "LATE.dll"); },  // after the hint/name
     [](CPeParser& p, bool tail) {
       const DelayImportTable t = WalkDelayImports(p);
       ASSERT_EQ(t.descriptors.size(), 1u);
       EXPECT_EQ(t.descriptors[0].dllName, tail ? "" : "LATE.dll");
       ASSERT_EQ(t.descriptors[0].functions.size(), 1u);
       EXPECT_EQ(t.descriptors[0].functions[0].name, "Go");
     }},
    {"CLR metadata in the tail has no root",
     [] { return ClrImage({}); },
     [](const PeSpec&) { return 0x100u; },  // the metadata root
     [](CPeParser& p, bool tail) {
       const ClrInfo clr = WalkClr(p);
       EXPECT_EQ(clr.end, ClrInfo::kComplete);
       EXPECT_EQ(clr.metadata.end, tail ? ClrMetadata::kBadSignature : ClrMetadata::kComplete);
       EXPECT_EQ(clr.metadata.sizeInFile == 0, tail);
     }},
};

}  // namespace

TEST(VirtualTailWalk, ReadsInTheTailAreZeros) {
  for (const TailCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const PeSpec whole = c.build();
    {
      WalkImage img(whole);
      c.check(img.parser, false);
    }
    const PeSpec cut = WithVirtualTail(whole, 3, c.tailStart(whole));
    WalkImage img(cut);
    ASSERT_EQ(img.bytes.size(), BuildPe(whole).size());  // the file still holds the bytes
    c.check(img.parser, true);
  }
}

// Function table entries in the tail read as zeros, and still count.
TEST(VirtualTailWalk, ExceptionEntriesInTheTailAreZeros) {
  PeSpec spec = ExceptionSpec(0x8664, 20);
  spec.fileSize = 0x600 + spec.sections[1].sizeOfRawData;
  spec.sections[1].sizeOfRawData = 12 * 5;
  WalkImage img(spec);
  const ExceptionTable t = WalkExceptions(img.parser);
  EXPECT_EQ(t.end, ExceptionTable::kComplete);
  ASSERT_EQ(t.count, 20u);
  EXPECT_EQ(ExceptionEntryAt(img.parser, t, 4)->beginAddress, 0x1008u);
  const auto f = ExceptionEntryAt(img.parser, t, 5);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->beginAddress, 0u);
  EXPECT_EQ(f->unwindInfoAddress, 0u);
}
