/*
 * Runs `install_game` against a local release service and compares its answer with three traces:
 * the events in the sink, the service's request log and the files under the data folder. A test
 * publishes packages, serves a catalog that names them, sets up the cache, the runner or
 * misbehaviour rules as needed, and then installs. A successful install fetches the catalog,
 * downloads the game's parts, installs them, fetches a runner if none is recorded, and ends with
 * `catalog-changed`. The sink and the request log keep growing during a test, so loops replace the
 * sink and skip earlier requests.
 */
#include "main/commands/install_game_command.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "install/install_support.hpp"
#include "main/game_start_claim.hpp"
#include "main/installed_game.hpp"
#include "published_release.hpp"
#include "releases/package_names.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::json_string;

class InstallGame : public runner_test::PublishedRelease {
 protected:
  testing::Answer install(const std::string& id) { return invoke("install_game", {{"id", id}}); }

  // The `catalog` command's entry for `id`.
  nlohmann::json listed(const std::string& id) {
    testing::Answer answer = invoke("catalog");
    for (const nlohmann::json& entry : nlohmann::json::parse(answer.json)) {
      if (entry["id"] == id) return entry;
    }
    // An id missing from the list gives JSON null. Indexing that value yields null members, so a
    // caller's comparison fails as an ordinary expectation instead of throwing.
    return nullptr;
  }
};

// The refusal comes before the catalog fetch and before anything is written, which is why even the
// data folder is absent afterwards.
TEST_F(InstallGame, ARunningGameIsRefusedBeforeAnyRequest) {
  serve(catalog(2, publish_runner("2.0.0"), {{"zerlin", publish_game("zerlin", "1.4.0")}}));
  {
    // The block releases the mutex before the install, which has to consult the same map to notice
    // the running game.
    std::lock_guard lock(host.state->running_games->mutex);
    host.state->running_games->by_id["zerlin"] = 4242;
  }
  testing::Answer answer = install("zerlin");
  EXPECT_FALSE(answer.resolved);
  EXPECT_EQ(answer.json, json_string("Feche este jogo antes de atualizar."));
  EXPECT_TRUE(requests().empty());
  EXPECT_TRUE(sink->events().empty());
  EXPECT_FALSE(fs::exists(data));

  // Another game is not held back by it.
  testing::Answer other = install("movask");
  // `movask` is not in the served catalog, so this error after exactly one manifest request shows
  // that the command got past the check for running games.
  EXPECT_EQ(other.json, json_string("Jogo não encontrado no catálogo."));
  EXPECT_EQ(requests_of("/manifest.json?t="), 1u);
}

TEST_F(InstallGame, AGameBeingStartedIsRefusedLikeARunningOne) {
  serve(catalog(2, publish_runner("2.0.0"), {{"zerlin", publish_game("zerlin", "1.4.0")}}));
  {
    // The claim holds the id until the block ends. Its destruction is what lets the last install
    // succeed, without the test touching the map itself.
    std::optional<GameStartClaim> claim = GameStartClaim::take(host.state->running_games, "zerlin");
    ASSERT_TRUE(claim.has_value());
    testing::Answer answer = install("zerlin");
    EXPECT_FALSE(answer.resolved);
    EXPECT_EQ(answer.json, json_string("Feche este jogo antes de atualizar."));
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(sink->events().empty());
  }
  // The start gave up: the install goes ahead.
  EXPECT_TRUE(install("zerlin").resolved);
}

