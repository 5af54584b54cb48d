/*
 * Checks how the state of an installed game is read from two places: the record in the data folder
 * and the package folder it names under games/<id>. The record alone decides whether there is a
 * game at all, along with its version and folder. The package then supplies its own version and
 * settles `valid`, so a damaged package is reported as installed but not valid. Ids are checked
 * before a path is formed, and reading leaves the disk unchanged. The main test makes a sound
 * install and spoils one thing per case.
 */
#include "main/installed_game.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game_files.hpp"

namespace velmora {
namespace {

using gamelist_test::install_game_files;
using gamelist_test::package_json_text;
using gamelist_test::record_text;
using gamelist_test::write_text;
using testing::TemporaryFolder;

namespace fs = std::filesystem;

// The JSON literals in the cases below repeat this name, so the two must be changed together.
constexpr const char* kFolder = "1.0.0-0123456789ab";

// When `installed` is false the other fields are not compared. An empty `package_version` means
// that package.json gave no version string, which differs from giving a wrong one.
struct Expect {
  bool installed;
  std::string version;  // when installed
  std::string folder;
  std::optional<std::string> package_version;
  bool valid;
};

struct Case {
  const char* label;
  // Changes a sound install of zerlin 1.0.0 in `package` (record at `data`/zerlin.json).
  std::function<void(const fs::path& data, const fs::path& package)> change;
  Expect expect;
};

TEST(InstalledGame, RecordAndPackageFolderCases) {
  // `valid` needs three things at once: a package version equal to the record's, a `main` of
  // exactly "desktop.mjs", and something existing under that name. Each package case breaks one of
  // them or shows what still passes.
  const std::vector<Case> cases = {
      {"sound install",
       [](const fs::path&, const fs::path&) {},
       {true, "1.0.0", kFolder, "1.0.0", true}},
      {"no record",
       [](const fs::path& data, const fs::path&) { fs::remove(data / "zerlin.json"); },
       {false, "", "", std::nullopt, false}},
      {"record is an array",
       [](const fs::path& data, const fs::path&) {
         write_text(data / "zerlin.json", R"(["1.0.0-0123456789ab","1.0.0"])");
       },
       {false, "", "", std::nullopt, false}},
      {"record version is the number 1",
       [](const fs::path& data, const fs::path&) {
         // A version of the wrong type voids the whole record, even though its folder is usable.
         write_text(data / "zerlin.json", R"({"folder":"1.0.0-0123456789ab","version":1})");
       },
       {false, "", "", std::nullopt, false}},
      {"record folder is a number",
       [](const fs::path& data, const fs::path&) {
         write_text(data / "zerlin.json", R"({"folder":1,"version":"1.0.0"})");
       },
       {false, "", "", std::nullopt, false}},
      {"record with extra keys",
       [](const fs::path& data, const fs::path&) {
         write_text(data / "zerlin.json",
                    R"({"installedAt":5,"folder":"1.0.0-0123456789ab","version":"1.0.0","x":{}})");
       },
       {true, "1.0.0", kFolder, "1.0.0", true}},
      {"record is not JSON",
       [](const fs::path& data, const fs::path&) { write_text(data / "zerlin.json", "folder=1"); },
       {false, "", "", std::nullopt, false}},
      {"record is a folder",
       [](const fs::path& data, const fs::path&) {
         fs::remove(data / "zerlin.json");
         // The folder takes the place of the record file, so the path exists but cannot be read as
         // text.
         fs::create_directories(data / "zerlin.json");
       },
       {false, "", "", std::nullopt, false}},
      {"package folder missing",
       [](const fs::path&, const fs::path& package) { fs::remove_all(package); },
       {true, "1.0.0", kFolder, std::nullopt, false}},
      {"record names another folder",
       [](const fs::path& data, const fs::path&) {
         // The folder is reported as the record names it, without falling back to the sound
         // package that is still on disk.
         write_text(data / "zerlin.json", record_text("1.0.0-ffffffffffff", "1.0.0"));
       },
       {true, "1.0.0", "1.0.0-ffffffffffff", std::nullopt, false}},
      {"main in another letter case",
       [](const fs::path&, const fs::path& package) {
         write_text(package / "package.json", package_json_text("1.0.0", "Desktop.mjs"));
       },
       {true, "1.0.0", kFolder, "1.0.0", false}},
      {"main with a leading folder",
       [](const fs::path&, const fs::path& package) {
         // This path leads to the same file, but `main` is compared as text and not resolved.
         write_text(package / "package.json", package_json_text("1.0.0", "./desktop.mjs"));
       },
       {true, "1.0.0", kFolder, "1.0.0", false}},
      {"main in a sub-folder",
       [](const fs::path&, const fs::path& package) {
         write_text(package / "package.json", package_json_text("1.0.0", "dist/desktop.mjs"));
       },
       {true, "1.0.0", kFolder, "1.0.0", false}},
      {"main with a trailing blank",
       [](const fs::path&, const fs::path& package) {
         write_text(package / "package.json", package_json_text("1.0.0", "desktop.mjs "));
       },
       {true, "1.0.0", kFolder, "1.0.0", false}},
      {"main missing",
       [](const fs::path&, const fs::path& package) {
         // The version is read independently of `main`, so it is still reported when `main` is
         // missing.
         write_text(package / "package.json", R"({"version":"1.0.0"})");
       },
       {true, "1.0.0", kFolder, "1.0.0", false}},
      {"main is an array",
       [](const fs::path&, const fs::path& package) {
         write_text(package / "package.json", R"({"main":["desktop.mjs"],"version":"1.0.0"})");
       },
       {true, "1.0.0", kFolder, "1.0.0", false}},
      {"package version 1.0 against the record's 1.0.0",
       [](const fs::path&, const fs::path& package) {
         // Versions are compared as strings: "1.0" and "1.0.0" differ, and no missing part is
         // filled in.
         write_text(package / "package.json", package_json_text("1.0"));
       },
       {true, "1.0.0", kFolder, "1.0", false}},
      {"package version with a blank",
       [](const fs::path&, const fs::path& package) {
         write_text(package / "package.json", package_json_text("1.0.0 "));
       },
       {true, "1.0.0", kFolder, "1.0.0 ", false}},
      {"package version is a number",
       [](const fs::path&, const fs::path& package) {
         // A number is not converted to text, so the package version is absent, not "1".
         write_text(package / "package.json", R"({"main":"desktop.mjs","version":1})");
       },
       {true, "1.0.0", kFolder, std::nullopt, false}},
      {"package.json missing",
       [](const fs::path&, const fs::path& package) { fs::remove(package / "package.json"); },
       {true, "1.0.0", kFolder, std::nullopt, false}},
      {"package.json is not JSON",
       [](const fs::path&, const fs::path& package) {
         write_text(package / "package.json", "{\"main\":\"desktop.mjs\",");
       },
       {true, "1.0.0", kFolder, std::nullopt, false}},
      {"package.json with a NUL byte after it",
       [](const fs::path&, const fs::path& package) {
         // The string is built with a count of 1 because a "\0" literal would append nothing.
         // Trailing bytes make package.json invalid, just as they do for a record.
         write_text(package / "package.json", package_json_text("1.0.0") + std::string(1, '\0'));
       },
       {true, "1.0.0", kFolder, std::nullopt, false}},
      {"package.json is an array",
       [](const fs::path&, const fs::path& package) {
         write_text(package / "package.json", R"(["desktop.mjs","1.0.0"])");
       },
       {true, "1.0.0", kFolder, std::nullopt, false}},
      {"desktop.mjs missing",
       [](const fs::path&, const fs::path& package) { fs::remove(package / "desktop.mjs"); },
       {true, "1.0.0", kFolder, "1.0.0", false}},
      {"desktop.mjs is a folder",
       [](const fs::path&, const fs::path& package) {
         fs::remove(package / "desktop.mjs");
         // Only existence is checked, not the kind of entry, so a folder named desktop.mjs passes.
         fs::create_directories(package / "desktop.mjs");
       },
       {true, "1.0.0", kFolder, "1.0.0", true}},
      {"desktop.mjs is a link to a file",
       [](const fs::path&, const fs::path& package) {
         fs::rename(package / "desktop.mjs", package / "real.mjs");
         // A relative link target is resolved from the link's own folder, so "real.mjs" finds the
         // file renamed just above.
         fs::create_symlink("real.mjs", package / "desktop.mjs");
       },
       {true, "1.0.0", kFolder, "1.0.0", true}},
      {"desktop.mjs is a dangling link",
       [](const fs::path&, const fs::path& package) {
         fs::remove(package / "desktop.mjs");
         // The existence check follows links, so a link without a target counts as a missing file.
         fs::create_symlink("gone.mjs", package / "desktop.mjs");
       },
       {true, "1.0.0", kFolder, "1.0.0", false}},
  };
  for (const Case& c : cases) {
    TemporaryFolder data;
    // Each case gets a fresh, sound install before its change is applied, so the damage does not
    // add up from case to case.
    install_game_files(data.path(), "zerlin", "1.0.0", kFolder);
    c.change(data.path(), data.path() / "games" / "zerlin" / kFolder);

    std::optional<InstalledGame> game = read_installed_game(data.path(), "zerlin");
    // An assertion is used because the fields below are read from the optional. A mismatch ends
    // the test, and the remaining cases do not run.
    ASSERT_EQ(game.has_value(), c.expect.installed) << c.label;
    if (!game) continue;
    EXPECT_EQ(game->version, c.expect.version) << c.label;
    EXPECT_EQ(game->folder, c.expect.folder) << c.label;
    EXPECT_EQ(game->package_version, c.expect.package_version) << c.label;
    EXPECT_EQ(game->valid, c.expect.valid) << c.label;
  }
}

// One game's record must not make another appear installed: with `fostrel` on disk, `zerlin` is
// still absent.
TEST(InstalledGame, EveryBuiltInGameIsReadFromItsOwnFolder) {
  TemporaryFolder data;
  install_game_files(data.path(), "fostrel", "3.1.4", "3.1.4-aaaaaaaaaaaa");
  EXPECT_FALSE(read_installed_game(data.path(), "zerlin"));
  std::optional<InstalledGame> game = read_installed_game(data.path(), "fostrel");
  ASSERT_TRUE(game);
  EXPECT_TRUE(game->valid);
  EXPECT_EQ(game->version, "3.1.4");
}

TEST(InstalledGame, AnIdOutsideTheTableFormsNoPath) {
  // Sound installs wait at every place such an id would reach if it were joined.
  TemporaryFolder root;
  const fs::path data = root.path() / "data";
  // The folder has to exist for data/../escape.json to resolve, since a path through a missing
  // folder fails whatever follows it.
  fs::create_directories(data);
  install_game_files(root.path(), "escape", "1.0.0", kFolder);  // data/../escape.json
  // The same id has a valid install record of its own, but this reader accepts games only.
  install_game_files(data, "launcher", "1.0.0", kFolder);       // the runner is no game
  install_game_files(data, "yaskel", "1.0.0", kFolder);         // a retired game
  install_game_files(data, "Zerlin", "1.0.0", kFolder);         // another letter case
  install_game_files(data / "games", "x", "1.0.0", kFolder);    // data/games/x.json
  write_text(data / ".json", record_text(kFolder, "1.0.0"));    // the empty id

  // Some ids aim at other files if joined: "../escape" at the install beside `data`, "games/x" at
  // data/games/x.json. Joining an absolute path such as "/etc/passwd" would drop the data folder
  // altogether. Others, such as " zerlin" and "Zerlin", show that ids are neither trimmed nor
  // folded to one letter case.
  for (const char* id :
       {"../escape", "..", "../data/../escape", "games/x", "games\\x", "yaskel", "launcher",
        "Zerlin", "zerlin/", "zerlin/../yaskel", "", " zerlin", "/etc/passwd", "C:zerlin"}) {
    EXPECT_FALSE(read_installed_game(data, id)) << '"' << id << '"';
  }
  // The length of 7 keeps the NUL after the six letters, so the id is not equal to "zerlin",
  // though a C string would end there.
  EXPECT_FALSE(read_installed_game(data, std::string("zerlin\0", 7)));
}

TEST(InstalledGame, AMissingDataFolderMeansNotInstalled) {
  TemporaryFolder root;
  // A missing data folder gives an empty result, not an exception, so a first start needs no
  // special case.
  EXPECT_FALSE(read_installed_game(root.path() / "absent", "zerlin"));
}

TEST(InstalledGame, TheCheckChangesNothingOnDisk) {
  TemporaryFolder data;
  install_game_files(data.path(), "movask", "2.0.0", "2.0.0-0123456789ab");
  // The snapshot pairs each path with its size. Folders are entered as 0 because file_size is not
  // meaningful for them, and sorting removes the arbitrary order of iteration.
  auto listing = [&] {
    std::vector<std::pair<std::string, std::uintmax_t>> all;
    for (const auto& entry : fs::recursive_directory_iterator(data.path())) {
      all.emplace_back(entry.path().string(), entry.is_regular_file() ? entry.file_size() : 0);
    }
    std::sort(all.begin(), all.end());
    return all;
  };
  const auto before = listing();
  // Repeated reads must keep giving the same answer, and the listing afterwards must show no
  // added, removed or resized file.
  for (int i = 0; i < 3; ++i) {
    std::optional<InstalledGame> game = read_installed_game(data.path(), "movask");
    ASSERT_TRUE(game);
    EXPECT_TRUE(game->valid);
  }
  EXPECT_EQ(listing(), before);
}

}  // namespace
}  // namespace velmora
