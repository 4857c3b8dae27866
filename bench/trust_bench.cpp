// Signatures and provenance facts over hostile and large images: a
// certificate table of a million 8-byte records (the walk stops at its count),
// one record of ASN.1 nested a thousand deep (the decoder refuses it), and a
// signed image of 64 MiB for the whole-file passes. Targets: the hostile
// tables in milliseconds; the whole-file passes at memory speed.
#include <benchmark/benchmark.h>

#include "PeBuilder.h"
#include "format/PeChecksum.h"
#include "format/PeParser.h"
#include "trust/Signatures.h"
#include "walk/Entropy.h"

namespace {

// The directory entry that WithTable points at the table: a 32-bit file offset followed by a
// 32-bit size.
constexpr uint64_t kEntry4 = 0x80 + 24 + 96 + 32;

// Puts the table at file offset 0xA00 and resizes the image so it ends exactly where the table
// ends. The entry then gets that offset and the table's length.
std::vector<uint8_t> WithTable(std::vector<uint8_t> b, const std::vector<uint8_t>& table) {
  PutBytes(b, 0xA00, table.data(), table.size());
  b.resize(0xA00 + table.size());
  Put32(b, kEntry4, 0xA00);
  Put32(b, kEntry4 + 4, static_cast<uint32_t>(table.size()));
  return b;
}

const std::vector<uint8_t>& MillionRecords() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> table(8 * 1000000);
    for (size_t i = 0; i < table.size(); i += 8) {
      // Every record's length field says 8, so each record is a bare header and the next one
      // starts right after it: 1,000,000 records fill 8,000,000 bytes. Bytes 4 and 5 of each
      // record stay zero.
      Put32(table, i, 8);
      Put16(table, i + 6, 2);
    }
    return WithTable(BuildPe(ThreeSectionSpec()), table);
  }();
  return bytes;
}

const std::vector<uint8_t>& DeepAsn1() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> asn1;
    // Each pair opens an ASN.1 SEQUENCE of indefinite length inside the previous one, giving 1,000
    // levels.
    for (int i = 0; i < 1000; ++i) asn1.insert(asn1.end(), {0x30, 0x80});
    // The 2,000 zero bytes are 1,000 end-of-contents markers, one for each level.
    asn1.resize(asn1.size() + 2000, 0);
    std::vector<uint8_t> table(8 + asn1.size());
    Put32(table, 0, static_cast<uint32_t>(table.size()));
    Put16(table, 4, 0x0200);
    Put16(table, 6, 2);
    PutBytes(table, 8, asn1.data(), asn1.size());
    // Rounds the table up to a multiple of 8. Here 8 + 2,000 + 2,000 = 4,008 already is one, so
    // the length stored at offset 0 still matches.
    table.resize((table.size() + 7) & ~size_t{7});
    return WithTable(BuildPe(ThreeSectionSpec()), table);
  }();
  return bytes;
}

const std::vector<uint8_t>& LargeSigned() {
  static const std::vector<uint8_t> bytes = [] {
    PeSpec spec = ThreeSectionSpec();
    const uint32_t size = 64u << 20;
    spec.sections[2].sizeOfRawData = size;
    spec.sections[2].virtualSize = size;
    spec.sizeOfImage = 0x3000 + size;
    std::vector<uint8_t> b = BuildPe(spec);
    // From 0x800 on, each byte varies with its position through a multiply and shift, so the
    // content is not uniform. SignPe comes after the fill, so the signature covers the final
    // bytes.
    for (size_t i = 0x800; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    SignPe(b);
    return b;
  }();
  return bytes;
}

void Run(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  // The parser works on a private copy, not on the shared static image.
  std::vector<uint8_t> copy = bytes;
  CPeParser parser;
  parser.Attach(PE_32, copy.data(), copy.size());
  for (auto _ : state) benchmark::DoNotOptimize(ReadTrust(parser));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_MillionTinyRecords(benchmark::State& state) { Run(state, MillionRecords()); }
void BM_Asn1ThousandDeep(benchmark::State& state) { Run(state, DeepAsn1()); }
void BM_Signed64MiB(benchmark::State& state) { Run(state, LargeSigned()); }

void BM_Checksum64MiB(benchmark::State& state) {
  const std::vector<uint8_t>& b = LargeSigned();
  for (auto _ : state) benchmark::DoNotOptimize(PeChecksumOf(ImageBytes(b.data(), b.size()), 0xD8));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.size()));
}

void BM_Entropy64MiB(benchmark::State& state) {
  std::vector<uint8_t> b = LargeSigned();
  CPeParser parser;
  parser.Attach(PE_32, b.data(), b.size());
  for (auto _ : state) benchmark::DoNotOptimize(SectionEntropies(parser));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.size()));
}

}  // namespace

BENCHMARK(BM_MillionTinyRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Asn1ThousandDeep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Signed64MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Checksum64MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Entropy64MiB)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
