#include "releases/catalog_signature.hpp"

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <array>
#include <memory>

#include "releases/manifest_reader.hpp"
#include "releases/strict_base64.hpp"

namespace velmora {

namespace {

constexpr char invalid_catalog[] = "Catálogo de atualizações inválido.";
constexpr char invalid_key[] = "Chave pública inválida.";
constexpr char invalid_key_format[] = "Formato de chave pública inválido.";
constexpr char invalid_signature[] = "Assinatura inválida.";
constexpr char incomplete_catalog[] = "Catálogo incompleto.";

constexpr std::size_t spki_length = 44;  // 12-byte DER prefix + 32-byte key
constexpr std::size_t key_length = 32;
constexpr std::size_t signature_length = 64;

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* pointer) const { Free(pointer); }
};
using BigNumber = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using BigNumberContext = std::unique_ptr<BN_CTX, Deleter<BN_CTX, BN_CTX_free>>;
using PublicKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// OpenSSL creates an Ed25519 key from any 32 bytes and its key checks do not
// look at the point, so the point is decoded here with its big numbers as the
// point encoding defines it: y is the low 255 bits and must be below p, the key
// is a point exactly when x^2 = (y^2 - 1) / (d y^2 + 1) has a root modulo p, and
// x = 0 has no negative form, so its sign bit must be clear.
bool is_curve_point(const unsigned char* key) {
  std::array<unsigned char, key_length> y_bytes;
  std::copy(key, key + key_length, y_bytes.begin());
  const bool x_negative = (y_bytes[key_length - 1] & 0x80) != 0;
  y_bytes[key_length - 1] &= 0x7F;  // the top bit is the sign of x

  BigNumberContext context(BN_CTX_new());
  BigNumber p(BN_new()), d(BN_new()), y(BN_lebin2bn(y_bytes.data(), key_length, nullptr));
  BigNumber y2(BN_new()), u(BN_new()), v(BN_new()), w(BN_new()), one(BN_new());
  BigNumber numerator(BN_new()), denominator(BN_new());
  if (!context || !p || !d || !y || !y2 || !u || !v || !w || !one || !numerator || !denominator) {
    return false;
  }
  BN_CTX* ctx = context.get();
  // p = 2^255 - 19; d = -121665 / 121666 mod p.
  bool ok = BN_set_word(one.get(), 1) && BN_lshift(p.get(), one.get(), 255) &&
            BN_sub_word(p.get(), 19) && BN_set_word(numerator.get(), 121665) &&
            BN_set_word(denominator.get(), 121666) &&
            BN_mod_inverse(d.get(), denominator.get(), p.get(), ctx) != nullptr &&
            BN_mod_mul(d.get(), d.get(), numerator.get(), p.get(), ctx) &&
            BN_mod_sub(d.get(), p.get(), d.get(), p.get(), ctx) && BN_cmp(y.get(), p.get()) < 0 &&
            BN_mod_sqr(y2.get(), y.get(), p.get(), ctx) &&
            BN_mod_sub(u.get(), y2.get(), one.get(), p.get(), ctx) &&
            BN_mod_mul(v.get(), d.get(), y2.get(), p.get(), ctx) &&
            BN_mod_add(v.get(), v.get(), one.get(), p.get(), ctx) &&
            // d is not a square, so d y^2 + 1 is never zero.
            BN_mod_inverse(w.get(), v.get(), p.get(), ctx) != nullptr &&
            BN_mod_mul(w.get(), w.get(), u.get(), p.get(), ctx);
  if (!ok) return false;
  // Legendre symbol: 1 for a square, 0 for zero (x = 0), -1 for no root.
  int symbol = BN_kronecker(w.get(), p.get(), ctx);
  return symbol == 1 || (symbol == 0 && !x_negative);
}

// S must be a canonical scalar: below L = 2^252 + 27742317777372353535851937790883648493.
bool is_canonical_scalar(const unsigned char* s) {
  static constexpr std::array<unsigned char, 32> order = {
      0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
      0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};
  for (std::size_t index = order.size(); index-- > 0;) {  // little-endian: compare from the top
    if (s[index] != order[index]) return s[index] < order[index];
  }
  return false;  // equal to L
}

}  // namespace

Status verify_signature(std::string_view public_key, std::string_view message,
                        std::string_view signature) {
  auto key = decode_base64(public_key, Base64Alphabet::standard);
  if (!key) return fail(invalid_key);
  if (key->size() != spki_length) return fail(invalid_key_format);
  // Only the key itself counts; the DER prefix before it is not examined.
  const unsigned char* point = bytes_of(*key) + (spki_length - key_length);
  if (!is_curve_point(point)) return fail(invalid_key);

  auto signature_bytes = decode_base64(signature, Base64Alphabet::url_safe);
  if (!signature_bytes || signature_bytes->size() != signature_length) {
    return fail(invalid_signature);
  }
  if (!is_canonical_scalar(bytes_of(*signature_bytes) + 32)) return fail(invalid_signature);

  // OpenSSL's Ed25519 check is the cofactorless one: the encoding of [S]B - [k]A
  // must equal R byte for byte, and small-order keys and R are not refused.
  PublicKey verifying_key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, point, key_length));
  if (!verifying_key) return fail(invalid_key);
  DigestContext context(EVP_MD_CTX_new());
  if (!context ||
      EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, verifying_key.get()) != 1) {
    return fail(invalid_signature);
  }
  int verified = EVP_DigestVerify(context.get(), bytes_of(*signature_bytes), signature_length,
                                  bytes_of(message), message.size());
  if (verified != 1) return fail(invalid_signature);
  return {};
}

Result<Manifest> verify_catalog(const ManifestEnvelope& envelope, std::string_view public_key) {
  // The length comes first, so an oversized payload costs no decoding or hashing.
  if (envelope.payload.size() > kMaxCatalogPayloadLength) return fail(invalid_catalog);
  auto payload = decode_base64(envelope.payload, Base64Alphabet::url_safe);
  if (!payload) return fail(invalid_catalog);
  Status signed_by_key = verify_signature(public_key, *payload, envelope.signature);
  if (!signed_by_key) return signed_by_key.failure();
  auto manifest = read_manifest(*payload);
  if (!manifest) return fail(incomplete_catalog);
  return manifest;
}

}  // namespace velmora
