/*
 * Checks the strict base64 decoder in two ways. A table fixes what it accepts and refuses in each
 * alphabet, and a round trip feeds it the output of the tests' own encoder for inputs of growing
 * length.
 */
#include "releases/strict_base64.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test_signing.hpp"

namespace velmora {
namespace {

struct DecodeCase {
  std::string text;
  Base64Alphabet alphabet;
  // std::nullopt means the text must be refused; an empty string is a successful decode of no
  // bytes.
  std::optional<std::string> bytes;
};

TEST(StrictBase64, DecodesOnlyTheCanonicalUnpaddedForm) {
  const auto standard = Base64Alphabet::standard;
  const auto url = Base64Alphabet::url_safe;
  // Trailing "=" may be missing or surplus, but the data symbols must be exact. "Zg" is 25 and 32,
  // so the last four bits are zero and it gives "f"; "Zh" ends in 33, which leaves a 1 in those
  // bits.
  const DecodeCase cases[] = {
      {"", standard, ""},
      {"=", standard, ""},
      {"====", url, ""},
      {"Zg", standard, "f"},
      {"Zg=", standard, "f"},
      {"Zg==", standard, "f"},
      {"Zg===", url, "f"},
      {"Zm8", standard, "fo"},
      {"Zm9v", standard, "foo"},
      {"Zm9vYmFy", url, "foobar"},
      {"-_-_", url, "\xfb\xff\xbf"},
      {"+/+/", standard, "\xfb\xff\xbf"},
      {"+/+/", url, std::nullopt},  // the other alphabet's symbols
      {"-_-_", standard, std::nullopt},
      {"Zh", standard, std::nullopt},  // non-zero unused bits
      {"Zm9", standard, std::nullopt},
      {"Z", standard, std::nullopt},  // one character left over
      {"Zm9vY", url, std::nullopt},
      {"Zg=Zg", standard, std::nullopt},  // "=" inside
      {"=Zg", standard, std::nullopt},
      {"Zm 9v", standard, std::nullopt},  // blanks and line breaks
      {"Zm9v\n", standard, std::nullopt},
      {" Zm9v", standard, std::nullopt},
      {"Zm9v.", url, std::nullopt},
      {std::string("Zm\0v", 4), url, std::nullopt},
  };
  for (const auto& c : cases) {
    auto decoded = decode_base64(c.text, c.alphabet);
    EXPECT_EQ(decoded, c.bytes) << '"' << c.text << '"';
  }
}

TEST(StrictBase64, RoundTripsEveryLength) {
  std::string bytes;
  for (int length = 0; length < 70; ++length) {
    for (auto alphabet : {Base64Alphabet::standard, Base64Alphabet::url_safe}) {
      auto decoded = decode_base64(testing::encode_base64(bytes, alphabet), alphabet);
      // Stops here on a refusal, since the next line dereferences the result.
      ASSERT_TRUE(decoded.has_value()) << length;
      EXPECT_EQ(*decoded, bytes);
    }
    // Grows after the check, so a pass tests exactly `length` bytes. The cast wraps: 250, then 287
    // becomes 31.
    bytes.push_back(static_cast<char>(length * 37 + 250));
  }
}

}  // namespace
}  // namespace velmora
