/*
 * Computes SHA-256 through OpenSSL's EVP calls and writes it as hexadecimal text. A digest runs
 * through start, update and finish_hex in that order, with update repeated for data that comes in
 * pieces; sha256_hex does it all for one block. The context is created by the first start and
 * reused by later ones.
 */
#include "platform/sha256.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>

namespace velmora {

namespace {

Failure openssl_failure() {
  // Takes the oldest error off this thread's OpenSSL queue; 0 means the queue is empty, hence the
  // fixed text.
  unsigned long code = ERR_get_error();
  if (code == 0) return fail("SHA-256 failed");
  char text[256] = {};
  ERR_error_string_n(code, text, sizeof text);
  return fail(text);
}

}  // namespace

void Sha256::Free::operator()(evp_md_ctx_st* ctx) const {
  EVP_MD_CTX_free(ctx);
}

Status Sha256::start() {
  if (!ctx_) ctx_.reset(EVP_MD_CTX_new());
  if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1) {
    return openssl_failure();
  }
  return {};
}

Status Sha256::update(std::string_view data) {
  if (EVP_DigestUpdate(ctx_.get(), data.data(), data.size()) != 1) return openssl_failure();
  return {};
}

Result<std::string> Sha256::finish_hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx_.get(), digest, &length) != 1) return openssl_failure();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(std::size_t{length} * 2, '\0');
  for (unsigned int i = 0; i < length; ++i) {
    // The high half of the byte comes first: 0x3a becomes "3", then "a".
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 0x0f];
  }
  return hex;
}

Result<std::string> sha256_hex(std::string_view data) {
  Sha256 digest;
  if (Status s = digest.start(); !s) return s.failure();
  if (Status s = digest.update(data); !s) return s.failure();
  return digest.finish_hex();
}

}  // namespace velmora
