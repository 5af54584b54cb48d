/*
 * Checks how the configuration and downloads folders are derived from XDG_CONFIG_HOME, HOME and
 * the user-dirs.dirs file. The fixture sets both variables for each case and writes the file into
 * a temporary folder. The path to the downloads folder runs from the configuration folder to the
 * file's entry, and to Downloads under HOME when no entry is usable. The result has to be an
 * existing folder, otherwise there is none.
 */
#include "platform/known_folders.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "test_support.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;

class KnownFolders : public ::testing::Test {
 protected:
  // nullopt makes a variable absent, while "" defines it as empty. Both variables are set on each
  // call, so nothing carries over from the case before.
  void SetEnv(std::optional<std::string> config_home, std::optional<std::string> home) {
    config_home_.set(config_home);
    home_.set(home);
  }
  void WriteUserDirs(const fs::path& config_dir, const std::string& text) {
    fs::create_directories(config_dir);
    // Opening the stream truncates the file, so each call replaces the whole earlier content.
    std::ofstream(config_dir / "user-dirs.dirs", std::ios::binary) << text;
  }

  testing::TemporaryFolder temp_;
  test::EnvRestore config_home_{"XDG_CONFIG_HOME"};
  test::EnvRestore home_{"HOME"};
};

TEST_F(KnownFolders, RoamingAppData) {
  struct Case {
    std::optional<std::string> config_home;
    std::optional<std::string> home;
    std::optional<fs::path> expected;
  };
  // Only an absolute XDG_CONFIG_HOME counts, and it needs no HOME. An unset, empty or relative one
  // falls back to .config under HOME: "relative/config" with "/home/ana" gives
  // "/home/ana/.config". Without a usable HOME there is no folder at all. The paths need not
  // exist, as none of them is created here.
  const Case cases[] = {
      {"/srv/config", "/home/ana", fs::path("/srv/config")},
      {std::nullopt, "/home/ana", fs::path("/home/ana/.config")},
      {"", "/home/ana", fs::path("/home/ana/.config")},
      {"relative/config", "/home/ana", fs::path("/home/ana/.config")},
      {"/srv/config", std::nullopt, fs::path("/srv/config")},
      {std::nullopt, std::nullopt, std::nullopt},
      {"", "", std::nullopt},
      {"relative", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SetEnv(c.config_home, c.home);
    EXPECT_EQ(roaming_app_data_dir(), c.expected)
        << "XDG_CONFIG_HOME=" << c.config_home.value_or("(unset)")
        << " HOME=" << c.home.value_or("(unset)");
  }
}

TEST_F(KnownFolders, DownloadsDefaultsToTheHomeFolder) {
  fs::path home = temp_.path() / "home";
  fs::create_directories(home / "Downloads");
  SetEnv(std::nullopt, home.string());
  EXPECT_EQ(downloads_dir(), home / "Downloads");
}

TEST_F(KnownFolders, DownloadsMissingIsNeverCreated) {
  fs::path home = temp_.path() / "home";
  fs::create_directories(home);
  SetEnv(std::nullopt, home.string());
  EXPECT_EQ(downloads_dir(), std::nullopt);
  // Asking for the folder must not make it.
  EXPECT_FALSE(fs::exists(home / "Downloads"));

  // A plain file of that name is no folder.
  std::ofstream(home / "Downloads") << "x";
  EXPECT_EQ(downloads_dir(), std::nullopt);
}

TEST_F(KnownFolders, DownloadsUnavailableWithoutHomeOrConfig) {
  SetEnv(std::nullopt, std::nullopt);
  EXPECT_EQ(downloads_dir(), std::nullopt);
}

TEST_F(KnownFolders, DownloadsFromUserDirsFile) {
  fs::path home = temp_.path() / "home";
  fs::path elsewhere = temp_.path() / "elsewhere";
  fs::create_directories(home / "Downloads");
  fs::create_directories(home / "Transferências");
  fs::create_directories(home / "My \"Files\"");
  fs::create_directories(elsewhere);
  struct Case {
    std::string file;
    std::optional<fs::path> expected;
  };
  // The rows also fix the details of parsing. Blanks before the name and around the '=' are
  // allowed, and \" inside the value stands for a quote. A closing slash is dropped, which matters
  // because fs::path treats "x/" and "x" as different. $HOME has to be a whole word: "$HOMEX/y" is
  // not HOME followed by "X/y".
  const Case cases[] = {
      // As xdg-user-dirs-update writes it, with its comment lines.
      {"# This file is written by xdg-user-dirs-update\n"
       "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
       "XDG_DOWNLOAD_DIR=\"$HOME/Transferências\"\n",
       home / "Transferências"},
      {"XDG_DOWNLOAD_DIR=\"" + elsewhere.string() + "/\"\n", elsewhere},
      {"  XDG_DOWNLOAD_DIR = \"$HOME/My \\\"Files\\\"\"\n", home / "My \"Files\""},
      {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", home},
      // The last line that makes sense wins.
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\nXDG_DOWNLOAD_DIR=\"$HOME/Transferências\"\n",
       home / "Transferências"},
      // Lines that make no sense count for nothing: the default applies.
      {"XDG_DOWNLOAD_DIR=\"relative/path\"\nXDG_DOWNLOAD_DIR=$HOME/x\n"
       "XDG_DOWNLOAD_DIR=\"$HOMEX/y\"\n#XDG_DOWNLOAD_DIR=\"/\"\n",
       home / "Downloads"},
      {"", home / "Downloads"},
      // A configured folder that is missing is not replaced by the default.
      {"XDG_DOWNLOAD_DIR=\"$HOME/Missing\"\n", std::nullopt},
  };
  SetEnv(std::nullopt, home.string());
  for (const Case& c : cases) {
    // The file changes between cases while the variables stay the same, so the result has to be
    // read anew on each call and not cached.
    WriteUserDirs(home / ".config", c.file);
    EXPECT_EQ(downloads_dir(), c.expected) << c.file;
  }
}

// The file lies in a configuration folder outside HOME, so looking only in .config under HOME
// would miss it and return Downloads.
TEST_F(KnownFolders, UserDirsFileIsReadFromTheConfigFolder) {
  fs::path home = temp_.path() / "home";
  fs::path config = temp_.path() / "config";
  fs::create_directories(home / "Downloads");
  fs::create_directories(home / "Baixados");
  WriteUserDirs(config, "XDG_DOWNLOAD_DIR=\"$HOME/Baixados\"\n");
  SetEnv(config.string(), home.string());
  EXPECT_EQ(downloads_dir(), home / "Baixados");

  // An absolute entry works without HOME; a $HOME entry then counts for nothing.
  fs::path absolute = temp_.path() / "absolute";
  fs::create_directories(absolute);
  WriteUserDirs(config, "XDG_DOWNLOAD_DIR=\"" + absolute.string() + "\"\n");
  SetEnv(config.string(), std::nullopt);
  EXPECT_EQ(downloads_dir(), absolute);
  WriteUserDirs(config, "XDG_DOWNLOAD_DIR=\"$HOME/Baixados\"\n");
  // Downloads still exists under the old home folder, but with HOME unset the default cannot be
  // built either, so nothing is left to return.
  EXPECT_EQ(downloads_dir(), std::nullopt);
}

}  // namespace
}  // namespace velmora
