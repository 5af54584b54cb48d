/*
 * Plays games through play_game with real child processes and checks the answer, the shared
 * RunningGames map and the events sent to the page. A start looks up the runner, launches it,
 * records its pid in by_id and sends "catalog-changed"; when the process ends, a watcher takes the
 * entry out and sends the event again. The tests therefore count two events for a whole run and
 * poll with wait_until, since the end is noticed on another thread. The locate_runner,
 * start_thread and start_task steps are replaced to force failures and to hold a start halfway.
 * The last test works on GameStartClaim alone, without a process.
 */
#include "main/game_start.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game_start_support.hpp"
#include "main/commands/catalog_command.hpp"
#include "main/game_start_claim.hpp"
#include "main/streamer_setting.hpp"
#include "platform/environment.hpp"
#include "platform/process.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using gamelist_test::install_game_files;
using gamelist_test::package_json_text;
using gamelist_test::read_text;
using gamelist_test::write_text;
using testing::count_events;
using testing::RecordingSink;
using testing::RunnerFolder;
using testing::running_copy;
using testing::wait_until;

// The same text answers for a game that is running and for one whose start is still under way, so
// the concurrency tests can compare with it in either state.
constexpr const char* kAlreadyOpen =
    "Este jogo já está aberto. Use sua janela na barra de tarefas.";

class GameStart : public ::testing::Test {
 protected:
  // Points the settings folder into the temporary folder and clears the other variables, so that
  // neither the developer's environment nor real settings reach the expected reports. Only
  // "zerlin" is installed here; tests that need another game install it themselves.
  void SetUp() override {
    config_home.set((temp.path() / "config").string());
    for (auto* variable : {&user, &tiktok_user, &tiktok_username, &node, &smoke, &launcher_test}) {
      variable->set(std::nullopt);
    }
    install_game_files(data, "zerlin", "1.2.0", "1.2.0-bbbbbbbbbbbb");
  }

  void TearDown() override {
    // No runner outlives its test: end them all and let the watchers reap them.
    runner.end_all();
    // A test that puts a made-up pid into by_id must clear it before it returns: no watcher would
    // remove it, and this wait would run its full 20 seconds and fail.
    EXPECT_TRUE(wait_until([&] { return running_copy(*state.running_games).empty(); }));
  }

  // Steps whose lookup answers with the given path and counts the call, so a test can tell whether
  // a play got as far as looking for the runner. The path is captured by value because the lambda
  // outlives this call.
  GameStartSteps steps_to(fs::path executable) {
    GameStartSteps steps;
    steps.locate_runner = [this, executable]() -> Result<fs::path> {
      ++runner_lookups;
      return executable;
    };
    return steps;
  }

  PlayResponse play(const std::string& id) {
    return play_game(state, app, id, steps_to(runner.executable()));
  }
  PlayResponse play(const std::string& id, const GameStartSteps& steps) {
    return play_game(state, app, id, steps);
  }

  // The recorded pid, or 0 when the game has no entry, which is why tests wait for 0 to see a game
  // end. It locks the map's mutex for the copy, so the caller must not hold it.
  std::uint32_t pid_of(const std::string& id) {
    auto running = running_copy(*state.running_games);
    auto found = running.find(id);
    return found == running.end() ? 0 : found->second;
  }

  // Asks the catalog command instead of reading the map, to check what the page would be shown.
  // The list is used without checking for an error, and an id that is not listed counts as not
  // running.
  bool game_listed_running(const std::string& id) {
    Result<nlohmann::ordered_json> list = catalog_command(state);
    for (const auto& entry : *list) {
      if (entry["id"] == id) return entry["running"].get<bool>();
    }
    return false;
  }

  // The order of these members matters: data is built from temp, state and runner from data, and
  // app shares the sink the tests read.
  testing::TemporaryFolder temp;
  fs::path data = temp.path() / "Velmora Games Launcher";
  AppState state{data, std::nullopt};
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  AppHandle app = sink;
  RunnerFolder runner{data};
  // Atomic because plays in the concurrency tests run the lookup from several threads.
  std::atomic<int> runner_lookups{0};

