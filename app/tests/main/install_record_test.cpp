/*
 * Covers the small JSON record, `<id>.json` in the data folder, that names a package's installed
 * folder and version. Writing goes through a `.tmp` file that is then moved into place, and
 * failures come back as text. Reading goes the other way: whatever is wrong with the file, the id
 * or the folder name, the result is simply an absent record. The full reader needs both members,
 * while the folder reader can do without a usable version, so the tests check the two side by
 * side.
 */
#include "releases/install_record.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_files.hpp"
#include "main/installed_game.hpp"

namespace velmora {
namespace {

using gamelist_test::read_text;
using gamelist_test::write_text;
using testing::TemporaryFolder;

TEST(InstallRecord, TextIsCompactWithFolderBeforeVersion) {
  EXPECT_EQ(install_record_text({"1.4.0-0123456789ab", "1.4.0"}),
            R"({"folder":"1.4.0-0123456789ab","version":"1.4.0"})");
  // The values are escaped as JSON: a"b is written as a\"b, and 1\2 as 1\\2.
  EXPECT_EQ(install_record_text({"a\"b", "1\\2"}), R"({"folder":"a\"b","version":"1\\2"})");
}

TEST(InstallRecord, WriteGoesThroughTheTemporaryNameAndLeavesOnlyTheRecord) {
  TemporaryFolder data;
  ASSERT_TRUE(write_install_record(data.path(), "zerlin", {"1.4.0-0123456789ab", "1.4.0"}));
  EXPECT_EQ(read_text(data.path() / "zerlin.json"),
            R"({"folder":"1.4.0-0123456789ab","version":"1.4.0"})");
  EXPECT_FALSE(std::filesystem::exists(data.path() / "zerlin.json.tmp"));

  // A second install replaces the record whole.
  ASSERT_TRUE(write_install_record(data.path(), "zerlin", {"1.5.0-ffffffffffff", "1.5.0"}));
  EXPECT_EQ(read_text(data.path() / "zerlin.json"),
            R"({"folder":"1.5.0-ffffffffffff","version":"1.5.0"})");

  // `launcher`, the game runner, is a valid id for a record although it is not a game.
  ASSERT_TRUE(write_install_record(data.path(), "launcher", {"2.0.0-aaaaaaaaaaaa", "2.0.0"}));
  EXPECT_TRUE(std::filesystem::exists(data.path() / "launcher.json"));

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(data.path())) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no fixed order, so the names are sorted before the comparison. The
  // exact list also rules out a leftover temporary file from any of the three writes.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"launcher.json", "zerlin.json"}));
}

TEST(InstallRecord, WriteFailuresCarryTheSystemsText) {
  TemporaryFolder data;
  // The writer does not create a missing data folder; it reports the system's error 2 instead.
  Status missing_folder = write_install_record(data.path() / "absent", "zerlin", {"f", "1"});
  ASSERT_FALSE(missing_folder);
  EXPECT_EQ(missing_folder.error(), "No such file or directory (os error 2)");

  // A folder in the record's place makes the move fail; the temporary file stays.
  std::filesystem::create_directories(data.path() / "movask.json" / "inside");
  // On Linux, renaming a file over a folder fails with error 21. The complete text in
  // movask.json.tmp shows that the write had succeeded and only the move failed, and the folder in
  // the way is left as it was.
  Status blocked = write_install_record(data.path(), "movask", {"f", "1"});
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "Is a directory (os error 21)");
  EXPECT_TRUE(std::filesystem::is_directory(data.path() / "movask.json"));
  EXPECT_EQ(read_text(data.path() / "movask.json.tmp"), R"({"folder":"f","version":"1"})");
}

