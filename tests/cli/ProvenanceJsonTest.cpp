// quillet-dump --json for who made an image and whether it can be trusted:
// the certificate table and the Authenticode verdict (signed, changed after
// signing, unsigned), the Rich header, the checksum, the overlay, the
// sections' entropy and the findings. Every output is checked against the
// schema.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "PeBuilder.h"
#include "RunProgram.h"
#include "SchemaCheck.h"

namespace {

using nlohmann::json;

// Writes the bytes as image.exe in a fresh temporary directory, runs the dump with --json and
// expects exit status 0, printing stderr when it is not. The raw output is added to all, so a test
// can check every dump it made against the schema with one call at its end. The parsed document is
// returned; output that is not JSON makes json::parse throw.
json DumpJson(const std::vector<uint8_t>& bytes, std::string& all) {
  TempDir dir;
  const ProgramRun r = RunProgram(QUILLET_DUMP, {"--json", dir.Write("image.exe", bytes)});
  EXPECT_EQ(r.status, 0) << r.err;
  all += r.out;
  return json::parse(r.out);
}

// A three-section image of the given kind with no certificate table: the first section holds 0x200
// bytes of 0xCC and the second the five bytes of rdata. The tests sign it, change it or dump it as
// it is.
std::vector<uint8_t> Unsigned(int kind = PE_32) {
  PeSpec spec = ThreeSectionSpec(kind);
  spec.sections[0].data = std::vector<uint8_t>(0x200, 0xCC);
  spec.sections[1].data = {'r', 'd', 'a', 't', 'a'};
  return BuildPe(spec);
}

// Lower-case hex, two digits per byte, high nibble first, in the form the dump gives digests:
// {0xAB, 0x01} gives "ab01", and no bytes give an empty string.
std::string Hex(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (const uint8_t b : bytes) s += {kDigits[b >> 4], kDigits[b & 0xF]};
  return s;
}

// True as soon as one entry of the anomalies array has the given id, false when none does.
bool HasFinding(const json& j, const char* id) {
  for (const json& f : j["anomalies"])
    if (f["id"] == id) return true;
  return false;
}

}  // namespace

TEST(ProvenanceJson, SignedChangedAndUnsigned) {
  std::string all;
  std::vector<uint8_t> signedImage = Unsigned();
  SignPe(signedImage);
  const json j = DumpJson(signedImage, all);

  // In the certificate directory the field named VirtualAddress holds a file offset, here 0xA00;
  // the one record has revision 2.0 (0x0200) and is read whole.
  const json& table = j["certificates"];
  EXPECT_EQ(table["directory"]["VirtualAddress"], 0xA00);
  EXPECT_EQ(table["end"], "complete");
  ASSERT_EQ(table["records"].size(), 1u);
  EXPECT_EQ(table["records"][0]["wRevision"], 0x0200);
  EXPECT_EQ(table["records"][0]["type"], "PKCS#7 SignedData");
  EXPECT_EQ(table["records"][0]["cut"], false);

  // A valid verdict lists what was checked, and the first notChecked entry must mention the
  // trusted root, which this verdict leaves out.
  const json& a = j["authenticode"];
  EXPECT_EQ(a["verdict"], "valid");
  EXPECT_FALSE(a["checked"].empty());
  EXPECT_NE(a["notChecked"][0].get<std::string>().find("trusted root"), std::string::npos);
  const json& s = a["signature"];
  EXPECT_EQ(s["digestAlgorithm"], "sha256");
  // The signed digest must equal the test's own Authenticode digest of the signed image,
  // hex-encoded by Hex, and the dump's recomputed digest must agree with it.
  EXPECT_EQ(s["signedDigest"], Hex(PlainAuthenticodeDigest(signedImage)));
  EXPECT_EQ(s["computedDigest"], s["signedDigest"]);
  EXPECT_EQ(s["digestMatches"], true);
  EXPECT_EQ(s["signatureVerified"], true);
  EXPECT_EQ(s["signer"], json::parse(R"({"subject":"CN=Quillet Test Signer","issuer":"CN=Quillet Test Signer",
      "serial":"1234","certificate":0,"digestAlgorithm":"sha256"})"));
  EXPECT_EQ(s["signingTime"], "2023-11-14T22:13:20Z");
  EXPECT_EQ(s["certificates"][0]["key"], "EC 256");
  EXPECT_EQ(a["otherSignatures"], json::array());
  // The certificate table that signing appends is what the overlay holds, so the overlay is
  // reported with that kind.
  EXPECT_EQ(j["overlay"]["kind"], "certificateTable");
  EXPECT_FALSE(HasFinding(j, "signature-digest-mismatch"));

  // One byte of .text changed after signing.
  std::vector<uint8_t> changed = signedImage;
  // Flipping the lowest bit of a hashed byte leaves the signature block as it was, so only the
  // recomputed digest moves: the verdict becomes digestMismatch and the finding is raised.
  changed[0x400] ^= 1;
  const json c = DumpJson(changed, all);
  EXPECT_EQ(c["authenticode"]["verdict"], "digestMismatch");
  EXPECT_EQ(c["authenticode"]["signature"]["digestMatches"], false);
  EXPECT_NE(c["authenticode"]["signature"]["computedDigest"], c["authenticode"]["signature"]["signedDigest"]);
  EXPECT_TRUE(HasFinding(c, "signature-digest-mismatch"));

  // With no certificate table, the certificate, Authenticode and overlay members are null rather
  // than empty objects.
  const json u = DumpJson(Unsigned(PE_64), all);
  EXPECT_TRUE(u["certificates"].is_null());
  EXPECT_TRUE(u["authenticode"].is_null());
  EXPECT_TRUE(u["overlay"].is_null());
  ExpectValidJson(all);
}