  test::EnvRestore config_home{"XDG_CONFIG_HOME"};
  test::EnvRestore user{"VELMORA_TIKTOK_USER"};
  test::EnvRestore tiktok_user{"TIKTOK_USER"};
  test::EnvRestore tiktok_username{"TIKTOK_USERNAME"};
  test::EnvRestore node{"ELECTRON_RUN_AS_NODE"};
  test::EnvRestore smoke{"VELMORA_SMOKE_DIR"};
  test::EnvRestore launcher_test{"VELMORA_LAUNCHER_TEST"};
};

// The saved streamer name must win over a value the launcher itself was started with, and the
// launcher's private variables must not reach the game.
TEST_F(GameStart, StartsTheRunnerWithOneArgumentInItsFolderWithTheUserName) {
  ASSERT_TRUE(write_streamer_username(data,
                                      "\xC3\xAB"
                                      "lla.live")
                  .ok());
  node.set("1");
  smoke.set("/tmp/smoke");
  // Defined but empty: the runner must still report it as unset, so emptying the variable would
  // not be enough.
  launcher_test.set("");
  user.set("from the launcher");

  PlayResponse response = play("zerlin");
  EXPECT_TRUE(response.ok);
  EXPECT_EQ(response.message, "Abrindo Zerlin Ostrune…");
  // With its last argument false, dump keeps "…" as UTF-8 instead of writing an escape, and
  // ordered_json keeps "ok" ahead of "message", so the text compares exactly.
  EXPECT_EQ(nlohmann::ordered_json(to_json(response)).dump(-1, ' ', false),
            "{\"ok\":true,\"message\":\"Abrindo Zerlin Ostrune…\"}");

  // Read without waiting: the pid is in the map by the time play returns.
  const std::uint32_t pid = pid_of("zerlin");
  ASSERT_NE(pid, 0u);
  ASSERT_TRUE(wait_until([&] { return !runner.report(pid).empty(); }));
  // The runner reports nine lines in this fixed order. Other tests pick lines by index: 2 is the
  // folder, 3 to 5 are the name variables.
  const std::vector<std::string> expected = {
      "argc=1",
      "arg=--velmora-game=zerlin",
      "cwd=" + runner.folder().string(),
      "VELMORA_TIKTOK_USER=\xC3\xAB"
      "lla.live",
      "TIKTOK_USER=\xC3\xAB"
      "lla.live",
      "TIKTOK_USERNAME=\xC3\xAB"
      "lla.live",
      "ELECTRON_RUN_AS_NODE unset",
      "VELMORA_SMOKE_DIR unset",
      "VELMORA_LAUNCHER_TEST unset",
  };
  EXPECT_EQ(runner.report(pid), expected);
  // The launcher's own environment is as it was.
  EXPECT_EQ(env_value("VELMORA_TIKTOK_USER"), std::optional<std::string>("from the launcher"));
  EXPECT_EQ(env_value("ELECTRON_RUN_AS_NODE"), std::optional<std::string>("1"));
  // SetUp removed this variable, so finding it here would mean the child's value had been set in
  // the launcher's own process.
  EXPECT_FALSE(env_defined("TIKTOK_USER"));

  ASSERT_EQ(sink->events().size(), 1u);
  EXPECT_EQ(sink->events()[0].name, "catalog-changed");
  EXPECT_EQ(sink->events()[0].payload, "null");
  EXPECT_TRUE(game_listed_running("zerlin"));
}

TEST_F(GameStart, WhenTheGameEndsItLeavesTheMapAndThePageIsTold) {
  PlayResponse response = play("zerlin");
  ASSERT_TRUE(response.ok) << response.message;
  const std::uint32_t pid = pid_of("zerlin");
  ASSERT_NE(pid, 0u);
  EXPECT_TRUE(game_listed_running("zerlin"));

  runner.end(pid);
  ASSERT_TRUE(wait_until([&] { return pid_of("zerlin") == 0; }));
  // Waited for separately, because the entry leaves the map before the second event is certain to
  // have arrived. The count is one for the start and one for the end.
  ASSERT_TRUE(wait_until([&] { return count_events(*sink, "catalog-changed") == 2; }));
  EXPECT_FALSE(game_listed_running("zerlin"));
  // The watcher has reaped it: it is no child of ours any more.
  EXPECT_EQ(wait_for_process(pid).error(), "No child processes (os error 10)");

  // And the game can be started again.
  PlayResponse again = play("zerlin");
  EXPECT_TRUE(again.ok) << again.message;
  const std::uint32_t second = pid_of("zerlin");
  ASSERT_NE(second, 0u);
  ASSERT_TRUE(wait_until([&] { return !runner.report(second).empty(); }));
  EXPECT_EQ(runner.starts().size(), 2u);
}

