/*
 * Checks the preparations made at start-up: the default for a web view variable, the choice of the
 * data folder and the removal of what retired games left. Changes to the environment go through
 * ScopedEnv, which undoes them at the end of its scope. The folder tests share a root that is made
 * before and removed after each test.
 */
#include "main/startup.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Sets or clears a variable for one test and puts the old value back after it.
class ScopedEnv {
 public:
  // Only the pointer to the name is kept, so the name must outlive the object, as a literal does.
  // The old value is copied before the change, since the text getenv returned may not survive it.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  // Empty means the variable was absent, which is not the same as set to empty text; the
  // destructor then unsets it.
  std::optional<std::string> old_;
};

constexpr const char* kVariable = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";

TEST(StartupEnvironment, SetsNoSandboxOnlyWhenTheVariableIsAbsent) {
  struct Case {
    std::optional<std::string> before;
    std::string after;
  };
  // An empty value counts as present, so the second case must stay empty and get no default.
  for (const Case& c :
       {Case{std::nullopt, "--no-sandbox"}, Case{"", ""}, Case{"--disable-gpu", "--disable-gpu"}}) {
    ScopedEnv env(kVariable, c.before);
    prepare_web_view_environment();
    const char* now = ::getenv(kVariable);
    // Has to stop the test, because comparing a null pointer with a std::string is undefined.
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now, c.after);
  }
}

class StartupDataDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    root_ = fs::temp_directory_path() / ("velmora-startup-" + std::to_string(::getpid()));
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(StartupDataDir, LiesUnderTheRoamingFolder) {
  ScopedEnv config("XDG_CONFIG_HOME", root_.string());
  EXPECT_EQ(resolve_data_dir(), root_ / "Velmora Games Launcher");
}

TEST_F(StartupDataDir, FallsBackToTheCurrentFolderWithoutAKnownFolder) {
  ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  fs::path data_dir = resolve_data_dir();
  EXPECT_EQ(data_dir, fs::path(".") / "Velmora Games Launcher");

  // A file written there lands under the process's current folder.
  fs::path previous = fs::current_path();
  // The current folder belongs to the whole process, so it is changed only for the write and put
  // back before the check.
  fs::current_path(root_);
  fs::create_directories(data_dir);
  std::ofstream(data_dir / "probe.txt") << "x";
  fs::current_path(previous);
  EXPECT_TRUE(fs::exists(root_ / "Velmora Games Launcher" / "probe.txt"));
}

TEST_F(StartupDataDir, RetiredGamesLeaveNothingBehindAndOthersStay) {
  fs::path data = root_ / "data";
  // One retired game has only a package folder and the other only a record, so each kind of
  // remains must go without its counterpart.
  fs::create_directories(data / "games" / "yaskel" / "1.0.0-aaaaaaaaaaaa");
  std::ofstream(data / "games" / "yaskel" / "1.0.0-aaaaaaaaaaaa" / "desktop.mjs") << "x";
  std::ofstream(data / "ombrith.json") << "{}";
  fs::create_directories(data / "games" / "zerlin");
  std::ofstream(data / "zerlin.json") << "{}";

  remove_retired_games(data);

  EXPECT_FALSE(fs::exists(data / "games" / "yaskel"));
  EXPECT_FALSE(fs::exists(data / "ombrith.json"));
  EXPECT_TRUE(fs::exists(data / "games" / "zerlin"));
  EXPECT_TRUE(fs::exists(data / "zerlin.json"));
}

TEST_F(StartupDataDir, AFailedDeletionDoesNotStopTheOthers) {
  fs::path data = root_ / "data";
  // A folder where the record file would be cannot be deleted as a file.
  fs::create_directories(data / "yaskel.json" / "inner");
  // The record of this game cannot be deleted, yet its package folder and both remains of the
  // other game must still go.
  fs::create_directories(data / "games" / "yaskel");
  fs::create_directories(data / "games" / "ombrith");
  std::ofstream(data / "ombrith.json") << "{}";

  remove_retired_games(data);

  EXPECT_TRUE(fs::exists(data / "yaskel.json" / "inner"));
  EXPECT_FALSE(fs::exists(data / "games" / "yaskel"));
  EXPECT_FALSE(fs::exists(data / "games" / "ombrith"));
  EXPECT_FALSE(fs::exists(data / "ombrith.json"));
}

TEST_F(StartupDataDir, NothingThereIsFine) {
  remove_retired_games(root_ / "absent");
  EXPECT_FALSE(fs::exists(root_ / "absent"));
}

}  // namespace
}  // namespace velmora
