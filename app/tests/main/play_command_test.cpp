#include "main/commands/play_command.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game_files.hpp"
#include "game_start_support.hpp"
#include "main/installed_game.hpp"
#include "published_release.hpp"
#include "releases/manifest_fetch.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::count_events;
using testing::lines_of;
using testing::running_copy;
using testing::wait_until;

std::string play_answer(bool ok, const std::string& message) {
  return nlohmann::ordered_json{{"ok", ok}, {"message", message}}.dump(-1, ' ', false);
}

// `play` through the dispatcher, with the runner found, or fetched and
// installed, by the real runner check against the test release service.
class PlayCommand : public runner_test::PublishedRelease {
 protected:
  void SetUp() override { config_home.set((temp.path() / "config").string()); }

  void TearDown() override {
    // End every runner this test started, wherever its package folder is.
    std::error_code ignored;
    if (fs::is_directory(data / "launcher", ignored)) {
      for (const auto& entry : fs::directory_iterator(data / "launcher")) {
        if (entry.is_directory()) gamelist_test::write_text(entry.path() / "release", "");
      }
    }
    EXPECT_TRUE(wait_until([&] { return running_copy(*host.state->running_games).empty(); }));
  }

  // A runner package whose "Velmora Games.exe" is the test runner.
  PackageDescriptor publish_test_runner(const std::string& version) {
    return publish_package(
        "launcher", version,
        {{runner_test::kRunnerExe, gamelist_test::read_text(RUNNER_CHILD_PATH)}});
  }

  fs::path runner_folder(const PackageDescriptor& runner) const {
    return data / "launcher" / (runner.version + "-" + runner.sha256.substr(0, 12));
  }

  std::uint32_t pid_of(const std::string& id) {
    auto running = running_copy(*host.state->running_games);
    auto found = running.find(id);
    return found == running.end() ? 0 : found->second;
  }

  test::EnvRestore config_home{"XDG_CONFIG_HOME"};
};

TEST_F(PlayCommand, InstallThenPlayEndToEnd) {
  const PackageDescriptor runner = publish_test_runner("1.15.0");
  serve(catalog(1, runner, {{"kestrom", publish_game("kestrom", "3.1.0")}}));
  ASSERT_TRUE(invoke("set_streamer", {{"user", " @@ana.live "}}).resolved);

  testing::Answer installed = invoke("install_game", {{"id", "kestrom"}});
  ASSERT_TRUE(installed.resolved) << installed.json;
  EXPECT_EQ(installed.json, "\"3.1.0\"");
  const std::size_t events_before = sink->events().size();

  testing::Answer played = invoke("play", {{"id", "kestrom"}});
  ASSERT_TRUE(played.resolved);
  EXPECT_EQ(played.json, play_answer(true, "Abrindo Kestrom Vailen…"));

  const std::uint32_t pid = pid_of("kestrom");
  ASSERT_NE(pid, 0u);
  const fs::path folder = runner_folder(runner);
  const fs::path report = folder / ("report-" + std::to_string(pid) + ".txt");
  ASSERT_TRUE(wait_until([&] { return fs::exists(report); }));
  const std::vector<std::string> lines = lines_of(gamelist_test::read_text(report));
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "argc=1");
  EXPECT_EQ(lines[1], "arg=--velmora-game=kestrom");
  EXPECT_EQ(lines[2], "cwd=" + folder.string());
  EXPECT_EQ(lines[3], "VELMORA_TIKTOK_USER=ana.live");
  EXPECT_EQ(lines[4], "TIKTOK_USER=ana.live");
  EXPECT_EQ(lines[5], "TIKTOK_USERNAME=ana.live");

  nlohmann::json list = nlohmann::json::parse(invoke("catalog").json);
  EXPECT_TRUE(list[3]["running"].get<bool>());
  // No second start while it runs.
  EXPECT_EQ(invoke("play", {{"id", "kestrom"}}).json,
            play_answer(false, "Este jogo já está aberto. Use sua janela na barra de tarefas."));
  EXPECT_FALSE(invoke("uninstall_game", {{"id", "kestrom"}}).resolved);

  gamelist_test::write_text(folder / ("release-" + std::to_string(pid)), "");
  ASSERT_TRUE(wait_until([&] { return pid_of("kestrom") == 0; }));
  ASSERT_TRUE(wait_until([&] { return sink->events().size() == events_before + 2; }));
  for (std::size_t i = events_before; i < events_before + 2; ++i) {
    EXPECT_EQ(sink->events()[i].name, "catalog-changed");
    EXPECT_EQ(sink->events()[i].payload, "null");
  }
  list = nlohmann::json::parse(invoke("catalog").json);
  EXPECT_FALSE(list[3]["running"].get<bool>());
  EXPECT_EQ(lines_of(gamelist_test::read_text(folder / "starts.log")).size(), 1u);
}