// Three watchers work at the same time on one map. Each game brings two events, so three games
// make six.
TEST_F(GameStart, GamesThatEndAtOnceEachLeaveTheMap) {
  for (const char* id : {"movask", "talvero", "kestrom"}) {
    install_game_files(data, id, "1.0.0", "1.0.0-cccccccccccc");
    ASSERT_TRUE(play(id).ok) << id;
  }
  // The runners stay alive until a release file appears, so all three entries are certain to be
  // there still.
  EXPECT_EQ(running_copy(*state.running_games).size(), 3u);
  runner.end_all();
  ASSERT_TRUE(wait_until([&] { return running_copy(*state.running_games).empty(); }));
  ASSERT_TRUE(wait_until([&] { return count_events(*sink, "catalog-changed") == 6; }));
}

TEST_F(GameStart, WithoutAStreamerNameTheVariablesAreEmptyAndTheRunnerSettingsUntouched) {
  // Where the runner keeps its settings below XDG_CONFIG_HOME, which SetUp moved into the
  // temporary folder.
  const fs::path settings =
      temp.path() / "config" / "Velmora Kestrom Ravel Licenciada" / "settings.json";
  write_text(settings, R"({"username":"earlier"})");
  // No streamer file at all, then the empty name saved.
  for (bool saved : {false, true}) {
    if (saved) {
      ASSERT_TRUE(write_streamer_username(data, "").ok());
    }
    ASSERT_TRUE(play("zerlin").ok);
    const std::uint32_t pid = pid_of("zerlin");
    ASSERT_TRUE(wait_until([&] { return !runner.report(pid).empty(); }));
    const std::vector<std::string> report = runner.report(pid);
    // Guards the indexes below, and shows that the empty name still gives defined variables
    // instead of leaving lines out.
    ASSERT_EQ(report.size(), 9u);
    EXPECT_EQ(report[3], "VELMORA_TIKTOK_USER=");
    EXPECT_EQ(report[4], "TIKTOK_USER=");
    EXPECT_EQ(report[5], "TIKTOK_USERNAME=");
    EXPECT_EQ(read_text(settings), R"({"username":"earlier"})");
    runner.end(pid);
    // The next round plays the same id, which would be refused as already open while this entry is
    // in the map.
    ASSERT_TRUE(wait_until([&] { return pid_of("zerlin") == 0; }));
  }
}

// A settings file that cannot be updated does not stop the game: each case starts, whatever
// becomes of the file.
TEST_F(GameStart, TheRunnerSettingsFileIsUpdatedOnlyWhereItCanBe) {
  const fs::path settings =
      temp.path() / "config" / "Velmora Kestrom Ravel Licenciada" / "settings.json";
  ASSERT_TRUE(write_streamer_username(data, "ana").ok());
  struct Case {
    const char* before;  // nullptr: no file
    const char* after;
  };
  // A missing file is not created. "null" counts as an empty object and gains the name, while an
  // array or broken text stays byte for byte. In an object only the name changes, but the file is
  // written anew with sorted keys, so "fullscreen" moves ahead of "zoom".
  const Case cases[] = {
      {nullptr, nullptr},
      {"null", "{\n  \"username\": \"ana\"\n}"},
      {"[\"x\"]", "[\"x\"]"},
      {R"({"zoom":2,"fullscreen":true,"username":"old"})",
       "{\n  \"fullscreen\": true,\n  \"username\": \"ana\",\n  \"zoom\": 2\n}"},
      {"not json", "not json"},
  };
  for (const Case& c : cases) {
    std::error_code ignored;
    // Clears what the case before left, so that the first case and any like it really begin
    // without a file.
    fs::remove(settings, ignored);
    if (c.before != nullptr) write_text(settings, c.before);
    PlayResponse response = play("zerlin");
    ASSERT_TRUE(response.ok) << response.message;
    if (c.after == nullptr) {
      EXPECT_FALSE(fs::exists(settings));
    } else {
      EXPECT_EQ(read_text(settings), c.after) << c.before;
    }
    runner.end(pid_of("zerlin"));
    ASSERT_TRUE(wait_until([&] { return pid_of("zerlin") == 0; }));
  }
}

