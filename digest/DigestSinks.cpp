#include "DigestSinks.h"

#include <openssl/evp.h>

#include <array>

struct EvpSink::Evp {
  EVP_MD* md = nullptr;
  EVP_MD_CTX* ctx = nullptr;
};

EvpSink::EvpSink(const char* algorithm) : m_evp(new Evp), m_ok(true) {
  m_evp->md = EVP_MD_fetch(nullptr, algorithm, nullptr);
  m_evp->ctx = m_evp->md ? EVP_MD_CTX_new() : nullptr;
  if (m_evp->ctx == nullptr || EVP_DigestInit_ex(m_evp->ctx, m_evp->md, nullptr) != 1) m_ok = false;
}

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
  m_ok = false;
  return std::vector<uint8_t>(out.begin(), out.begin() + length);
}

std::optional<std::string> EvpSink::Hex() {
  const std::optional<std::vector<uint8_t>> bytes = Final();
  if (!bytes) return std::nullopt;
  return LowerHex(*bytes);
}