TEST(InstallRecord, WriteRefusesAPackageIdOutsideTheRule) {
  TemporaryFolder data;
  // The extra level makes a stray write visible. Joined to `inner`, the id `../inner/zerlin` would
  // lead back to inner/zerlin.json, so a check on the final location alone would not be enough.
  std::filesystem::create_directories(data.path() / "inner");
  for (const char* id : {"../inner/zerlin", "yaskel", "", "Zerlin"}) {
    Status written = write_install_record(data.path() / "inner", id, {"f", "1"});
    ASSERT_FALSE(written) << id;
    EXPECT_EQ(written.error(), "Pacote inválido.");
  }
  EXPECT_TRUE(std::filesystem::is_empty(data.path() / "inner"));
  // The distance between the iterators counts the entries of the outer folder: `inner` and nothing
  // else.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data.path()),
                          std::filesystem::directory_iterator()),
            1);
}

// The two flags differ when the folder is usable but the version is not. A record without a folder
// does not occur, since the full record needs both.
struct ParseCase {
  const char* label;
  std::string text;
  bool has_record;  // both members as strings
  bool has_folder;  // "folder" as a string
};

TEST(InstallRecord, ReadersTakeAMalformedRecordAsAbsent) {
  // The whole text must be one valid JSON object, so even damage in an ignored member or after the
  // closing brace voids the record. Unknown members and key order do not matter. The two NUL cases
  // pass their length because a C string would end at the NUL: the object takes 28 bytes, so 29
  // includes the NUL and 31 also the two bytes after it. An escaped NUL within the version is an
  // ordinary character and is accepted.
  const std::vector<ParseCase> cases = {
      {"plain", R"({"folder":"1.0.0-aaaaaaaaaaaa","version":"1.0.0"})", true, true},
      {"other key order and blanks", "{ \"version\" : \"1\",\n \"folder\": \"f\" }\n", true, true},
      {"extra members", R"({"folder":"f","version":"1","sha256":"x","n":[1,2]})", true, true},
      {"array", R"(["f","1"])", false, false},
      {"array of the object", R"([{"folder":"f","version":"1"}])", false, false},
      {"number", "1", false, false},
      {"string", R"("f")", false, false},
      {"null", "null", false, false},
      {"version is the number 1", R"({"folder":"f","version":1})", false, true},
      {"folder is a number", R"({"folder":1,"version":"1"})", false, false},
      {"folder is null", R"({"folder":null,"version":"1"})", false, false},
      {"version missing", R"({"folder":"f"})", false, true},
      {"folder missing", R"({"version":"1"})", false, false},
      {"empty object", "{}", false, false},
      {"empty text", "", false, false},
      {"cut short", R"({"folder":"f","version":"1")", false, false},
      {"trailing garbage", R"({"folder":"f","version":"1"}x)", false, false},
      {"two values", R"({"folder":"f","version":"1"}{})", false, false},
      {"byte-order mark", "\xEF\xBB\xBF{\"folder\":\"f\",\"version\":\"1\"}", false, false},
      {"broken UTF-8 in a string", "{\"folder\":\"f\xff\",\"version\":\"1\"}", false, false},
      {"broken UTF-8 in an ignored member", "{\"folder\":\"f\",\"version\":\"1\",\"x\":\"\xc3\"}",
       false, false},
      {"number out of range elsewhere", R"({"folder":"f","version":"1","x":1e400})", false, false},
      {"NUL byte after", std::string("{\"folder\":\"f\",\"version\":\"1\"}\0", 29), false, false},
      {"NUL byte and more after", std::string("{\"folder\":\"f\",\"version\":\"1\"}\0{\xff", 31),
       false, false},
      {"escaped NUL in a member", R"({"folder":"f","version":"1\u0000"})", true, true},
  };
  for (const ParseCase& c : cases) {
    std::optional<InstallRecord> parsed = parse_install_record(c.text);
    EXPECT_EQ(parsed.has_value(), c.has_record) << c.label;

    TemporaryFolder data;
    // The same text is also read from disk, so that parsing a string and reading a file cannot
    // drift apart.
    write_text(data.path() / "talvero.json", c.text);
    std::optional<InstallRecord> read = read_install_record(data.path(), "talvero");
    EXPECT_EQ(read.has_value(), c.has_record) << c.label;
    if (read && parsed) {
      EXPECT_EQ(read->folder, parsed->folder) << c.label;
      EXPECT_EQ(read->version, parsed->version) << c.label;
    }
    // With {"folder":"f","version":1} this gives "f" while the full reader gives nothing.
    EXPECT_EQ(read_install_record_folder(data.path(), "talvero").has_value(), c.has_folder)
        << c.label;
  }
}