// Each refusal must come before the runner is looked up, since a lookup may mean a download, and
// must leave no claim or entry behind.
TEST_F(GameStart, RefusalsStartNothingRecordNothingAndSendNothing) {
  install_game_files(data, "movask", "2.0.0", "2.0.0-cccccccccccc");
  write_text(data / "games" / "movask" / "2.0.0-cccccccccccc" / "package.json",
             package_json_text("2.0.1"));  // the record says 2.0.0
  install_game_files(data, "brunvik", "1.0.0", "1.0.0-dddddddddddd");
  // The install record stays while a game file is gone, so the game counts as installed but in
  // need of repair.
  fs::remove(data / "games" / "brunvik" / "1.0.0-dddddddddddd" / "desktop.mjs");
  {
    std::lock_guard lock(state.running_games->mutex);
    // A made-up pid stands for a running game; being in the map is enough for the refusal, with no
    // process behind it.
    state.running_games->by_id["kestrom"] = 999999;
  }
  struct Case {
    const char* id;
    const char* message;
  };
  // Ids that are no installed game, path-like, empty or reserved ones included, get the same
  // answer as a game not yet downloaded. "Zerlin" is refused although "zerlin" is installed, so
  // case counts.
  const Case cases[] = {
      {"kestrom", kAlreadyOpen},
      {"fostrel", "Baixe este jogo antes de jogar."},
      {"../x", "Baixe este jogo antes de jogar."},
      {"", "Baixe este jogo antes de jogar."},
      {"launcher", "Baixe este jogo antes de jogar."},
      {"Zerlin", "Baixe este jogo antes de jogar."},
      {"movask", "Os arquivos deste jogo precisam de reparo. Clique em Atualizar antes de jogar."},
      {"brunvik", "Os arquivos deste jogo precisam de reparo. Clique em Atualizar antes de jogar."},
  };
  for (const Case& c : cases) {
    PlayResponse response = play(c.id);
    EXPECT_FALSE(response.ok) << c.id;
    EXPECT_EQ(response.message, c.message) << '"' << c.id << '"';
  }
  EXPECT_EQ(runner_lookups, 0);
  EXPECT_TRUE(runner.starts().empty());
  EXPECT_TRUE(sink->events().empty());
  EXPECT_EQ(running_copy(*state.running_games),
            (std::map<std::string, std::uint32_t>{{"kestrom", 999999}}));
  {
    std::lock_guard lock(state.running_games->mutex);
    // Takes out the made-up entry, which TearDown would otherwise wait for. An empty starting set
    // shows that the refused plays gave back whatever they claimed.
    state.running_games->by_id.clear();
    EXPECT_TRUE(state.running_games->starting.empty());
  }
}

// The lookup's error already is a sentence for the user, so it gets no prefix, unlike a failure to
// launch the process.
TEST_F(GameStart, ARunnerThatCannotBeHadGivesItsTextUnchanged) {
  GameStartSteps steps;
  steps.locate_runner = []() -> Result<fs::path> {
    return fail("Executável de execução dos jogos não encontrado após download.");
  };
  PlayResponse response = play("zerlin", steps);
  EXPECT_FALSE(response.ok);
  EXPECT_EQ(response.message, "Executável de execução dos jogos não encontrado após download.");
  EXPECT_TRUE(sink->events().empty());
  EXPECT_TRUE(running_copy(*state.running_games).empty());
  // The start gave up, so the game can be started afterwards.
  EXPECT_TRUE(play("zerlin").ok);
}

TEST_F(GameStart, AnExecutableGoneBetweenTheSearchAndTheStartIsReported) {
  GameStartSteps steps;
  steps.locate_runner = [this]() -> Result<fs::path> {
    fs::path found = runner.executable();
    // Moves only the file and still answers with its old path, so the lookup succeeds and the
    // launch is what fails.
    fs::rename(found, runner.folder() / "moved away");
    return found;
  };
  PlayResponse response = play("zerlin", steps);
  EXPECT_FALSE(response.ok);
  EXPECT_EQ(response.message,
            "Não foi possível iniciar o jogo: No such file or directory (os error 2)");
  EXPECT_TRUE(sink->events().empty());
  EXPECT_TRUE(running_copy(*state.running_games).empty());
  EXPECT_TRUE(runner.starts().empty());

  fs::rename(runner.folder() / "moved away", runner.executable());
  // Shows that the failed launch released its claim; otherwise this play would be answered as
  // already open.
  EXPECT_TRUE(play("zerlin").ok);
}

