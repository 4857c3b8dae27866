/*
 * Streams bytes into a libcrypto digest looked up by name, or into a libfuzzy state; each sink
 * keeps m_ok and drops it at the first failure.
 */
#include "DigestSinks.h"

#include <fuzzy.h>
#include <openssl/evp.h>

#include <array>

struct EvpSink::Evp {
  EVP_MD* md = nullptr;
  EVP_MD_CTX* ctx = nullptr;
};

// The context is made only when the algorithm was fetched; any failure leaves m_ok false, so Take
// ignores later bytes and Final gives nothing.
EvpSink::EvpSink(const char* algorithm) : m_evp(new Evp), m_ok(true) {
  m_evp->md = EVP_MD_fetch(nullptr, algorithm, nullptr);
  m_evp->ctx = m_evp->md ? EVP_MD_CTX_new() : nullptr;
  if (m_evp->ctx == nullptr || EVP_DigestInit_ex(m_evp->ctx, m_evp->md, nullptr) != 1) m_ok = false;
}

// The OpenSSL free calls accept null, which covers a failed fetch or context.
EvpSink::~EvpSink() {
  EVP_MD_CTX_free(m_evp->ctx);
  EVP_MD_free(m_evp->md);
  delete m_evp;
}

void EvpSink::Take(uint64_t, std::span<const uint8_t> bytes) {
  if (m_ok && EVP_DigestUpdate(m_evp->ctx, bytes.data(), bytes.size()) != 1) m_ok = false;
}

std::optional<std::vector<uint8_t>> EvpSink::Final() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int length = 0;
  if (!m_ok || EVP_DigestFinal_ex(m_evp->ctx, out.data(), &length) != 1) return std::nullopt;
  // Once finalized, the context is spent: clearing m_ok makes a second Final or Hex give nothing.
  m_ok = false;
  return std::vector<uint8_t>(out.begin(), out.begin() + length);
}

std::optional<std::string> EvpSink::Hex() {
  const std::optional<std::vector<uint8_t>> bytes = Final();
  if (!bytes) return std::nullopt;
  return LowerHex(*bytes);
}

FuzzySink::FuzzySink(std::optional<uint64_t> totalSize) : m_state(fuzzy_new()), m_ok(m_state != nullptr) {
  // Setting the total length is optional; a failure here still gives no digest.
  if (m_ok && totalSize && fuzzy_set_total_input_length(m_state, *totalSize) != 0) m_ok = false;
}

FuzzySink::~FuzzySink() {
  if (m_state != nullptr) fuzzy_free(m_state);
}

void FuzzySink::Take(uint64_t, std::span<const uint8_t> bytes) {
  // An empty span is never passed to fuzzy_update.
  if (m_ok && !bytes.empty() && fuzzy_update(m_state, bytes.data(), bytes.size()) != 0) m_ok = false;
}

std::optional<std::string> FuzzySink::Digest() const {
  if (!m_ok) return std::nullopt;
  std::array<char, FUZZY_MAX_RESULT> out{};
  if (fuzzy_digest(m_state, out.data(), 0) != 0) return std::nullopt;
  return std::string(out.data());
}
