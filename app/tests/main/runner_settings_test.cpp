/*
 * Checks how a user name is put into the runner's settings, first as text and then in the file.
 * The table test hands texts to the pure function and compares the exact result, or nothing where
 * the input must be refused. The fixture tests run the file update in a temporary folder, which
 * XDG_CONFIG_HOME has to name before a path is resolved.
 */
#include "main/runner_settings.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game_files.hpp"
#include "platform/test_support.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using gamelist_test::read_text;
using gamelist_test::write_text;

struct SettingsCase {
  const char* label;
  std::string current;
  std::optional<std::string> updated;  // nothing: the file is left alone
};

TEST(RunnerSettings, OnlyNullOrAnObjectIsUpdatedAndWrittenSortedAndIndented) {
  const std::vector<SettingsCase> cases = {
      {"null becomes an object", "null", "{\n  \"username\": \"ana\"\n}"},
      {"null with blanks", " \n null \t", "{\n  \"username\": \"ana\"\n}"},
      {"an empty object", "{}", "{\n  \"username\": \"ana\"\n}"},
      {"the old name is replaced", R"({"username":{"deep":1}})", "{\n  \"username\": \"ana\"\n}"},
      {"other keys stay, sorted at every level",
       R"({"volume":0.5,"b":{"z":[],"y":{},"x":[1,{"q":null,"p":true}]},"username":"old","Z":"top"})",
       "{\n"
       "  \"Z\": \"top\",\n"
       "  \"b\": {\n"
       "    \"x\": [\n"
       "      1,\n"
       "      {\n"
       "        \"p\": true,\n"
       "        \"q\": null\n"
       "      }\n"
       "    ],\n"
       "    \"y\": {},\n"
       "    \"z\": []\n"
       "  },\n"
       "  \"username\": \"ana\",\n"
       "  \"volume\": 0.5\n"
       "}"},
      {"byte order, and text beyond ASCII as itself",
       "{\"\xC3\xA9t\xC3\xA9\":\"a\xC3\xA7\xC3\xA3o\",\"z\":\"\\u00e9\",\"a\\\"b\":\"\\n\"}",
       "{\n"
       "  \"a\\\"b\": \"\\n\",\n"
       "  \"username\": \"ana\",\n"
       "  \"z\": \"\xC3\xA9\",\n"
       "  \"\xC3\xA9t\xC3\xA9\": \"a\xC3\xA7\xC3\xA3o\"\n"
       "}"},
      {"an array", "[1,2]", std::nullopt},
      {"an empty array", "[]", std::nullopt},
      {"a string", "\"ana\"", std::nullopt},
      {"a number", "5", std::nullopt},
      {"a bool", "false", std::nullopt},
      {"not JSON", "{username: ana}", std::nullopt},
      {"cut off", "{\"a\":", std::nullopt},
      {"empty", "", std::nullopt},
      {"a byte-order mark", "\xEF\xBB\xBF{}", std::nullopt},
      {"invalid UTF-8", "{\"a\":\"\xFF\"}", std::nullopt},
      {"two values", "{} {}", std::nullopt},
  };
  // The expected value is optional, so a refused input has to give nothing at all; an empty string
  // would not match.
  for (const SettingsCase& c : cases) {
    EXPECT_EQ(runner_settings_with_username(c.current, "ana"), c.updated) << c.label;
  }
  // The quotes in the name must come out escaped, while the two UTF-8 bytes of its first letter
  // stay as they are.
  EXPECT_EQ(runner_settings_with_username("{}",
                                          "\xC3\xAB"
                                          "lla \"x\""),
            "{\n  \"username\": \"\xC3\xAB"
            "lla \\\"x\\\"\"\n}");
}

class RunnerSettingsFile : public ::testing::Test {
 protected:
  void SetUp() override { config_home.set(temp.path().string()); }

  fs::path file() const {
    return temp.path() / "Velmora Kestrom Ravel Licenciada" / "settings.json";
  }

  // Members are destroyed in reverse order, so config_home goes first, while the folder it was
  // pointed at is still held by temp.
  testing::TemporaryFolder temp;
  test::EnvRestore config_home{"XDG_CONFIG_HOME"};
};

TEST_F(RunnerSettingsFile, LivesUnderTheRoamingFolder) {
  EXPECT_EQ(runner_settings_file(), file());
}

TEST_F(RunnerSettingsFile, AMissingFileStaysMissing) {
  update_runner_settings("ana");
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_FALSE(fs::exists(file().parent_path()));
  // With the folder now present, only the file is missing, and the update must still not create
  // it.
  fs::create_directories(file().parent_path());
  update_runner_settings("ana");
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(RunnerSettingsFile, AnExistingFileIsUpdatedInPlace) {
  write_text(file(), R"({"theme":"dark"})");
  // Under the common umask 022 a new file gets 0644, so an update that writes a new file without
  // carrying the mode over would show here.
  fs::permissions(file(), fs::perms(0640));
  update_runner_settings("ana");
  EXPECT_EQ(read_text(file()), "{\n  \"theme\": \"dark\",\n  \"username\": \"ana\"\n}");
  EXPECT_EQ(fs::status(file()).permissions(), fs::perms(0640));
}

TEST_F(RunnerSettingsFile, WhatCannotBeUpdatedIsLeftAlone) {
  write_text(file(), "[\"keep\"]");
  update_runner_settings("ana");
  EXPECT_EQ(read_text(file()), "[\"keep\"]");

  fs::remove(file());
  // This makes settings.json itself a folder with something in it. The update can neither read nor
  // replace it as a file and has to return quietly.
  fs::create_directories(file() / "inside");
  update_runner_settings("ana");
  EXPECT_TRUE(fs::is_directory(file() / "inside"));
}

TEST_F(RunnerSettingsFile, NoRoamingFolderMeansNoUpdate) {
  // Both variables have to go, because HOME alone is enough to derive a configuration folder when
  // XDG_CONFIG_HOME is unset.
  test::EnvRestore home("HOME");
  config_home.set(std::nullopt);
  home.set(std::nullopt);
  EXPECT_FALSE(runner_settings_file());
  update_runner_settings("ana");  // nothing to do, nothing fails
}

}  // namespace
}  // namespace velmora
