#include "releases/catalog_signature.hpp"

#include <gtest/gtest.h>

#include <string>

#include "test_signing.hpp"

namespace velmora {
namespace {

using testing::catalog_json;
using testing::encode_base64;
using testing::TestSigningKey;

constexpr char invalid_catalog[] = "Catálogo de atualizações inválido.";
constexpr char invalid_key[] = "Chave pública inválida.";
constexpr char invalid_key_format[] = "Formato de chave pública inválido.";
constexpr char invalid_signature[] = "Assinatura inválida.";
constexpr char incomplete_catalog[] = "Catálogo incompleto.";

std::string url64(std::string_view bytes) {
  return encode_base64(bytes, Base64Alphabet::url_safe);
}

// The DER prefix of an Ed25519 SubjectPublicKeyInfo, followed by `point`.
std::string key_setting_for(std::string_view point) {
  static const std::string prefix("\x30\x2a\x30\x05\x06\x03\x2b\x65\x70\x03\x21\x00", 12);
  return encode_base64(prefix + std::string(point), Base64Alphabet::standard) + "=";
}

// S + L, little-endian, for a signature whose S is below L.
std::string with_order_added(std::string signature) {
  static constexpr unsigned char order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58,
                                              0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
                                              0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                              0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};
  unsigned carry = 0;
  for (int index = 0; index < 32; ++index) {
    unsigned sum = static_cast<unsigned char>(signature[32 + index]) + order[index] + carry;
    signature[32 + index] = static_cast<char>(sum & 0xFF);
    carry = sum >> 8;
  }
  return signature;
}

std::string flip_bit(std::string bytes, std::size_t byte, int bit) {
  bytes[byte] = static_cast<char>(bytes[byte] ^ (1 << bit));
  return bytes;
}

class CatalogSignature : public ::testing::Test {
 protected:
  TestSigningKey key;
  std::string key_setting = key.public_key_setting();
  std::string catalog = catalog_json(7, R"({"zerlin":["2.0.0",1,"a",[]]})");
  std::string signature = key.sign(catalog);
};

TEST_F(CatalogSignature, SignedCatalogVerifiesAndReads) {
  auto manifest = verify_catalog(key.envelope(catalog), key_setting);
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  EXPECT_EQ(manifest->serial, 7u);
  EXPECT_EQ(manifest->games.at("zerlin").version, "2.0.0");
  EXPECT_EQ(manifest->launcher.version, "1.16.0");
}

TEST_F(CatalogSignature, SignatureFaultsAreRefused) {
  struct Case {
    std::string name;
    std::string message;
    std::string signature_text;
  };
  const Case cases[] = {
      {"bit flipped in R", catalog, url64(flip_bit(signature, 3, 5))},
      {"bit flipped in S", catalog, url64(flip_bit(signature, 40, 1))},
      {"bit flipped in the message", flip_bit(catalog, 10, 0), url64(signature)},
      {"S plus the group order", catalog, url64(with_order_added(signature))},
      {"top bit of S set", catalog, url64(flip_bit(signature, 63, 7))},
      {"signed over the base64 text", catalog, url64(key.sign(url64(catalog)))},
      {"63 bytes", catalog, url64(signature.substr(0, 63))},
      {"65 bytes", catalog, url64(signature + "x")},
      {"empty", catalog, ""},
      {"non-zero unused bits", catalog, url64(signature).substr(0, 85) + "B"},
      {"line break inside", catalog, url64(signature).insert(40, "\n")},
      {"\"=\" inside", catalog, url64(signature).insert(40, "=")},
  };
  for (const auto& c : cases) {
    Status verified = verify_signature(key_setting, c.message, c.signature_text);
    ASSERT_FALSE(verified.ok()) << c.name;
    EXPECT_EQ(verified.error(), invalid_signature) << c.name;
  }
}

TEST_F(CatalogSignature, StandardAlphabetSignatureSymbolsAreRefused) {
  // Find a signature whose text in the standard alphabet needs "+" or "/".
  for (int serial = 0; serial < 200; ++serial) {
    std::string message = catalog_json(serial);
    std::string standard = encode_base64(key.sign(message), Base64Alphabet::standard);
    if (standard.find_first_of("+/") == std::string::npos) continue;
    EXPECT_EQ(verify_signature(key_setting, message, standard).error(), invalid_signature);
    return;
  }
  FAIL() << "no signature needed + or /";
}

TEST_F(CatalogSignature, TrailingPaddingIsDropped) {
  ManifestEnvelope envelope = key.envelope(catalog);
  for (std::string padding : {"=", "==", "==="}) {
    ManifestEnvelope padded{envelope.payload + padding, envelope.signature + padding};
    EXPECT_TRUE(verify_catalog(padded, key_setting).ok()) << padding;
  }
  ManifestEnvelope inside{envelope.payload.substr(0, 8) + "=" + envelope.payload.substr(8),
                          envelope.signature};
  EXPECT_EQ(verify_catalog(inside, key_setting).error(), invalid_catalog);
}

TEST_F(CatalogSignature, KeySettingFaults) {
  unsigned char raw[32];
  std::string der = *decode_base64(key_setting, Base64Alphabet::standard);
  std::copy(der.end() - 32, der.end(), raw);
  std::string bare = std::string(reinterpret_cast<char*>(raw), 32);
  std::string not_a_point(32, '\0');
  not_a_point[0] = 2;  // y = 2 has no x on the curve
  std::string with_other_prefix = der;
  with_other_prefix[0] = 'x';
  with_other_prefix[11] = '\x7f';

  struct Case {
    std::string name;
    std::string setting;
    std::string expected;  // empty: verifies
  };
  const Case cases[] = {
      {"bare key, 43 characters", encode_base64(bare, Base64Alphabet::standard),
       invalid_key_format},
      {"bare key, 44 characters", encode_base64(bare, Base64Alphabet::standard) + "=",
       invalid_key_format},
      {"character outside the alphabet", key_setting.substr(0, 10) + "-" + key_setting.substr(11),
       invalid_key},
      {"blank inside", key_setting.substr(0, 10) + " " + key_setting.substr(10), invalid_key},
      {"non-zero unused bits", key_setting.substr(0, 58) + "B", invalid_key},
      {"not a curve point", key_setting_for(not_a_point), invalid_key},
      {"empty", "", invalid_key_format},
      {"another prefix", encode_base64(with_other_prefix, Base64Alphabet::standard), ""},
      {"without its padding", key_setting.substr(0, 59), ""},
  };
  for (const auto& c : cases) {
    Status verified = verify_signature(c.setting, catalog, url64(signature));
    if (c.expected.empty()) {
      EXPECT_TRUE(verified.ok()) << c.name << ": " << verified.error();
    } else {
      ASSERT_FALSE(verified.ok()) << c.name;
      EXPECT_EQ(verified.error(), c.expected) << c.name;
    }
  }
}

TEST_F(CatalogSignature, KeyIsExaminedBeforeTheSignature) {
  std::string not_a_point(32, '\0');
  not_a_point[0] = 2;
  EXPECT_EQ(verify_signature(key_setting_for(not_a_point), catalog, "!").error(), invalid_key);
  EXPECT_EQ(verify_signature("AAAA", catalog, "!").error(), invalid_key_format);
}

TEST_F(CatalogSignature, CurvePointCheckMatchesKnownPoints) {
  // y = 1 (the neutral element) is a point; y = 2, 7 and 8 are not; 3 and 4 are.
  struct Case {
    unsigned char low_byte;
    bool point;
  };
  for (const Case c : {Case{1, true}, Case{2, false}, Case{3, true}, Case{4, true}, Case{7, false},
                       Case{8, false}}) {
    std::string y(32, '\0');
    y[0] = static_cast<char>(c.low_byte);
    Status verified = verify_signature(key_setting_for(y), catalog, url64(signature));
    EXPECT_EQ(verified.error() != invalid_key, c.point) << int(c.low_byte);
  }
  // y = p - 1 = -1 (a point of order 2), written out: 0xec ff .. ff 7f.
  std::string minus_one(32, '\xff');
  minus_one[0] = '\xec';
  minus_one[31] = '\x7f';
  EXPECT_EQ(verify_signature(key_setting_for(minus_one), catalog, url64(signature)).error(),
            invalid_signature);

  // Encodings that name a point only when read loosely: y = p and y = p + 1
  // (0 and 1 written above p), and x = 0 given a negative sign.
  std::string p_itself = minus_one, p_plus_one = minus_one;
  p_itself[0] = '\xed';
  p_plus_one[0] = '\xee';
  std::string negative_zero_x(32, '\0');
  negative_zero_x[0] = 1;
  negative_zero_x[31] = '\x80';
  for (const std::string& loose : {p_itself, p_plus_one, negative_zero_x}) {
    EXPECT_EQ(verify_signature(key_setting_for(loose), catalog, url64(signature)).error(),
              invalid_key);
  }
}

TEST_F(CatalogSignature, SmallOrderKeyAndRAreNotRefused) {
  // With A the neutral element, [k]A vanishes, so R = [0]B (the neutral element)
  // and S = 0 verify any message under the cofactorless rule.
  std::string neutral(32, '\0');
  neutral[0] = 1;
  std::string forged = neutral + std::string(32, '\0');
  Status verified = verify_signature(key_setting_for(neutral), "any message", url64(forged));
  EXPECT_TRUE(verified.ok()) << verified.error();
}

TEST_F(CatalogSignature, PayloadLimitComesBeforeDecoding) {
  std::string padded = catalog + std::string(75000 - catalog.size(), ' ');
  ManifestEnvelope at_limit = key.envelope(padded);
  ASSERT_EQ(at_limit.payload.size(), 100000u);
  EXPECT_TRUE(verify_catalog(at_limit, key_setting).ok());

  ManifestEnvelope over_limit{at_limit.payload + "=", at_limit.signature};
  EXPECT_EQ(verify_catalog(over_limit, key_setting).error(), invalid_catalog);
  // Even a payload that is not base64 at all fails the same way when too long.
  ManifestEnvelope junk{std::string(100001, '!'), ""};
  EXPECT_EQ(verify_catalog(junk, key_setting).error(), invalid_catalog);
}

TEST_F(CatalogSignature, CatalogMessagesInOrder) {
  ManifestEnvelope good = key.envelope(catalog);
  std::string lacking_games = R"({"serial":1,"launcher":["1",1,"a",[]]})";
  // "???" is "Pz8/" in the standard alphabet.
  std::string standard_payload =
      encode_base64(R"({"x":"???",)" + catalog.substr(1), Base64Alphabet::standard);
  ASSERT_NE(standard_payload.find('/'), std::string::npos);
  std::string leftover = good.payload + "A";
  while (leftover.size() % 4 != 1) leftover += "A";
  struct Case {
    std::string name;
    ManifestEnvelope envelope;
    std::string key;
    std::string expected;
  };
  const Case cases[] = {
      {"standard alphabet payload",
       {standard_payload, good.signature},
       key_setting,
       invalid_catalog},
      {"payload with a leftover character",
       {leftover, good.signature},
       key_setting,
       invalid_catalog},
      {"wrong key setting", good, "AAAA", invalid_key_format},
      {"signature of another text",
       {good.payload, url64(key.sign("x"))},
       key_setting,
       invalid_signature},
      {"signed, lacking games", key.envelope(lacking_games), key_setting, incomplete_catalog},
      {"signed, empty", key.envelope(""), key_setting, incomplete_catalog},
      {"signed, not JSON", key.envelope("not json"), key_setting, incomplete_catalog},
  };
  for (const auto& c : cases) {
    auto manifest = verify_catalog(c.envelope, c.key);
    ASSERT_FALSE(manifest.ok()) << c.name;
    EXPECT_EQ(manifest.error(), c.expected) << c.name;
  }
  // "ab" is "YWI"; "YWJ" carries a non-zero unused bit.
  ManifestEnvelope unused_bits{"YWJ", good.signature};
  EXPECT_EQ(verify_catalog(unused_bits, key_setting).error(), invalid_catalog);
}

}  // namespace
}  // namespace velmora
