/*
 * Makes an Ed25519 key pair with OpenSSL and derives from it what the tests need: the public key
 * as a setting, raw signatures, a private PEM file and signed catalog envelopes. An envelope
 * carries the catalog and its signature as separate base64 texts. OpenSSL failures surface as
 * std::runtime_error.
 */
#include "test_signing.hpp"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <stdexcept>

namespace velmora::testing {

TestSigningKey::TestSigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {
  // A throw here skips the destructor, which is fine as there is no key to free.
  if (!key_) throw std::runtime_error("Ed25519 key generation failed");
}

TestSigningKey::~TestSigningKey() {
  EVP_PKEY_free(key_);
}

std::string TestSigningKey::public_key_setting() const {
  // Starting from null makes i2d_PUBKEY allocate the buffer, which then has to be released with
  // OPENSSL_free.
  unsigned char* der = nullptr;
  int length = i2d_PUBKEY(key_, &der);
  if (length <= 0) throw std::runtime_error("public key encoding failed");
  std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  // 44 bytes are 14 groups of three plus two, so the encoder gives 59 symbols and one "="
  // completes the 60.
  return encode_base64(bytes, Base64Alphabet::standard) + "=";
}

std::string TestSigningKey::sign(std::string_view message) const {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  std::string signature(64, '\0');
  // Goes in as the buffer's capacity and comes back as the number of bytes written.
  std::size_t length = signature.size();
  // No digest is named because Ed25519 hashes internally, and it signs only in one call, not in
  // updates.
  bool ok =
      context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_) == 1 &&
      EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  EVP_MD_CTX_free(context);
  if (!ok || length != 64) throw std::runtime_error("signing failed");
  return signature;
}

void TestSigningKey::write_private_pem(const std::filesystem::path& file) const {
  FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) throw std::runtime_error("cannot write " + file.string());
  // Without a cipher the key is written unencrypted, so no passphrase is needed to read it.
  bool ok = PEM_write_PrivateKey(out, key_, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(out);
  if (!ok) throw std::runtime_error("PEM encoding failed");
}

ManifestEnvelope TestSigningKey::envelope(std::string_view catalog) const {
  // The signature covers the raw catalog bytes, not their base64 text.
  return ManifestEnvelope{encode_base64(catalog, Base64Alphabet::url_safe),
                          encode_base64(sign(catalog), Base64Alphabet::url_safe)};
}

std::string TestSigningKey::envelope_json(std::string_view catalog) const {
  ManifestEnvelope signed_catalog = envelope(catalog);
  // The base64url symbols need no JSON escaping, so plain concatenation is enough.
  return R"({"payload":")" + signed_catalog.payload + R"(","signature":")" +
         signed_catalog.signature + R"("})";
}

std::string catalog_json(std::uint64_t serial, const std::string& games) {
  // `games` is inserted as it stands and must already be valid JSON.
  return R"({"serial":)" + std::to_string(serial) +
         R"(,"launcher":{"version":"1.16.0","size":3,"sha256":"abc","parts":[{"path":"/launcher/p0","size":3,"sha256":"abc"}]},"games":)" +
         games + "}";
}

}  // namespace velmora::testing
