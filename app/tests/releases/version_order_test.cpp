/*
 * Fixes how version texts are read and compared. The first test pins the three numbers that a text
 * yields, however malformed it is; the second pins which of two texts counts as newer, with
 * answers that follow from those readings.
 */
#include "releases/version_order.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

struct ReadingCase {
  std::string text;
  VersionNumbers numbers;
};

TEST(VersionOrder, ReadsEachTextAsThreeNumbers) {
  // The largest 64-bit value; one more no longer fits and reads as 0 rather than being clamped.
  constexpr std::uint64_t max = 18446744073709551615ULL;
  // Each field between dots stands alone: one that is not entirely digits, after at most one "+",
  // reads as 0 and leaves its neighbours intact. So "1.2.3-beta" gives 1, 2, 0. Missing fields are
  // 0 and a fourth is ignored.
  const ReadingCase cases[] = {
      {"1.15.0", {1, 15, 0}},
      {"1.2", {1, 2, 0}},
      {"1.2.3.4", {1, 2, 3}},
      {"1.2.3-beta", {1, 2, 0}},
      {"V1.0.0", {0, 0, 0}},
      {"+5.1.0", {5, 1, 0}},
      {"-1.0.0", {0, 0, 0}},
      {"1..3", {1, 0, 3}},
      {"007.1.0", {7, 1, 0}},
      {"18446744073709551616.1", {0, 1, 0}},
      {"18446744073709551615.0.1", {max, 0, 1}},
      {" 1.2.3", {0, 2, 3}},
      {"1.2.3 ", {1, 2, 0}},
      {"", {0, 0, 0}},
      {".", {0, 0, 0}},
      {".2.3", {0, 2, 3}},
      {"1.2.", {1, 2, 0}},
      {"+.1.+", {0, 1, 0}},
      {"-.1.2", {0, 1, 2}},
      {"++1.2.3", {0, 2, 3}},
      {"1+.2.3", {0, 2, 3}},
      {"00000000000000000000001.2.3", {1, 2, 3}},
      {"99999999999999999999.2.3", {0, 2, 3}},
      {"1.2.3x", {1, 2, 0}},
      {"\xef\xbc\x91.2.3", {0, 2, 3}},  // a full-width digit is not an ASCII digit
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_version(c.text), c.numbers) << '"' << c.text << '"';
  }
}

struct OrderCase {
  std::string candidate;
  std::string reference;
  // Strictly newer: equal readings give false in both directions.
  bool newer;
};

TEST(VersionOrder, DecidesByTheFirstNumberThatDiffers) {
  // "1.2.3" beats "1.2.3-beta" because 3 is compared with 0, and "V2.0.0" loses to "1.0.0" because
  // its first field reads as 0.
  const OrderCase cases[] = {
      {"1.10.0", "1.9.9", true},
      {"2.0.0", "1.99.99", true},
      {"1.2.3", "1.2.3-beta", true},
      {"1.2", "1.2.0", false},
      {"1.2.3-beta", "1.2.0", false},
      {"1.0.0.5", "1.0.0", false},
      {"V2.0.0", "1.0.0", false},
      {"1.9.9", "1.10.0", false},
      {"1.10.0", "1.9.0", true},
      {"1.2.3", "1.2.3", false},
      {"1.2.3.9", "1.2.3.1", false},
      {"1.2.3.1", "1.2.3.9", false},
      {"1.2.x", "1.2.0", false},
      {"1.2.0", "1.2.x", false},
      {"V9.0.0", "0.0.1", false},
      {"0.0.1", "V9.0.0", true},
      {"18446744073709551615.0.0", "18446744073709551614.9.9", true},
      {"18446744073709551616.0.0", "1.0.0", false},
      {"1.16.0", "1.15.0", true},
      {"1.15.0", "1.15.0", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_newer(c.candidate, c.reference), c.newer)
        << '"' << c.candidate << "\" vs \"" << c.reference << '"';
  }
}

}  // namespace
}  // namespace velmora