TEST_F(GameStart, ARunnerThatIsNoProgramIsReportedWithTheSystemText) {
  // A plain text file has no execute permission, so the system refuses it with error 13 before its
  // content matters.
  write_text(runner.folder() / "plain.txt", "not a program");
  PlayResponse response = play("zerlin", steps_to(runner.folder() / "plain.txt"));
  EXPECT_FALSE(response.ok);
  EXPECT_EQ(response.message, "Não foi possível iniciar o jogo: Permission denied (os error 13)");
  EXPECT_TRUE(running_copy(*state.running_games).empty());
}

// The child starts in the runner's folder, so a relative path must not be resolved from there: it
// would then be searched for below itself.
TEST_F(GameStart, ARelativeDataFolderStillStartsTheRunnerInItsFolder) {
  const fs::path before = fs::current_path();
  fs::current_path(temp.path());
  const fs::path relative = fs::path("Velmora Games Launcher") / "launcher" /
                            RunnerFolder::kFolderName / "Velmora Games.exe";
  PlayResponse response = play("zerlin", steps_to(relative));
  // Put back before the first assertion, since a failing ASSERT returns at once and would leave
  // later tests in a folder that is going away.
  fs::current_path(before);
  ASSERT_TRUE(response.ok) << response.message;
  const std::uint32_t pid = pid_of("zerlin");
  ASSERT_TRUE(wait_until([&] { return !runner.report(pid).empty(); }));
  EXPECT_EQ(runner.report(pid)[2], "cwd=" + runner.folder().string());
}

TEST_F(GameStart, WithoutAWatcherThreadTheRuntimeWaitsForTheGame) {
  GameStartSteps steps = steps_to(runner.executable());
  // False means that no thread could be had. start_task keeps its default and must take over the
  // watching, with the same two events and the process reaped.
  steps.start_thread = [](const std::function<void()>&) { return false; };
  ASSERT_TRUE(play("zerlin", steps).ok);
  const std::uint32_t pid = pid_of("zerlin");
  ASSERT_NE(pid, 0u);
  runner.end(pid);
  ASSERT_TRUE(wait_until([&] { return pid_of("zerlin") == 0; }));
  ASSERT_TRUE(wait_until([&] { return count_events(*sink, "catalog-changed") == 2; }));
  EXPECT_EQ(wait_for_process(pid).error(), "No child processes (os error 10)");
}

TEST_F(GameStart, WithNoWayToWatchTheGameIsNotShownRunningForever) {
  GameStartSteps steps = steps_to(runner.executable());
  steps.start_thread = [](const std::function<void()>&) { return false; };
  steps.start_task = [](const std::function<void()>&) { return false; };
  PlayResponse response = play("zerlin", steps);
  EXPECT_TRUE(response.ok);  // the game did start
  // Checked without waiting: with nobody to notice the end, the entry is taken out and the second
  // event sent before play returns.
  EXPECT_TRUE(running_copy(*state.running_games).empty());
  EXPECT_EQ(count_events(*sink, "catalog-changed"), 2u);
  ASSERT_TRUE(wait_until([&] { return runner.starts().size() == 1; }));

  // Nobody waits for this runner; the test reaps it itself.
  const std::uint32_t pid = static_cast<std::uint32_t>(std::stoul(runner.starts()[0]));
  runner.end(pid);
  // Success also shows that nobody reaped the process before, the opposite of the "No child
  // processes" error in the watched cases.
  EXPECT_TRUE(wait_for_process(pid).ok());
}

// A watcher may remove an entry only while it still holds the watcher's own pid; otherwise a late
// one would wipe out a newer start. The page is told of the end all the same.
TEST_F(GameStart, AnEntryReplacedMeanwhileIsNotTakenOutByTheOldWatcher) {
  ASSERT_TRUE(play("zerlin").ok);
  const std::uint32_t pid = pid_of("zerlin");
  {
    std::lock_guard lock(state.running_games->mutex);
    state.running_games->by_id["zerlin"] = pid + 100000;
  }
  runner.end(pid);
  ASSERT_TRUE(wait_until([&] { return count_events(*sink, "catalog-changed") == 2; }));
  EXPECT_EQ(pid_of("zerlin"), pid + 100000);
  // Taken only after pid_of, which locks the same non-recursive mutex. It is released when the
  // body ends, before TearDown reads the map.
  std::lock_guard lock(state.running_games->mutex);
  state.running_games->by_id.clear();
}

