// The file digests as sinks of the one pass over a file's bytes: our MD5,
// any digest of OpenSSL's libcrypto (SHA-1, SHA-256, ...), and the ssdeep
// fuzzy hash of libfuzzy.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "FilePass.h"
#include "Md5.h"

struct fuzzy_state;

class Md5Sink final : public ByteSink {
 public:
  void Take(uint64_t, std::span<const uint8_t> bytes) override { m_context.Update(bytes); }
  // 32 lower-case hex digits; the sink is then spent.
  std::string Hex() { return Md5Hex(m_context.Final()); }

 private:
  Md5Context m_context;
};

// A libcrypto digest by name ("SHA1", "SHA256"). One that cannot be set up,
// or fails on the way, gives no digest.
class EvpSink final : public ByteSink {
 public:
  explicit EvpSink(const char* algorithm);
  ~EvpSink() override;
  EvpSink(const EvpSink&) = delete;
  EvpSink& operator=(const EvpSink&) = delete;

  void Take(uint64_t, std::span<const uint8_t> bytes) override;
  // The digest's bytes; nothing when libcrypto failed. The sink is then spent.
  std::optional<std::vector<uint8_t>> Final();
  // The same in lower-case hexadecimal.
  std::optional<std::string> Hex();

 private:
  struct Evp;
  Evp* m_evp;
  bool m_ok;
};

// The ssdeep fuzzy hash ("blocksize:hash:hash") through libfuzzy's streaming
// interface. Given the file's size beforehand it knows the block size to
// start from, as the ssdeep command does; the digest is the same either way.
class FuzzySink final : public ByteSink {
 public:
  explicit FuzzySink(std::optional<uint64_t> totalSize = std::nullopt);
  ~FuzzySink() override;
  FuzzySink(const FuzzySink&) = delete;
  FuzzySink& operator=(const FuzzySink&) = delete;

  void Take(uint64_t, std::span<const uint8_t> bytes) override;
  // The digest; nothing when libfuzzy failed.
  std::optional<std::string> Digest() const;

 private:
  fuzzy_state* m_state;
  bool m_ok;
};