// Nested signatures past the levels or the count followed: each signature
// says how its nested ones ended and how many were not read, in the JSON
// and in the text.
TEST(ProvenanceJson, NestedSignaturesNotReadAreCountedWithTheirReason) {
  std::string all;
  // Each case gives how deep and how wide SignSpec nests signatures, the keys to follow from the
  // record's signature (the last element at each step), the nestedEnd and nestedNotRead expected
  // there, and the exact text line, or null when the text must not mention them. With 18 side by
  // side and 2 not read, 16 are read.
  const struct {
    int levels, siblings;
    std::vector<std::string> path;  // from the record's signature to the one that says why
    const char* end;
    int notRead;
    const char* textLine;
  } cases[] = {
      {1, 1, {}, "complete", 0, nullptr},
      {3, 1, {"nested", "nested"}, "tooDeep", 1, "\t\t\tnested signatures not read\t1\ttoo deep"},
      {1, 18, {}, "tooMany", 2, "\tnested signatures not read\t2\ttoo many"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.levels << " levels, " << c.siblings << " side by side");
    std::vector<uint8_t> image = Unsigned();
    SignSpec spec;
    spec.nestedLevels = c.levels;
    spec.nestedSiblings = c.siblings;
    SignPe(image, spec);
    const json j = DumpJson(image, all);
    const json* s = &j["authenticode"]["signature"];
    for (const std::string& key : c.path) s = &(*s)[key].back();
    EXPECT_EQ((*s)["nestedEnd"], c.end);
    EXPECT_EQ((*s)["nestedNotRead"], c.notRead);

    TempDir dir;
    const std::string text = RunProgram(QUILLET_DUMP, {dir.Write("image.exe", image)}).out;
    // With a line expected, newlines on both sides make it match only as a whole line, its leading
    // tabs showing its depth; with none, the bare phrase must be absent.
    const std::string said = c.textLine ? std::string("\n") + c.textLine + "\n" : "nested signatures not read";
    EXPECT_EQ(text.find(said) != std::string::npos, c.textLine != nullptr) << text;
  }
  ExpectValidJson(all);
}

