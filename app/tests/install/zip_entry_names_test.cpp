#include "releases/zip_entry_names.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora {
namespace {

struct NameCase {
  std::string name;
  std::optional<std::string> relative;  // nothing: refused
};

class EntryNameRule : public ::testing::TestWithParam<NameCase> {};

TEST_P(EntryNameRule, RefusesRootsDrivesNulAndClimbsAndKeepsTheRest) {
  const NameCase& c = GetParam();
  std::optional<std::filesystem::path> got = entry_relative_path(c.name);
  if (!c.relative) {
    EXPECT_FALSE(got.has_value()) << "accepted: " << c.name;
  } else {
    ASSERT_TRUE(got.has_value()) << "refused: " << c.name;
    EXPECT_EQ(got->generic_string(), *c.relative) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, EntryNameRule,
    ::testing::Values(
        NameCase{"../x", std::nullopt}, NameCase{"a/../../x", std::nullopt},
        NameCase{"/a", std::nullopt}, NameCase{"\\a", std::nullopt}, NameCase{"C:a", std::nullopt},
        NameCase{"c:", std::nullopt}, NameCase{"a\\..\\..\\x", std::nullopt},
        NameCase{std::string("a\0b", 3), std::nullopt},
        NameCase{std::string("\0", 1), std::nullopt}, NameCase{"..", std::nullopt},
        NameCase{"//server/share", std::nullopt}, NameCase{"\\\\?\\C:\\x", std::nullopt},
        // a climb that comes back down still climbed above the top on the way
        NameCase{"../a/../a", std::nullopt}, NameCase{"a/./../../b/c", std::nullopt},
        NameCase{"sub/../x", "x"}, NameCase{"a/../b", "b"}, NameCase{"./a", "a"},
        NameCase{"..foo", "..foo"}, NameCase{"foo..", "foo.."}, NameCase{"a/..b/c", "a/..b/c"},
        NameCase{"a\\b\\c.txt", "a/b/c.txt"}, NameCase{"a//b///c", "a/b/c"},
        NameCase{"dir\\", "dir"}, NameCase{"dir/", "dir"}, NameCase{"./", ""}, NameCase{"a/..", ""},
        NameCase{"1:a", "1:a"}, NameCase{"a:b", std::nullopt}, NameCase{"ab:c", "ab:c"},
        NameCase{"desktop.mjs", "desktop.mjs"}));

TEST(EntryNameKind, DirectoryEntriesEndWithEitherSeparator) {
  EXPECT_TRUE(is_directory_entry_name("a/"));
  EXPECT_TRUE(is_directory_entry_name("a\\"));
  EXPECT_TRUE(is_directory_entry_name("a/b\\"));
  EXPECT_FALSE(is_directory_entry_name("a"));
  EXPECT_FALSE(is_directory_entry_name("a/b"));
  EXPECT_FALSE(is_directory_entry_name(""));
}

TEST(EntryNameDecoding, UnflaggedNamesAreCodePage437) {
  // 0x80 Ç, 0x82 é, 0xE1 ß, 0xFF no-break space, 0xB0 light shade
  EXPECT_EQ(decode_entry_name("caf\x82.txt", false), "caf\xC3\xA9.txt");
  EXPECT_EQ(decode_entry_name("\x80\xE1\xFF\xB0", false), "\xC3\x87\xC3\x9F\xC2\xA0\xE2\x96\x91");
  // UTF-8 bytes without the flag are read as code page 437, as the format says
  EXPECT_EQ(decode_entry_name("\xC3\xA9", false), "\xE2\x94\x9C\xE2\x8C\x90");
  // the lower half stands as it is, NUL and control codes included
  EXPECT_EQ(decode_entry_name(std::string("a\0\x1A\x7F", 4), false), std::string("a\0\x1A\x7F", 4));
}

TEST(EntryNameDecoding, FlaggedNamesAreTakenAsUtf8) {
  EXPECT_EQ(decode_entry_name("caf\xC3\xA9.txt", true), "caf\xC3\xA9.txt");
  EXPECT_EQ(decode_entry_name("plain.txt", true), "plain.txt");
}

}  // namespace
}  // namespace velmora