// `movask` is a known game that this catalog lacks, while `yaskel`, `../zerlin` and `Zerlin` are
// listed in it and must fail all the same. A catalog entry is therefore not enough to make an id
// installable. The cache stays at serial 4 although serial 9 was fetched, because a fetched
// catalog replaces it only once the id has been accepted.
TEST_F(InstallGame, AnIdTheCatalogLacksKeepsTheCachedCatalog) {
  PackageDescriptor game = publish_game("zerlin", "1.4.0");
  // The catalog lists ids beyond the built-in ones; none of them is installable.
  serve(catalog(9, publish_runner("2.0.0"),
                {{"zerlin", game}, {"yaskel", game}, {"../zerlin", game}, {"Zerlin", game}}));
  cache(catalog(4, publish_runner("1.0.0")));
  for (const char* id : {"movask", "yaskel", "../zerlin", "Zerlin", "zerlin ", ""}) {
    SCOPED_TRACE(id);
    testing::Answer answer = install(id);
    EXPECT_FALSE(answer.resolved);
    EXPECT_EQ(answer.json, json_string("Jogo não encontrado no catálogo."));
    EXPECT_EQ(cached_serial(), 4u);
    EXPECT_EQ(cached_runner_version(), "1.0.0");
  }
  EXPECT_TRUE(sink->events().empty());
  // Every request made was for the manifest, so no part of a package was asked for.
  EXPECT_EQ(requests_of("/manifest.json?t="), requests().size());
  EXPECT_FALSE(fs::exists(data / "downloads"));
  EXPECT_FALSE(fs::exists(data / "games"));
  // The fetch itself succeeded and kept its copy, as every accepted fetch does.
  EXPECT_TRUE(fs::exists(data / "releases.json"));
}

// `behaviour` is a JSON object from request path to misbehaviour, and `expected` is the plain
// message before JSON quoting.
struct FailedInstallCase {
  const char* label;
  std::string behaviour;
  std::string expected;
};

// Unlike an unknown id, a failed download leaves the newly fetched catalog in the cache, so the
// list can already offer the new version.
TEST_F(InstallGame, AFailedInstallSendsNoSignalButTheNewCatalogStays) {
  const std::vector<FailedInstallCase> cases = {
      {"a part is missing", R"({"/packages/zerlin/1.4.0/part-1": {"status": 404}})",
       "Download indisponível. Tente novamente."},
      {"a part breaks off", R"({"/packages/zerlin/1.4.0/part-0": {"cut_after": 10}})",
       "Erro ao baixar pacote. Tente novamente."},
  };
  // With a runner recorded, the game's package is the only one these installs could need to
  // download.
  preinstall_runner("2.0.0");
  for (const FailedInstallCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The sink and the host's handle are replaced together. Otherwise the events of one case would
    // be counted in the next.
    sink = std::make_shared<testing::RecordingSink>();
    host.app = sink;
    // The cache goes back to serial 1 for each case. Without this the second case would start at
    // serial 2, left by the first, and the check for 2 below would prove nothing.
    cache(catalog(1, publish_runner("1.0.0"), {{"zerlin", publish_game("zerlin", "1.0.0")}}));
    serve(catalog(2, publish_runner("2.0.0"), {{"zerlin", publish_game("zerlin", "1.4.0")}}));
    service.set_behaviour(c.behaviour);

    testing::Answer answer = install("zerlin");
    EXPECT_FALSE(answer.resolved);
    EXPECT_EQ(answer.json, json_string(c.expected));
    // Progress may already have been reported before the failure, so the events need not be empty,
    // but `catalog-changed` must not be among them.
    for (const testing::SentEvent& event : sink->events()) {
      EXPECT_EQ(event.name, "download-progress");
    }
    EXPECT_EQ(cached_serial(), 2u);

    // The list combines both results: the latest version comes from the new catalog, while the
    // game still counts as not installed.
    nlohmann::json entry = listed("zerlin");
    EXPECT_EQ(entry["latestVersion"], "1.4.0");
    EXPECT_EQ(entry["installed"], false);
  }
}

// Passes every event on, and gives the release service new misbehaviour rules
// when the first install of the call has ended.
class RulesAfterFirstReady : public EventSink {
 public:
  // The service is held by reference and must outlive this sink, whereas the inner sink is kept
  // alive by the handle.
  RulesAfterFirstReady(const testing::ReleaseService& service, std::string rules, AppHandle inner)
      : service_(service), rules_(std::move(rules)), inner_(std::move(inner)) {}
  // `applied_` is tested first, so payloads after the first "ready" are no longer parsed. The
  // rules are set before the event is passed on and are in force when emit returns, ahead of the
  // runner's catalog fetch. The payload is moved last because the parse still needs it.
  Status emit(std::string_view event, std::string payload) override {
    if (!applied_ && nlohmann::json::parse(payload).value("phase", "") == "ready") {
      applied_ = true;
      service_.set_behaviour(rules_);
    }
    return inner_->emit(event, std::move(payload));
  }

 private:
  const testing::ReleaseService& service_;
  std::string rules_;
  AppHandle inner_;
  bool applied_ = false;
};