TEST(ProvenanceJson, RichHeaderChecksumOverlayAndEntropy) {
  std::string all;
  PeSpec spec = ThreeSectionSpec();
  spec.e_lfanew = 0x100;
  spec.sections[0].data = std::vector<uint8_t>(0x200, 0xCC);
  spec.sections[1].data.resize(0x200);
  // 512 bytes with each of the 256 values twice give each value probability 1/256, so the entropy
  // is exactly 8 bits per byte, while the all-0xCC section gives 0.
  for (size_t i = 0; i < 0x200; ++i) spec.sections[1].data[i] = uint8_t(i);  // every byte twice: 8 bits
  spec.patch = [](std::vector<uint8_t>& b) {
    PutRichHeader(b, 0x80, {{0x0105, 30795, 27}, {0x7FFF, 9, 40}});
    const uint8_t zip[] = {'P', 'K', 3, 4, 20, 0, 0, 0};
    // Written at the current end, the zip signature makes an 8-byte overlay past the last section.
    PutBytes(b, b.size(), zip, sizeof zip);
  };
  const std::vector<uint8_t> image = BuildPe(spec);
  const json j = DumpJson(image, all);

  const json& rich = j["richHeader"];
  EXPECT_EQ(rich["state"], "found");
  EXPECT_EQ(rich["offset"], 0x80);
  EXPECT_EQ(rich["checksumMatches"], true);
  EXPECT_EQ(rich["key"], rich["computedChecksum"]);
  EXPECT_EQ(rich["entries"], json::parse(R"([{"productId":261,"build":30795,"count":27,"product":"Utc1900_CPP"},
      {"productId":32767,"build":9,"count":40,"product":null}])"));

  EXPECT_EQ(j["checksum"]["stored"], 0);
  EXPECT_EQ(j["checksum"]["verdict"], "zero");
  // The checksum field follows the 4-byte signature and the 20-byte file header (24 bytes) at
  // offset 64 of the optional header: 0x100 + 24 + 64 = 344.
  EXPECT_EQ(j["checksum"]["fieldOffset"], 0x100 + 24 + 64);

  const json& overlay = j["overlay"];
  EXPECT_EQ(overlay["offset"], image.size() - 8);
  EXPECT_EQ(overlay["size"], 8);
  EXPECT_EQ(overlay["kind"], "zip");
  EXPECT_EQ(overlay["holdsCertificateTable"], false);

  EXPECT_EQ(j["sections"][0]["entropy"], json::parse(R"({"bitsPerByte":0,"measured":512,"cut":false,"overBudget":false})"));
  EXPECT_EQ(j["sections"][1]["entropy"]["bitsPerByte"], 8.0);

  // A tampered Rich header fails its checksum, and says so among the findings.
  std::vector<uint8_t> tampered = image;
  // One bit 16 bytes into the Rich header changes what its checksum is computed over, so the
  // stored key no longer matches.
  tampered[0x80 + 16] ^= 1;
  const json t = DumpJson(tampered, all);
  EXPECT_EQ(t["richHeader"]["checksumMatches"], false);
  bool rule = false;
  for (const json& f : t["anomalies"]) {
    if (f["id"] != "rich-checksum-mismatch") continue;
    rule = true;
    EXPECT_EQ(f["severity"], "warning");
    EXPECT_EQ(f["offset"], 0x80);
    EXPECT_TRUE(f["rva"].is_null());
  }
  EXPECT_TRUE(rule);
  ExpectValidJson(all);
}

// Both findings are placed by RVA: the write-and-execute .text at its RVA 0x1000 with no file
// offset, and the entry point at 0x9000.
TEST(ProvenanceJson, FindingsWithTheirPlaces) {
  std::string all;
  PeSpec spec = ThreeSectionSpec(PE_64);
  spec.sections[0].characteristics |= 0x80000000;  // .text writable as well as executable
  spec.entryPoint = 0x9000;                         // outside every section
  const json j = DumpJson(BuildPe(spec), all);
  bool wx = false, entry = false;
  for (const json& f : j["anomalies"]) {
    if (f["id"] == "section-wx") {
      wx = true;
      EXPECT_EQ(f["rva"], 0x1000);
      EXPECT_TRUE(f["offset"].is_null());
    }
    if (f["id"] == "entry-outside-sections") {
      entry = true;
      EXPECT_EQ(f["rva"], 0x9000);
      EXPECT_EQ(f["severity"], "warning");
    }
  }
  EXPECT_TRUE(wx && entry) << j["anomalies"].dump();
  ExpectValidJson(all);
}
