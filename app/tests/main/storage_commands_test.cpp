/*
 * Checks how folder sizes are measured and how the storage commands answer and change the data
 * folder. The size tests call directory_size directly. The command tests lay out files, send a
 * command through the host, and compare the JSON answer, the files left and the events in the
 * sink. Running and starting games are set up in the state that the host shares with its commands.
 * Tests with closed folders give up root's rights for the measured call, because permission bits
 * do not hold root back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game_files.hpp"
#include "main/directory_size.hpp"
#include "main/game_start_claim.hpp"
#include "support/recording_sink.hpp"
#include "test_invocation.hpp"
#include "unprivileged.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using gamelist_test::install_game_files;
using gamelist_test::write_text;
using testing::Answer;
using testing::TemporaryFolder;
using testing::TestHost;
using testing::Unprivileged;

// The size of the link itself, since lstat does not follow it; for a symbolic link that is the
// length of its target path. If lstat fails, the failure is recorded and the zeroed struct gives
// 0.
std::uint64_t link_size(const fs::path& link) {
  struct stat info {};
  EXPECT_EQ(::lstat(link.c_str(), &info), 0) << link;
  return static_cast<std::uint64_t>(info.st_size);
}

TEST(DirectorySize, CountsEveryFileBelowTheFolder) {
  TemporaryFolder temp;
  write_text(temp.path() / "a.bin", std::string(1000, 'a'));
  write_text(temp.path() / "x" / "b.bin", std::string(20, 'b'));
  write_text(temp.path() / "x" / "y" / "z" / "c.bin", std::string(3, 'c'));
  write_text(temp.path() / "x" / "empty.bin", "");
  fs::create_directories(temp.path() / "empty folder");
  // The sum is 1000 + 20 + 3 = 1023, and from "x" down 20 + 3 = 23. The empty file and the empty
  // folder add nothing, so lengths are counted and not disk blocks.
  EXPECT_EQ(directory_size(temp.path()), 1023u);
  EXPECT_EQ(directory_size(temp.path() / "x"), 23u);
}

TEST(DirectorySize, WhatCannotBeListedCountsZero) {
  TemporaryFolder temp;
  write_text(temp.path() / "file.bin", "12345");
  EXPECT_EQ(directory_size(temp.path() / "missing"), 0u);
  // A plain file is not a folder that can be listed, so its five bytes do not count.
  EXPECT_EQ(directory_size(temp.path() / "file.bin"), 0u);
  EXPECT_EQ(directory_size(""), 0u);
}

TEST(DirectorySize, ALinkToALargeFolderCountsAsTheLinkOnly) {
  TemporaryFolder temp;
  const fs::path large = temp.path() / "large";
  fs::create_directories(large);
  // Sparse: a large size without the disk space.
  write_text(large / "big.bin", "");
  // Following either link to this file or its folder would add 536870912 bytes, which stands out
  // clearly against the few bytes of the links.
  fs::resize_file(large / "big.bin", 512ull * 1024 * 1024);
  write_text(large / "inner" / "more.bin", std::string(100, 'm'));

  const fs::path home = temp.path() / "data" / "games" / "zerlin";
  write_text(home / "1.0.0-aaaaaaaaaaaa" / "desktop.mjs", std::string(10, 'd'));
  fs::create_directory_symlink(large, home / "junction");
  fs::create_symlink(large / "big.bin", home / "file link");
  fs::create_symlink(temp.path() / "nowhere", home / "dangling");
  // A link to its own parent must not make the walk go round.
  fs::create_directory_symlink(home, home / "1.0.0-aaaaaaaaaaaa" / "loop");

  const std::uint64_t links = link_size(home / "junction") + link_size(home / "file link") +
                              link_size(home / "dangling") +
                              link_size(home / "1.0.0-aaaaaaaaaaaa" / "loop");
  // If the links had no size, the next check could not tell a walk that counts them from one that
  // leaves them out.
  EXPECT_GT(links, 0u);
  // The 10 bytes are "desktop.mjs", the only regular file that really lies below this folder.
  EXPECT_EQ(directory_size(home), 10u + links);
}

TEST(DirectorySize, AnUnreadableFolderCountsZeroAndItsSiblingsStillCount) {
  TemporaryFolder temp;
  // The measuring is done later with lower rights, so the way into the temporary folder has to be
  // opened first.
  Unprivileged::open_to_everyone(temp.path());
  const fs::path home = temp.path() / "home";
  write_text(home / "a" / "one.bin", std::string(7, '1'));
  write_text(home / "locked" / "hidden.bin", std::string(5000, 'h'));
  write_text(home / "locked" / "deeper" / "hidden.bin", std::string(5000, 'h'));
  write_text(home / "z" / "two.bin", std::string(30, '2'));
  write_text(home / "three.bin", std::string(400, '3'));
  // Mode 0 takes away both listing and entering, so neither the file in this folder nor the one
  // deeper down can be reached.
  ASSERT_EQ(::chmod((home / "locked").c_str(), 0), 0);

  std::uint64_t size = 0;
  {
    // Lives only as long as the measurement. The chmod after the block opens the folder again so
    // that the tree can be cleared away.
    Unprivileged unprivileged;
    if (!unprivileged.ok()) GTEST_SKIP() << "cannot give up root's rights here";
    size = directory_size(home);
  }
  ::chmod((home / "locked").c_str(), 0755);
  // 7 + 30 + 400 = 437. The 10000 bytes behind the locked folder are missing, but "z" and
  // "three.bin" count, so the walk went on after the error.
  EXPECT_EQ(size, 437u);
}

class StorageCommands : public ::testing::Test {
 protected:
  fs::path data() const { return temp.path() / "data"; }

  std::optional<Answer> invoke(const std::string& command, const std::string& id) {
    return host.invoke(command, {{"id", id}});
  }

  // Must stay above host: members are initialized in the order they are declared, and the
  // initializer of host calls data(), which reads temp. The data folder itself is not created
  // here.
  TemporaryFolder temp;
  TestHost host{data()};
  std::shared_ptr<testing::RecordingSink> sink = std::make_shared<testing::RecordingSink>();

  // Commands send their events through host.app, so the recording sink has to be in place before
  // the test body invokes one.
  void SetUp() override { host.app = sink; }
};

TEST_F(StorageCommands, GameStorageMeasuresAGameOrTheDownloadFolderAndNothingElse) {
  install_game_files(data(), "movask", "1.0.0", "1.0.0-aaaaaaaaaaaa");
  write_text(data() / "games" / "movask" / "1.0.0-aaaaaaaaaaaa" / "cover.bin",
             std::string(900, 'c'));
  write_text(data() / "downloads" / "zerlin-x.zip", std::string(4096, 'z'));
  write_text(data() / "launcher" / "1.0.0-bbbbbbbbbbbb" / "Velmora Games.exe",
             std::string(77, 'r'));
  // Real folders stand where "x" and "../../x" would lead from the games folder. An id joined to
  // the path unchecked would answer 55 or 66 instead of 0.
  write_text(data() / "games" / "x" / "outside.bin", std::string(55, 'x'));
  write_text(temp.path() / "x" / "outside.bin", std::string(66, 'x'));
  // Measured and not written out as a number, because install_game_files puts files of its own
  // beside the 900 bytes of the cover.
  const std::uint64_t movask = directory_size(data() / "games" / "movask");
  EXPECT_GT(movask, 900u);

  struct Case {
    const char* id;
    std::uint64_t bytes;
  };
  const Case cases[] = {
      {"movask", movask}, {"cache", 4096}, {"zerlin", 0},  // no home folder
      {"launcher", 0},    {"x", 0},        {"../x", 0},   {"../../x", 0},     {"", 0},
      {".", 0},           {"Movask", 0},   {"cache ", 0}, {"movask/../x", 0}, {"games", 0},
      {"downloads", 0},
  };
  // Ids have to match exactly: "cache" answers 4096 but "cache " answers 0. An unknown id is no
  // error either; it resolves with 0, even for "launcher", whose folder does hold 77 bytes.
  for (const Case& c : cases) {
    std::optional<Answer> answer = invoke("game_storage", c.id);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->resolved) << c.id;
    EXPECT_EQ(answer->json, std::to_string(c.bytes)) << '"' << c.id << '"';
  }
  EXPECT_TRUE(sink->events().empty());
}

TEST_F(StorageCommands, UninstallRemovesTheRecordAndEveryPackageFolderOfTheGame) {
  install_game_files(data(), "talvero", "2.0.0", "2.0.0-aaaaaaaaaaaa");
  // Neither this folder nor the next is the installed package. Both must go too, so removing only
  // the installed package's folder would not be enough.
  fs::create_directories(data() / "games" / "talvero" / "2.0.0-aaaaaaaaaaaa-staging-17");
  fs::create_directories(data() / "games" / "talvero" / "1.0.0-cccccccccccc-replaced-9");
  install_game_files(data(), "zerlin", "1.0.0", "1.0.0-bbbbbbbbbbbb");
  write_text(data() / "downloads" / "talvero-dd.zip", "zip");
  write_text(data() / "launcher.json", "{}");
  write_text(data() / "launcher" / "1.0.0-eeeeeeeeeeee" / "Velmora Games.exe", "exe");
  write_text(data() / "releases.json", "{}");
  write_text(data() / "streamer.json", R"({"username":"ana"})");

  std::optional<Answer> answer = invoke("uninstall_game", "talvero");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->resolved);
  EXPECT_EQ(answer->json, "true");
  EXPECT_FALSE(fs::exists(data() / "talvero.json"));
  EXPECT_FALSE(fs::exists(data() / "games" / "talvero"));
  // The download stays although it carries the game's name, because emptying that folder is left
  // to clean_cache.
  for (const char* kept :
       {"zerlin.json", "games/zerlin/1.0.0-bbbbbbbbbbbb/desktop.mjs", "downloads/talvero-dd.zip",
        "launcher.json", "launcher/1.0.0-eeeeeeeeeeee/Velmora Games.exe", "releases.json",
        "streamer.json"}) {
    EXPECT_TRUE(fs::exists(data() / kept)) << kept;
  }
  ASSERT_EQ(sink->events().size(), 1u);
  EXPECT_EQ(sink->events()[0].name, "catalog-changed");
  EXPECT_EQ(sink->events()[0].payload, "null");
}

TEST_F(StorageCommands, UninstallOfAGameThatIsNotInstalledStillAnswersTrue) {
  std::optional<Answer> answer = invoke("uninstall_game", "fostrel");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->json, "true");
  // The page is told of a change even though there was nothing to remove.
  EXPECT_EQ(sink->events().size(), 1u);
  // The command must not create the data folder as a side effect.
  EXPECT_FALSE(fs::exists(data()));
}

TEST_F(StorageCommands, UninstallOfARunningOrStartingGameIsRefusedAndTouchesNothing) {
  install_game_files(data(), "kestrom", "1.0.0", "1.0.0-aaaaaaaaaaaa");
  {
    // The lock is confined to this block so that it is free again when the command looks at the
    // running games itself.
    std::lock_guard lock(host.state->running_games->mutex);
    host.state->running_games->by_id["kestrom"] = 4242;
  }
  std::optional<Answer> running = invoke("uninstall_game", "kestrom");
  ASSERT_TRUE(running);
  EXPECT_FALSE(running->resolved);
  EXPECT_EQ(running->json, "\"Feche este jogo antes de desinstalá-lo.\"");
  {
    std::lock_guard lock(host.state->running_games->mutex);
    host.state->running_games->by_id.clear();
  }

  {
    // by_id is empty by now, so only this claim can cause the refusal. It is held until the block
    // ends, after which the uninstall at the end of the test goes through.
    std::optional<GameStartClaim> starting =
        GameStartClaim::take(host.state->running_games, "kestrom");
    ASSERT_TRUE(starting);
    std::optional<Answer> refused = invoke("uninstall_game", "kestrom");
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->resolved);
    EXPECT_EQ(refused->json, "\"Feche este jogo antes de desinstalá-lo.\"");
  }
  EXPECT_TRUE(fs::exists(data() / "kestrom.json"));
  EXPECT_TRUE(fs::exists(data() / "games" / "kestrom" / "1.0.0-aaaaaaaaaaaa" / "desktop.mjs"));
  EXPECT_TRUE(sink->events().empty());

  // Once the game is neither running nor starting, it goes.
  EXPECT_EQ(invoke("uninstall_game", "kestrom")->json, "true");
  EXPECT_FALSE(fs::exists(data() / "kestrom.json"));
}

TEST_F(StorageCommands, UninstallWithAnIdOutsideTheTableTouchesNothing) {
  // What a path-like id would reach, inside the data folder and beside it.
  const std::vector<std::string> places = {"x.json",
                                           "games/x/keep.bin",
                                           "../x.json",
                                           "../x/keep.bin",
                                           "launcher.json",
                                           "launcher/1.0.0-eeeeeeeeeeee/Velmora Games.exe",
                                           "games/zerlin/keep.bin",
                                           "zerlin.json"};
  // Paths with ".." land beside the data folder, so a deletion that climbs out of it would be
  // noticed as well.
  for (const std::string& place : places) write_text(data() / place, "keep");
  // None of these is the exact id of a game: "ZERLIN" and "zerlin " must not reach the files of
  // "zerlin". The answer is still true, so it alone does not show that something was removed.
  for (const char* id : {"../x", "x", "..", "launcher", "", "games/../x", "ZERLIN", "zerlin ",
                         "/tmp", "../games/zerlin"}) {
    std::optional<Answer> answer = invoke("uninstall_game", id);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->json, "true") << id;
  }
  for (const std::string& place : places) {
    EXPECT_TRUE(fs::exists(data() / place)) << place;
  }
}

TEST_F(StorageCommands, CleanCacheWithoutADownloadFolderAnswersZeroAndLeavesAnEmptyOne) {
  std::optional<Answer> answer = host.invoke("clean_cache");
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->resolved);
  EXPECT_EQ(answer->json, "0");
  // The folder was absent before the call, so the command has to create it and not merely empty
  // it.
  EXPECT_TRUE(fs::is_directory(data() / "downloads"));
  EXPECT_TRUE(fs::is_empty(data() / "downloads"));
  EXPECT_TRUE(sink->events().empty());
}

TEST_F(StorageCommands, CleanCacheAnswersWhatTheFolderHeldAndEmptiesIt) {
  write_text(data() / "downloads" / "zerlin-aa.zip", std::string(3000, 'z'));
  write_text(data() / "downloads" / "left" / "over.part", std::string(12, 'o'));
  install_game_files(data(), "zerlin", "1.0.0", "1.0.0-aaaaaaaaaaaa");
  std::optional<Answer> answer = host.invoke("clean_cache");
  ASSERT_TRUE(answer);
  // 3000 + 12 = 3012, so files in subfolders count too.
  EXPECT_EQ(answer->json, "3012");
  EXPECT_TRUE(fs::is_directory(data() / "downloads"));
  EXPECT_TRUE(fs::is_empty(data() / "downloads"));
  EXPECT_TRUE(fs::exists(data() / "zerlin.json"));
  // The second call finds the folder already emptied and has nothing left to count.
  EXPECT_EQ(host.invoke("clean_cache")->json, "0");
}

TEST_F(StorageCommands, CleanCacheLeavesALinkedFolderAloneAndCountsTheLink) {
  write_text(temp.path() / "elsewhere" / "precious.bin", std::string(5000, 'p'));
  fs::create_directories(data() / "downloads");
  fs::create_directory_symlink(temp.path() / "elsewhere", data() / "downloads" / "link");
  std::optional<Answer> answer = host.invoke("clean_cache");
  ASSERT_TRUE(answer);
  // A symbolic link is as large as its target path is long, so the answer is the length of that
  // path and not the 5000 bytes behind it.
  EXPECT_EQ(answer->json, std::to_string((temp.path() / "elsewhere").string().size()));
  EXPECT_TRUE(fs::exists(temp.path() / "elsewhere" / "precious.bin"));
  EXPECT_TRUE(fs::is_empty(data() / "downloads"));
}

TEST_F(StorageCommands, CleanCacheAnswersTheSizeBeforeEvenWhenAFileCannotBeDeleted) {
  Unprivileged::open_to_everyone(temp.path());
  write_text(data() / "downloads" / "zerlin-aa.zip", std::string(3000, 'z'));
  write_text(data() / "downloads" / "locked" / "held.zip", std::string(200, 'h'));
  // These folders were made after the first call and need opening on their own. Without write
  // access to "downloads" the deletable file could not be removed either.
  Unprivileged::open_to_everyone(data());
  Unprivileged::open_to_everyone(data() / "downloads");
  // Mode 0555 still allows listing, so "held.zip" is measured, but removing an entry needs write
  // access to its folder, so it cannot be deleted.
  ASSERT_EQ(::chmod((data() / "downloads" / "locked").c_str(), 0555), 0);

  std::optional<Answer> answer;
  {
    Unprivileged unprivileged;
    if (!unprivileged.ok()) GTEST_SKIP() << "cannot give up root's rights here";
    answer = host.invoke("clean_cache");
  }
  ::chmod((data() / "downloads" / "locked").c_str(), 0755);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->resolved);
  // 3000 + 200 = 3200: the answer is the size found before deleting, including the 200 bytes that
  // stay. It is not the number of bytes freed.
  EXPECT_EQ(answer->json, "3200");
  // The locked file must not keep the command from deleting what it can.
  EXPECT_FALSE(fs::exists(data() / "downloads" / "zerlin-aa.zip"));
  EXPECT_TRUE(fs::exists(data() / "downloads" / "locked" / "held.zip"));
}

}  // namespace
}  // namespace velmora