// The run command's demo runner as the runner package: it finds the game from
// the id in the data folder under the configuration folder, reports what it
// got in its own settings folder and, without a display, ends at once.
TEST_F(PlayCommand, TheDemoRunnerFindsTheGameAndReportsTheIdAndTheUserName) {
  const fs::path config = temp.path() / "config";
  fs::create_directories(config);
  fs::create_directory_symlink(data, config / "Velmora Games Launcher");
  const fs::path runner_folder = config / "Velmora Kestrom Ravel Licenciada";
  gamelist_test::write_text(runner_folder / "settings.json", "null");
  test::EnvRestore display("DISPLAY");
  test::EnvRestore wayland("WAYLAND_DISPLAY");
  display.set(std::nullopt);
  wayland.set(std::nullopt);

  serve(catalog(
      1,
      publish_package("launcher", "1.15.0",
                      {{runner_test::kRunnerExe, gamelist_test::read_text(DEMO_RUNNER_PATH)}}),
      {{"sarnith", publish_game("sarnith", "2.0.0")}}));
  ASSERT_TRUE(invoke("set_streamer", {{"user", "@ëlla"}}).resolved);
  testing::Answer installed = invoke("install_game", {{"id", "sarnith"}});
  ASSERT_TRUE(installed.resolved) << installed.json;
  const std::size_t events_before = sink->events().size();

  testing::Answer played = invoke("play", {{"id", "sarnith"}});
  EXPECT_EQ(played.json, play_answer(true, "Abrindo Sarnith Melor…"));

  // It ends by itself; its end is the second catalog-changed of the start.
  ASSERT_TRUE(wait_until([&] { return sink->events().size() == events_before + 2; }));
  EXPECT_EQ(sink->events()[events_before + 1].name, "catalog-changed");
  EXPECT_TRUE(running_copy(*host.state->running_games).empty());

  const std::vector<std::string> log =
      lines_of(gamelist_test::read_text(runner_folder / "demo-runner.log"));
  ASSERT_EQ(log.size(), 1u);
  const nlohmann::json report = nlohmann::json::parse(log[0]);
  EXPECT_EQ(report["game"], "sarnith");
  EXPECT_EQ(report["user"], "ëlla");
  std::optional<InstalledGame> game = read_installed_game(data, "sarnith");
  ASSERT_TRUE(game);
  const std::string folder = game->folder;
  EXPECT_EQ(report["folder"],
            (config / "Velmora Games Launcher" / "games" / "sarnith" / folder).string());
  EXPECT_FALSE(report.contains("error")) << log[0];
  EXPECT_EQ(gamelist_test::read_text(runner_folder / "settings.json"),
            "{\n  \"username\": \"ëlla\"\n}");
}

TEST_F(PlayCommand, AMissingRunnerIsInstalledBeforeTheStart) {
  const PackageDescriptor runner = publish_test_runner("1.15.0");
  serve(catalog(1, runner));
  gamelist_test::install_game_files(data, "jolpen", "1.0.0", "1.0.0-aaaaaaaaaaaa");

  testing::Answer played = invoke("play", {{"id", "jolpen"}});
  EXPECT_EQ(played.json, play_answer(true, "Abrindo Jolpen Trask…"));
  EXPECT_EQ(event_outline(), (std::vector<std::string>{"launcher download", "launcher install",
                                                       "launcher ready", "catalog-changed"}));
  EXPECT_EQ(cached_serial(), std::optional<std::uint64_t>(1));
  EXPECT_NE(pid_of("jolpen"), 0u);
}

TEST_F(PlayCommand, NoRunnerAndNoNetworkGivesTheFetchTextAndRecordsNothing) {
  host.release->base_url = "https://127.0.0.1:1";
  gamelist_test::install_game_files(data, "jolpen", "1.0.0", "1.0.0-aaaaaaaaaaaa");
  testing::TemporaryFolder elsewhere;
  Result<Manifest> fetch = fetch_manifest(*host.release, elsewhere.path(), std::nullopt);
  ASSERT_FALSE(fetch.ok());

  testing::Answer played = invoke("play", {{"id", "jolpen"}});
  EXPECT_TRUE(played.resolved);
  EXPECT_EQ(played.json, play_answer(false, fetch.error()));
  EXPECT_TRUE(sink->events().empty());
  EXPECT_TRUE(running_copy(*host.state->running_games).empty());
  EXPECT_FALSE(fs::exists(data / "launcher"));
}

TEST_F(PlayCommand, RefusalsResolveWithOkFalse) {
  gamelist_test::install_game_files(data, "dreval", "1.0.0", "1.0.0-aaaaaaaaaaaa");
  gamelist_test::write_text(data / "games/dreval/1.0.0-aaaaaaaaaaaa/package.json",
                            gamelist_test::package_json_text("1.0.0", "./desktop.mjs"));
  struct Case {
    const char* id;
    const char* message;
  };
  const Case cases[] = {
      {"", "Baixe este jogo antes de jogar."},
      {"../dreval", "Baixe este jogo antes de jogar."},
      {"quintor", "Baixe este jogo antes de jogar."},
      {"dreval", "Os arquivos deste jogo precisam de reparo. Clique em Atualizar antes de jogar."},
  };
  for (const Case& c : cases) {
    testing::Answer played = invoke("play", {{"id", c.id}});
    EXPECT_TRUE(played.resolved) << c.id;
    EXPECT_EQ(played.json, play_answer(false, c.message)) << c.id;
  }
  EXPECT_TRUE(requests().empty());
  EXPECT_TRUE(sink->events().empty());
}

}  // namespace
}  // namespace velmora