// `outline` lists the expected events in order, as package and phase, and `runner_installed` tells
// whether launcher.json must exist afterwards.
struct RunnerCase {
  const char* label;
  std::string behaviour;
  std::vector<std::string> outline;
  bool runner_installed;
};

// The command answers with the game's version in all three cases. A runner that cannot be fetched
// neither rejects the call nor holds back `catalog-changed`.
TEST_F(InstallGame, AMissingRunnerIsInstalledAfterTheGameWhateverItsOutcome) {
  const std::vector<RunnerCase> cases = {
      {"the runner installs",
       "{}",
       {"zerlin download", "zerlin install", "zerlin ready", "launcher download",
        "launcher install", "launcher ready", "catalog-changed"},
       true},
      {"the runner's download fails",
       R"({"/packages/launcher/2.0.0/part-0": {"status": 404}})",
       {"zerlin download", "zerlin install", "zerlin ready", "catalog-changed"},
       false},
      {"the runner's catalog cannot be fetched the second time",
       R"({"/manifest.json": {"status": 500}})",
       {"zerlin download", "zerlin install", "zerlin ready", "catalog-changed"},
       false},
  };
  for (const RunnerCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Clearing the data folder removes the runner that the first case installs, so each case
    // starts without one.
    fs::remove_all(data);
    sink = std::make_shared<testing::RecordingSink>();
    host.app = sink;
    std::size_t before = requests().size();
    PackageDescriptor game = publish_game("zerlin", "1.4.0");
    serve(catalog(3, publish_runner("2.0.0"), {{"zerlin", game}}));
    // The game's fetch and download go through; the runner's rules apply after them.
    service.set_behaviour("{}");
    // The wrapper forwards to `sink`, so event_outline() still sees the whole sequence. Rules left
    // by the previous case were cleared just above, or they would already hit the game's own
    // fetch.
    host.app = std::make_shared<RulesAfterFirstReady>(service, c.behaviour, sink);

    testing::Answer answer = install("zerlin");
    ASSERT_TRUE(answer.resolved) << answer.json;
    EXPECT_EQ(answer.json, "\"1.4.0\"");
    EXPECT_EQ(event_outline(), c.outline);
    EXPECT_EQ(fs::exists(data / "launcher.json"), c.runner_installed);
    std::optional<InstalledGame> installed = read_installed_game(data, "zerlin");
    ASSERT_TRUE(installed.has_value());
    EXPECT_TRUE(installed->valid);

    // The game's catalog, then the runner's: two fetches.
    std::vector<std::string> lines = requests();
    // The request log covers all the cases so far. Dropping the first `before` lines leaves those
    // of this install.
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
    // The four checks below index up to 3. Requests for the runner's parts may follow, so this is
    // a lower bound.
    ASSERT_GE(lines.size(), 4u);
    // rfind with position 0 is a prefix test, since the value after `t=` differs between requests.
    EXPECT_EQ(lines[0].rfind("GET /manifest.json?t=", 0), 0u);
    EXPECT_EQ(lines[1], "GET /packages/zerlin/1.4.0/part-0");
    EXPECT_EQ(lines[2], "GET /packages/zerlin/1.4.0/part-1");
    EXPECT_EQ(lines[3].rfind("GET /manifest.json?t=", 0), 0u);
  }
}

// The installed runner is 1.0.0 and the catalog offers 2.0.0, yet installing a game does not
// update it: launcher.json keeps its exact bytes.
TEST_F(InstallGame, AnInstalledRunnerIsUsedAndNothingElseIsFetched) {
  preinstall_runner("1.0.0");
  serve(catalog(3, publish_runner("2.0.0"), {{"kestrom", publish_game("kestrom", "3.1.0", 3)}}));

  testing::Answer answer = install("kestrom");
  ASSERT_TRUE(answer.resolved) << answer.json;
  EXPECT_EQ(answer.json, "\"3.1.0\"");
  EXPECT_EQ(requests_of("/manifest.json?t="), 1u);
  EXPECT_EQ(requests_of("/packages/kestrom/3.1.0/"), 3u);
  EXPECT_EQ(requests_of("/packages/launcher/"), 0u);
  // One manifest and three parts make four requests, which leaves no room for another.
  EXPECT_EQ(requests().size(), 4u);
  EXPECT_EQ(event_outline(), (std::vector<std::string>{"kestrom download", "kestrom install",
                                                       "kestrom ready", "catalog-changed"}));
  EXPECT_EQ(install_test::read_bytes(data / "launcher.json"),
            R"({"folder":"1.0.0-0123456789ab","version":"1.0.0"})");

  nlohmann::json entry = listed("kestrom");
  EXPECT_EQ(entry["installed"], true);
  EXPECT_EQ(entry["version"], "3.1.0");
  EXPECT_EQ(entry["latestVersion"], "3.1.0");
  EXPECT_EQ(entry["update"], false);
}

