#include "releases/package_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "releases/builtin_games.hpp"

namespace velmora {
namespace {

const std::string kSha = "0123456789ab" + std::string(52, 'c');

PackageDescriptor descriptor(std::string version, std::string sha256) {
  PackageDescriptor d;
  d.version = std::move(version);
  d.sha256 = std::move(sha256);
  d.size = 10;
  return d;
}

TEST(PackageNames, PackageIdIsTheRunnerOrABuiltInGame) {
  EXPECT_TRUE(is_valid_package_id("launcher"));
  for (const BuiltinGame& game : builtin_games()) EXPECT_TRUE(is_valid_package_id(game.id));
  for (const char* id :
       {"", "Zerlin", "zerlin ", " zerlin", "zerlin/", "../zerlin", "zerlin/..", "..", ".", "games",
        "yaskel", "ombrith", "launcher.json", "LAUNCHER", "zerlin\\x", "C:zerlin"}) {
    EXPECT_FALSE(is_valid_package_id(id)) << '"' << id << '"';
  }
  EXPECT_FALSE(is_valid_package_id(std::string("zerlin\0", 7)));
}

TEST(PackageNames, Sha256MustBeSixtyFourLowerCaseHexCharacters) {
  struct Case {
    std::string sha;
    bool valid;
  };
  const std::vector<Case> cases = {
      {std::string(64, 'a'), true},
      {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", true},
      {"0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef", false},
      {std::string(63, 'a'), false},
      {std::string(65, 'a'), false},
      {std::string(63, 'a') + "g", false},
      {std::string(63, 'a') + " ", false},
      {std::string(63, 'a') + "/", false},
      {"", false},
      {"0123456789ab", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_package_sha256(c.sha), c.valid) << c.sha;
}

TEST(PackageNames, VersionKeepsToASafeAlphabetWithoutDoubleDots) {
  struct Case {
    std::string version;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"1.4.0", true},   {"1.0.0-beta+build_7", true},
      {"V2", true},      {"1", true},
      {".", true},       {"", false},
      {"..", false},     {"1..2", false},
      {"1.2..", false},  {"1/2", false},
      {"1\\2", false},   {"1:2", false},
      {"1 2", false},    {"1.2\n", false},
      {"1.2*", false},   {"1.\xc3\xa9", false},
      {"../1.0", false}, {"1.0;rm", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_package_version(c.version), c.valid) << c.version;
}

TEST(PackageNames, AGameInstallNamesItsPlacesUnderTheDataFolder) {
  const std::filesystem::path data = "/data/Velmora Games Launcher";
  std::optional<PackagePlaces> places = package_places(data, "zerlin", descriptor("1.4.0", kSha));
  ASSERT_TRUE(places);
  EXPECT_EQ(places->home_folder, data / "games" / "zerlin");
  EXPECT_EQ(places->package_folder_name, "1.4.0-0123456789ab");
  EXPECT_EQ(places->package_folder, data / "games" / "zerlin" / "1.4.0-0123456789ab");
  EXPECT_EQ(places->download_file, data / "downloads" / ("zerlin-" + kSha + ".zip"));
  EXPECT_EQ(places->record_file, data / "zerlin.json");
  EXPECT_EQ(places->record_temp_file, data / "zerlin.json.tmp");
  EXPECT_EQ(staging_folder(*places, 1734567890123),
            data / "games" / "zerlin" / "1.4.0-0123456789ab-staging-1734567890123");
  EXPECT_EQ(replaced_folder(*places, 7),
            data / "games" / "zerlin" / "1.4.0-0123456789ab-replaced-7");
}

TEST(PackageNames, TheRunnerPackageLivesInItsOwnFolder) {
  const std::filesystem::path data = "/data";
  std::optional<PackagePlaces> places = package_places(data, "launcher", descriptor("2.0.1", kSha));
  ASSERT_TRUE(places);
  EXPECT_EQ(places->home_folder, data / "launcher");
  EXPECT_EQ(places->package_folder, data / "launcher" / "2.0.1-0123456789ab");
  EXPECT_EQ(places->download_file, data / "downloads" / ("launcher-" + kSha + ".zip"));
  EXPECT_EQ(places->record_file, data / "launcher.json");
  EXPECT_EQ(package_home_folder(data, "launcher"), data / "launcher");
  EXPECT_EQ(install_record_file(data, "launcher"), data / "launcher.json");
  EXPECT_EQ(downloads_folder(data), data / "downloads");
  EXPECT_EQ(games_folder(data), data / "games");
}

TEST(PackageNames, ADescriptorOrIdBreakingARuleHasNoNames) {
  const std::filesystem::path data = "/data";
  struct Case {
    const char* id;
    std::string version;
    std::string sha;
  };
  const std::vector<Case> cases = {
      {"zerlin", "1.0.0", std::string(64, 'A')},
      {"zerlin", "1.0.0", std::string(63, 'a')},
      {"zerlin", "1.0.0", std::string(65, 'a')},
      {"zerlin", "", kSha},
      {"zerlin", "..", kSha},
      {"zerlin", "1/0", kSha},
      {"zerlin", "1\\0", kSha},
      {"zerlin", "C:1", kSha},
      {"../zerlin", "1.0.0", kSha},
      {"yaskel", "1.0.0", kSha},
      {"", "1.0.0", kSha},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(package_places(data, c.id, descriptor(c.version, c.sha)))
        << c.id << " " << c.version << " " << c.sha;
  }
  EXPECT_FALSE(package_folder_name("1.0.0", "0123456789ab"));
  EXPECT_FALSE(package_folder_name(descriptor("..", kSha)));
  for (const char* id : {"../x", "a/b", "..", "Zerlin"}) {
    EXPECT_FALSE(package_home_folder(data, id)) << id;
    EXPECT_FALSE(install_record_file(data, id)) << id;
    EXPECT_FALSE(install_record_temp_file(data, id)) << id;
  }
}

TEST(PackageNames, EveryNameIsOneComponentOfItsFolder) {
  const std::filesystem::path data = "/data";
  for (const char* version : {"1.4.0", ".", "-1", "1.0.0+build_1", "x"}) {
    std::optional<PackagePlaces> places =
        package_places(data, "fostrel", descriptor(version, kSha));
    ASSERT_TRUE(places) << version;
    EXPECT_EQ(places->package_folder.parent_path(), places->home_folder) << version;
    EXPECT_EQ(places->package_folder.filename(), places->package_folder_name) << version;
    EXPECT_EQ(places->download_file.parent_path(), data / "downloads") << version;
    EXPECT_EQ(places->record_file.parent_path(), data) << version;
  }
}

}  // namespace
}  // namespace velmora
