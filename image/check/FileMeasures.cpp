/*
 * Plans the measures that need every byte of a PE file and takes them in one pass through byte
 * sinks. The constructor builds a checksum sink, one shared byte-count sink holding a range per
 * section plus the overlay, and one Authenticode sink per digest algorithm the signatures name,
 * keeping a pointer to each in m_sinks. The bytes must go through all sinks before Result reads
 * them. MeasureImage runs both steps over the bytes already in memory.
 */
#include "check/FileMeasures.h"

#include "trust/Signatures.h"
#include "walk/ChecksumFact.h"
#include "walk/Overlay.h"

ImageMeasures::ImageMeasures(const CPeParser& parser) {
  if (!parser.HoldsPeImage()) return;
  m_fileSize = parser.Bytes().size();
  if (const std::optional<uint64_t> field = ChecksumFieldOffset(parser)) {
    m_checksum.emplace(*field);
    m_sinks.push_back(&*m_checksum);
  }
  m_sections.emplace(parser, m_counts);
  const uint64_t placed = PlacedEnd(parser);
  // The overlay is whatever lies past the end of placed data. For example, placed data ending at
  // 0x3000 in a 0x3400-byte file gives a 0x400-byte range.
  if (placed < m_fileSize) m_overlay = m_counts.AddRange(placed, m_fileSize - placed);
  m_sinks.push_back(&m_counts);
  // The Authenticode digest of a signed file, with each algorithm its
  // signatures name, when its ranges come in file order (overlapping
  // sections are hashed from memory instead).
  const std::vector<const EVP_MD*> algorithms = SignatureDigestAlgorithms(parser);
  if (algorithms.empty()) return;
  m_authenticode = PlanAuthenticodeDigest(parser);
  // A plan with a reason set, or ranges out of file order, adds no Authenticode sink.
  if (!m_authenticode.why.empty() || !m_authenticode.InFileOrder()) return;
  for (const EVP_MD* md : algorithms) {
    m_signed.emplace_back(EVP_MD_get_type(md), std::make_unique<AuthenticodeSink>(m_authenticode, md));
    m_sinks.push_back(m_signed.back().second.get());
  }
}

FileMeasures ImageMeasures::Result() {
  FileMeasures m;
  if (m_checksum) m.checksum = m_checksum->Result(m_fileSize);
  if (m_sections) m.sections = m_sections->Result(m_counts);
  if (m_overlay) m.overlayEntropy = m_counts.Entropy(*m_overlay);
  for (auto& [type, sink] : m_signed) m.authenticode.emplace_back(type, sink->Result());
  return m;
}

FileMeasures MeasureImage(const CPeParser& parser) {
  ImageMeasures measures(parser);
  const ImageBytes& bytes = parser.Bytes();
  PassOverBytes(std::span<const uint8_t>(bytes.data(), static_cast<size_t>(bytes.size())), measures.Sinks());
  return measures.Result();
}
