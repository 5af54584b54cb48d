#pragma once

// A throw-away Ed25519 signing key for tests, and the catalog envelopes it signs.

#include <openssl/evp.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "releases/manifest.hpp"
#include "releases/strict_base64.hpp"
#include "support/base64_encoding.hpp"

namespace velmora::testing {

class TestSigningKey {
 public:
  TestSigningKey();
  ~TestSigningKey();
  TestSigningKey(const TestSigningKey&) = delete;
  TestSigningKey& operator=(const TestSigningKey&) = delete;

  // Standard base64 of the 44-byte DER SubjectPublicKeyInfo, with its "=".
  std::string public_key_setting() const;
  // The 64-byte signature R || S over `message`.
  std::string sign(std::string_view message) const;
  // Writes the private key as PEM, for the release service's signing tool.
  void write_private_pem(const std::filesystem::path& file) const;

  // An envelope whose payload is `catalog` and whose signature is over it.
  ManifestEnvelope envelope(std::string_view catalog) const;
  // The same envelope as compact JSON text.
  std::string envelope_json(std::string_view catalog) const;

 private:
  EVP_PKEY* key_;
};

// A catalog JSON with the given serial, the runner package and `games` as JSON.
std::string catalog_json(std::uint64_t serial, const std::string& games = "{}");

}  // namespace velmora::testing