TEST(InstallRecord, ReadGivesTheMembersAsWritten) {
  TemporaryFolder data;
  ASSERT_TRUE(write_install_record(data.path(), "kestrom", {"1.2-0123456789ab", "1.2"}));
  std::optional<InstallRecord> read = read_install_record(data.path(), "kestrom");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->folder, "1.2-0123456789ab");
  EXPECT_EQ(read->version, "1.2");
  EXPECT_EQ(read_install_record_folder(data.path(), "kestrom"), "1.2-0123456789ab");
}

TEST(InstallRecord, AMissingOrUnreadableRecordIsAbsent) {
  TemporaryFolder data;
  EXPECT_FALSE(read_install_record(data.path(), "zerlin"));
  EXPECT_FALSE(read_install_record(data.path() / "no-such-folder", "zerlin"));
  // On Linux a folder can be opened for reading and fails only at the read, so this is a different
  // failure from a missing file.
  std::filesystem::create_directories(data.path() / "zerlin.json");
  EXPECT_FALSE(read_install_record(data.path(), "zerlin"));
  EXPECT_FALSE(read_install_record_folder(data.path(), "zerlin"));
  // A record reachable only through an id outside the rule is never read.
  write_text(data.path() / "yaskel.json", R"({"folder":"f","version":"1"})");
  // The record just written is well formed, so it is the id alone that makes both readers return
  // nothing.
  EXPECT_FALSE(read_install_record(data.path(), "yaskel"));
  EXPECT_FALSE(read_install_record_folder(data.path(), "yaskel"));
}

struct FolderCase {
  std::string folder;
  bool plain;
};

// Whatever a record names is joined under the package's home folder, so only a
// single plain name counts: anything else makes every reader take the record as
// absent, for the game runner and the games alike.
TEST(InstallRecord, AFolderThatIsNotOnePlainNameIsNoRecord) {
  // Just the exact names "." and ".." are special, so "..hidden" and "..." pass. A backslash is
  // refused as well as a slash, although Linux allows it in a file name. The NUL cases carry
  // explicit lengths: a system call would cut "..", NUL, "x" down to "..", the parent folder.
  const std::vector<FolderCase> cases = {
      {"1.4.0-0123456789ab", true},
      {"1.4.0-0123456789ab-staging-17", true},
      {"..hidden", true},
      {"a.b", true},
      {"...", true},
      {"", false},
      {".", false},
      {"..", false},
      {"../zerlin", false},
      {"a/b", false},
      {"a/", false},
      {"/", false},
      {"/tmp", false},
      {"a\\b", false},
      {"..\\x", false},
      {"\\", false},
      {std::string("f\0", 2), false},
      {std::string("..\0x", 4), false},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE("folder \"" + c.folder + "\"");
    EXPECT_EQ(is_plain_folder_name(c.folder), c.plain);
    // The version is valid throughout, so the folder name alone decides whether the record is
    // accepted.
    const std::string text = gamelist_test::record_text(c.folder, "1.4.0");
    EXPECT_EQ(parse_install_record(text).has_value(), c.plain);

    TemporaryFolder data;
    write_text(data.path() / "zerlin.json", text);
    write_text(data.path() / "launcher.json", text);
    EXPECT_EQ(read_install_record(data.path(), "zerlin").has_value(), c.plain);
    EXPECT_EQ(read_install_record_folder(data.path(), "launcher").has_value(), c.plain);
    // The game list and the start of a game see no installed game either.
    EXPECT_EQ(read_installed_game(data.path(), "zerlin").has_value(), c.plain);
  }
}

}  // namespace
}  // namespace velmora