// A runner lookup that waits until the test lets it go, as a download would.
class HeldLookup {
 public:
  // Counts the caller and wakes wait_for_caller before it blocks. Waiting gives up the mutex, so
  // release and callers can get in; once released, later calls pass straight through.
  Result<fs::path> operator()(const fs::path& executable) {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    return executable;
  }
  void wait_for_caller() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_ > 0; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  int callers() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool released_ = false;
};

// Adds nothing to the fixture; it gives the tests with parallel plays a suite name of their own.
class PlayConcurrency : public GameStart {};

TEST_F(PlayConcurrency, ASecondPlayWhileTheFirstWaitsForTheRunnerIsAnsweredAsOpen) {
  HeldLookup held;
  GameStartSteps steps;
  steps.locate_runner = [&] { return held(runner.executable()); };
  auto first = std::async(std::launch::async, [&] { return play("zerlin", steps); });
  // Without this the second play could come first and take the claim itself, then hang in the
  // lookup on this thread.
  held.wait_for_caller();

  PlayResponse second = play("zerlin", steps);
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.message, kAlreadyOpen);
  // Still one: the second play was refused by the claim and never reached the lookup.
  EXPECT_EQ(held.callers(), 1);
  // Another game is not held back by it.
  install_game_files(data, "wimbel", "1.0.0", "1.0.0-cccccccccccc");
  EXPECT_TRUE(play("wimbel").ok);

  held.release();
  PlayResponse started = first.get();
  EXPECT_TRUE(started.ok) << started.message;
  ASSERT_TRUE(wait_until([&] { return runner.starts().size() == 2; }));
  EXPECT_EQ(running_copy(*state.running_games).size(), 2u);
  // One event for each of the two games started, and none for the refused play.
  EXPECT_EQ(count_events(*sink, "catalog-changed"), 2u);
}

TEST_F(PlayConcurrency, ManyQuickPlaysOfOneIdStartOneProcess) {
  for (int round = 0; round < 5; ++round) {
    std::vector<std::future<PlayResponse>> plays;
    for (int i = 0; i < 8; ++i) {
      plays.push_back(std::async(std::launch::async, [&] { return play("zerlin"); }));
    }
    int started = 0;
    for (auto& result : plays) {
      // All eight answers are collected before the runner is ended. A play that came after the end
      // would rightly start a second process and break the count.
      PlayResponse response = result.get();
      if (response.ok) {
        ++started;
      } else {
        // A loser may meet either the claim or the pid already recorded; both give this text.
        EXPECT_EQ(response.message, kAlreadyOpen);
      }
    }
    EXPECT_EQ(started, 1) << "round " << round;
    const std::uint32_t pid = pid_of("zerlin");
    ASSERT_NE(pid, 0u);
    runner.end(pid);
    ASSERT_TRUE(wait_until([&] { return pid_of("zerlin") == 0; }));
  }
  // Each start was logged before its process could end.
  EXPECT_EQ(runner.starts().size(), 5u);
}

// A claim keeps the id in starting until record_started turns it into an entry in by_id, or until
// its destructor gives it up.
TEST(GameStartClaim, IsHeldUntilTheProcessIsRecordedOrTheStartGivesUp) {
  auto running = std::make_shared<RunningGames>();
  {
    std::optional<GameStartClaim> claim = GameStartClaim::take(running, "zerlin");
    ASSERT_TRUE(claim);
    EXPECT_FALSE(GameStartClaim::take(running, "zerlin"));
    EXPECT_TRUE(GameStartClaim::take(running, "movask"));  // taken and given up at once
    EXPECT_TRUE(is_game_running_or_starting(*running, "zerlin"));
    EXPECT_TRUE(running->by_id.empty());
  }
  EXPECT_FALSE(is_game_running_or_starting(*running, "zerlin"));
  {
    std::optional<GameStartClaim> claim = GameStartClaim::take(running, "zerlin");
    ASSERT_TRUE(claim);
    // No process is needed: 77 is only stored. From here the entry in by_id blocks a new claim,
    // even after this object is gone.
    claim->record_started(77);
  }
  EXPECT_EQ(running->by_id.at("zerlin"), 77u);
  EXPECT_TRUE(running->starting.empty());
  EXPECT_FALSE(GameStartClaim::take(running, "zerlin"));
}

}  // namespace
}  // namespace velmora