// Having the same version installed is no shortcut. Two rounds cost two manifests and 2 x 2 = 4
// parts, and each round sends its own full run of events.
TEST_F(InstallGame, AGameInstalledAgainIsDownloadedAndInstalledAgain) {
  preinstall_runner("2.0.0");
  PackageDescriptor game = publish_game("zerlin", "1.4.0");
  serve(catalog(3, publish_runner("2.0.0"), {{"zerlin", game}}));

  for (int round = 0; round < 2; ++round) {
    testing::Answer answer = install("zerlin");
    ASSERT_TRUE(answer.resolved) << answer.json;
    EXPECT_EQ(answer.json, "\"1.4.0\"");
  }
  EXPECT_EQ(requests_of("/manifest.json?t="), 2u);
  EXPECT_EQ(requests_of("/packages/zerlin/1.4.0/"), 4u);
  EXPECT_EQ(event_outline(),
            (std::vector<std::string>{"zerlin download", "zerlin install", "zerlin ready",
                                      "catalog-changed", "zerlin download", "zerlin install",
                                      "zerlin ready", "catalog-changed"}));
  // One package folder, named by the package, and nothing left beside it.
  EXPECT_EQ(install_test::tree_of(data / "games"),
            (std::set<std::string>{"zerlin/", "zerlin/" + *package_folder_name(game) + "/",
                                   "zerlin/" + *package_folder_name(game) + "/desktop.mjs",
                                   "zerlin/" + *package_folder_name(game) + "/package.json",
                                   "zerlin/" + *package_folder_name(game) + "/assets/",
                                   "zerlin/" + *package_folder_name(game) + "/assets/cover.txt"}));
  // The finished install also clears its download files and leaves the folder itself behind.
  EXPECT_TRUE(fs::is_empty(data / "downloads"));
}

// A suite name of its own lets a test filter pick out the threaded case; the fixture is otherwise
// the same.
class InstallGameConcurrency : public InstallGame {};

TEST_F(InstallGameConcurrency, TwoInstallsOfOneGameTakeTurns) {
  preinstall_runner("2.0.0");
  serve(catalog(3, publish_runner("2.0.0"), {{"zerlin", publish_game("zerlin", "1.4.0", 3)}}));
  // Slow parts keep the first install downloading while the second arrives.
  service.set_behaviour(R"({"*": {"stall_after_head": 0.2}})");

  // Each thread writes its own answer, and both are read only after the joins, so they need no
  // lock.
  testing::Answer first, second;
  std::thread a([&] { first = install("zerlin"); });
  std::thread b([&] { second = install("zerlin"); });
  a.join();
  b.join();
  EXPECT_EQ(first.json, "\"1.4.0\"");
  EXPECT_EQ(second.json, "\"1.4.0\"");

  // Each install's progress runs whole before the other's begins.
  std::vector<std::string> progress;
  // `catalog-changed` is left out because its place relative to the other install's progress is
  // not fixed. Both installs emit identical lines, so the test does not depend on which thread
  // went first.
  for (const std::string& line : event_outline()) {
    if (line != "catalog-changed") progress.push_back(line);
  }
  EXPECT_EQ(progress,
            (std::vector<std::string>{"zerlin download", "zerlin install", "zerlin ready",
                                      "zerlin download", "zerlin install", "zerlin ready"}));
  std::optional<InstalledGame> installed = read_installed_game(data, "zerlin");
  ASSERT_TRUE(installed.has_value());
  EXPECT_TRUE(installed->valid);
  EXPECT_TRUE(fs::is_empty(data / "downloads"));
}

}  // namespace
}  // namespace velmora
