// The run command's demo release, end to end through the launcher's own code:
// the release folder that the release tool builds from the demo packages,
// served by the test release service, is accepted by the catalog fetch; the
// installer installs every demo game and the demo runner from it, and so do
// `install_game` and `ensure_runner`, each game with its assets file of a few
// MiB, in parts whose progress shows; and the installed runner, started the
// way the launcher starts it, finds the game from its id and reports the id
// and the user name. The release tool's
// verify agrees with the launcher's own verification on broken envelopes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "main/app_state.hpp"
#include "main/commands/install_game_command.hpp"
#include "main/events.hpp"
#include "main/game_runner.hpp"
#include "main/installed_game.hpp"
#include "platform/process.hpp"
#include "releases/builtin_games.hpp"
#include "releases/catalog_signature.hpp"
#include "releases/install_package.hpp"
#include "releases/install_record.hpp"
#include "releases/manifest_fetch.hpp"
#include "releases/manifest_reader.hpp"
#include "releases/release_service_fixture.hpp"
#include "releases/strict_base64.hpp"
#include "releases/test_signing.hpp"
#include "support/base64_encoding.hpp"
#include "support/recording_sink.hpp"
#include "support/temporary_folder.hpp"

extern char** environ;

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr char kRunnerExecutable[] = "Velmora Games.exe";
// The file of seeded bytes every demo game carries, so that its download and
// its size on disk are something to see.
constexpr char kDemoAssets[] = "assets/demo-assets.bin";
constexpr std::uintmax_t kMiB = 1 << 20;

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

struct ToolRun {
  int status = -1;
  std::string output;  // standard output and standard error together
};

// Runs a script of tools/ with the test interpreter and collects what it prints.
ToolRun run_tool(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> command{VELMORA_TEST_PYTHON,
                                   (fs::path(VELMORA_TOOLS_DIR) / script).string()};
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : command) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  ToolRun run;
  char buffer[4096];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) {
    run.output.append(buffer, static_cast<std::size_t>(got));
  }
  close(out[0]);
  if (spawned != 0) return run;
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class DemoRelease : public ::testing::Test {
 protected:
  // One release for the whole suite: building it zips twelve packages.
  static void SetUpTestSuite() {
    service = new testing::ReleaseService();
    key = new testing::TestSigningKey();
    work = new testing::TemporaryFolder();
    key->write_private_pem(work->path() / "key.pem");

    // The run command's own set-up: the demo packages and their release folder.
    ToolRun release =
        run_tool("demo/demo_packages.py",
                 {"--runner", VELMORA_DEMO_RUNNER, "--key", (work->path() / "key.pem").string(),
                  "--release", service->root().string(), (work->path() / "packages").string()});
    // A failure here fails every test of the suite: an assertion of the
    // suite's set-up would only mark them skipped, and ctest counts a skip
    // as no failure.
    if (release.status != 0 ||
        release.output.find("CATALOG_PUBLIC_KEY=" + key->public_key_setting()) ==
            std::string::npos) {
      setup_failure = new std::string("the demo release was not built:\n" + release.output);
    }
  }
  void SetUp() override {
    if (setup_failure) FAIL() << *setup_failure;
  }
  static void TearDownTestSuite() {
    delete service;
    delete key;
    delete work;
    delete setup_failure;
    setup_failure = nullptr;
  }

  ReleaseConfig config() const { return service->config(key->public_key_setting()); }

  Manifest fetch() {
    Result<Manifest> manifest = fetch_manifest(config(), data, std::nullopt);
    EXPECT_TRUE(manifest) << manifest.error();
    return manifest ? *manifest : Manifest{};
  }

  // Starts the runner as the launcher starts it (one argument, its own folder,
  // the user name in the three variables), without a display so that it
  // reports and ends; its report, read from the log in its settings folder.
  nlohmann::json start_runner(const fs::path& executable, const std::string& id,
                              const std::string& user) {
    ProcessSpec spec;
    spec.program = executable;
    spec.argument = "--velmora-game=" + id;
    spec.working_dir = executable.parent_path();
    spec.set_env = {{"XDG_CONFIG_HOME", config_home.string()},
                    {"VELMORA_TIKTOK_USER", user},
                    {"TIKTOK_USER", user},
                    {"TIKTOK_USERNAME", user}};
    spec.remove_env = {"DISPLAY", "WAYLAND_DISPLAY"};
    Result<std::uint32_t> pid = spawn_process(spec);
    EXPECT_TRUE(pid) << pid.error();
    if (!pid) return nullptr;
    Result<int> status = wait_for_process(*pid);
    EXPECT_TRUE(status && *status == 0);
    const std::string log =
        read_text(config_home / "Velmora Kestrom Ravel Licenciada" / "demo-runner.log");
    EXPECT_TRUE(!log.empty() && log.back() == '\n') << log;
    return nlohmann::json::parse(log, nullptr, false);
  }

  static testing::ReleaseService* service;
  static testing::TestSigningKey* key;
  static testing::TemporaryFolder* work;
  static std::string* setup_failure;  // why the set-up failed, if it did

  testing::TemporaryFolder home;
  fs::path config_home = home.path() / "config";
  // The data folder where the launcher keeps it, so that the runner finds it.
  fs::path data = config_home / "Velmora Games Launcher";
  std::shared_ptr<testing::RecordingSink> sink = std::make_shared<testing::RecordingSink>();
  AppHandle app = sink;
  // The installer's reports, turned into the page's events as the commands do.
  DownloadProgressEvents progress{app};
};

testing::ReleaseService* DemoRelease::service = nullptr;
testing::TestSigningKey* DemoRelease::key = nullptr;
testing::TemporaryFolder* DemoRelease::work = nullptr;
std::string* DemoRelease::setup_failure = nullptr;

TEST_F(DemoRelease, TheCatalogIsAcceptedAndOffersEveryGameAndTheRunner) {
  Manifest manifest = fetch();
  EXPECT_EQ(manifest.serial, 1u);
  EXPECT_EQ(manifest.launcher.version, "1.15.0");
  EXPECT_EQ(manifest.games.size(), builtin_games().size());
  for (const BuiltinGame& game : builtin_games()) {
    ASSERT_EQ(manifest.games.count(std::string(game.id)), 1u) << game.id;
    EXPECT_EQ(manifest.games.at(std::string(game.id)).version, "1.0.0");
    EXPECT_GT(manifest.games.at(std::string(game.id)).parts.size(), 0u);
  }
  // The fetch kept what it accepted, and the next start loads it.
  EXPECT_TRUE(load_cached_manifest(config(), data).has_value());
}

TEST_F(DemoRelease, EveryDemoGameInstallsAsAStartableGameThatExportsStart) {
  Manifest manifest = fetch();
  for (const BuiltinGame& game : builtin_games()) {
    const std::string id(game.id);
    Result<std::string> installed =
        install_package(progress, config(), data, id, manifest.games.at(id));
    ASSERT_TRUE(installed) << id << ": " << installed.error();
    EXPECT_EQ(*installed, "1.0.0");
    std::optional<InstalledGame> check = read_installed_game(data, id);
    ASSERT_TRUE(check.has_value()) << id;
    EXPECT_TRUE(check->valid) << id;
    const fs::path folder = data / "games" / id / check->folder;
    const std::string entry = read_text(folder / "desktop.mjs");
    EXPECT_NE(entry.find("export function start("), std::string::npos) << id;
    EXPECT_NE(entry.find(std::string(game.title)), std::string::npos) << id;
    // The assets arrive whole: the bytes of the package folder, about 3 to 8 MiB.
    const std::string assets = read_text(folder / kDemoAssets);
    EXPECT_GT(assets.size(), 2 * kMiB) << id;
    EXPECT_LE(assets.size(), 8 * kMiB) << id;
    EXPECT_TRUE(assets == read_text(work->path() / "packages" / id / kDemoAssets)) << id;
  }
  EXPECT_FALSE(sink->events().empty());
  EXPECT_EQ(sink->events().back().json()["phase"], "ready");
}

// The window's progress has something to show: a game of the demo comes in
// several parts of 1 MiB, and the download reports along the way.
TEST_F(DemoRelease, ADemoGameDownloadsInPartsWithProgressAlongTheWay) {
  Manifest manifest = fetch();
  const PackageDescriptor& zerlin = manifest.games.at("zerlin");
  EXPECT_GE(zerlin.parts.size(), 3u);
  for (const PackagePart& part : zerlin.parts) EXPECT_LE(part.size, kMiB) << part.path;
  ASSERT_TRUE(install_package(progress, config(), data, "zerlin", zerlin));

  std::vector<std::uint64_t> received;
  for (const auto& event : sink->events()) {
    if (event.name != kDownloadProgressEvent) continue;
    const nlohmann::json payload = event.json();
    if (payload["phase"] != "download") continue;
    EXPECT_EQ(payload["total"], zerlin.size);
    received.push_back(payload["received"].get<std::uint64_t>());
  }
  ASSERT_GE(received.size(), zerlin.parts.size());
  EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));
  EXPECT_LT(received.front(), zerlin.size / 2);
  EXPECT_EQ(received.back(), zerlin.size);
}

TEST_F(DemoRelease, TheInstalledRunnerFindsTheGameFromItsIdAndReportsTheUser) {
  Manifest manifest = fetch();
  ASSERT_TRUE(install_package(progress, config(), data, "zerlin", manifest.games.at("zerlin")));
  Result<std::string> runner =
      install_package(progress, config(), data, "launcher", manifest.launcher);
  ASSERT_TRUE(runner) << runner.error();
  EXPECT_EQ(*runner, "1.15.0");

  std::optional<InstallRecord> record = read_install_record(data, "launcher");
  ASSERT_TRUE(record.has_value());
  const fs::path executable = data / "launcher" / record->folder / kRunnerExecutable;
  struct stat info {};
  ASSERT_EQ(stat(executable.c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IXUSR, 0u);

  nlohmann::json report = start_runner(executable, "zerlin", "ana_ao_vivo");
  std::optional<InstalledGame> game = read_installed_game(data, "zerlin");
  ASSERT_TRUE(game.has_value());
  EXPECT_EQ(report,
            (nlohmann::json{{"game", "zerlin"},
                            {"user", "ana_ao_vivo"},
                            {"folder", (data / "games" / "zerlin" / game->folder).string()}}));
}

TEST_F(DemoRelease, InstallGameBringsTheGameAndTheRunnerThatEnsureRunnerThenFinds) {
  auto state = std::make_shared<AppState>(data, std::nullopt);
  auto release = std::make_shared<const ReleaseConfig>(config());
  CommandResult installed = install_game_command(CommandInputs{state, app, release, "kestrom"});
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, "1.0.0");
  EXPECT_EQ(sink->events().back().name, "catalog-changed");
  std::optional<InstalledGame> game = read_installed_game(data, "kestrom");
  ASSERT_TRUE(game.has_value());
  EXPECT_TRUE(game->valid);

  // install_game brought the runner along; ensure_runner finds it without a request.
  const std::size_t requests = service->requests().size();
  Result<fs::path> runner = ensure_runner(data, app, state->cached_manifest, *release);
  ASSERT_TRUE(runner) << runner.error();
  EXPECT_EQ(runner->filename(), kRunnerExecutable);
  EXPECT_EQ(service->requests().size(), requests);

  nlohmann::json report = start_runner(*runner, "kestrom", "Ëva 🎮");
  EXPECT_EQ(report["game"], "kestrom");
  EXPECT_EQ(report["user"], "Ëva 🎮");
  EXPECT_EQ(report["folder"], (data / "games" / "kestrom" / game->folder).string());
}

TEST_F(DemoRelease, EnsureRunnerInstallsTheDemoRunnerWhenItIsMissing) {
  auto state = std::make_shared<AppState>(data, std::nullopt);
  Result<fs::path> runner = ensure_runner(data, app, state->cached_manifest, config());
  ASSERT_TRUE(runner) << runner.error();
  EXPECT_EQ(runner->parent_path().parent_path(), data / "launcher");
  std::lock_guard lock(state->cached_manifest->mutex);
  ASSERT_TRUE(state->cached_manifest->value.has_value());
  EXPECT_EQ(state->cached_manifest->value->launcher.version, "1.15.0");
}

// The same broken envelope through the tool's verify and the launcher's own
// verification: the tool names the launcher's text for it.
TEST_F(DemoRelease, VerifyRefusesWhatTheLauncherRefusesWithTheLaunchersText) {
  const std::string good = read_text(service->root() / "manifest.json");
  Result<ManifestEnvelope> envelope = read_manifest_envelope(good);
  ASSERT_TRUE(envelope);
  testing::TestSigningKey other;
  const std::string catalog = read_text(service->root() / "catalog.json");
  const std::string no_games = catalog.substr(0, catalog.find(",\"games\"")) + "}";
  // S with its top bit set: far above the group order.
  std::string signature = *decode_base64(envelope->signature, Base64Alphabet::url_safe);
  signature.back() = static_cast<char>(signature.back() | 0x80);
  const std::string high_s = testing::encode_base64(signature, Base64Alphabet::url_safe);

  // Key settings around the point encoding's edges, 32 bytes little-endian.
  auto spki_setting = [](std::string point) {
    const std::string prefix("\x30\x2a\x30\x05\x06\x03\x2b\x65\x70\x03\x21\x00", 12);
    return testing::encode_base64(prefix + point, Base64Alphabet::standard) + "=";
  };
  std::string one(32, '\0');
  one[0] = 1;
  std::string one_negative = one;
  one_negative[31] = static_cast<char>(0x80);
  std::string p_plus_one(32, '\xff');  // p = 2^255 - 19, so p + 1 ends ...ee 7f
  p_plus_one[0] = static_cast<char>(0xee);
  p_plus_one[31] = 0x7f;

  struct Case {
    const char* label;
    ManifestEnvelope envelope;
    std::string key;
  };
  const std::vector<Case> cases = {
      {"accepted", *envelope, key->public_key_setting()},
      {"another key", *envelope, other.public_key_setting()},
      {"the payload of another catalog",
       {key->envelope(no_games).payload, envelope->signature},
       key->public_key_setting()},
      {"a signed catalog without games", key->envelope(no_games), key->public_key_setting()},
      {"a payload with an inner \"=\"",
       {"AB=C" + envelope->payload, envelope->signature},
       key->public_key_setting()},
      {"S not canonical", {envelope->payload, high_s}, key->public_key_setting()},
      {"the bare 32-byte key", *envelope, key->public_key_setting().substr(16)},
      {"a key outside the alphabet", *envelope, "*" + key->public_key_setting().substr(1)},
      // y = p + 1 would be the point y = 1 taken modulo p; y = 1 has x = 0.
      {"a key whose y is not below p", *envelope, spki_setting(p_plus_one)},
      {"x = 0 with its sign bit set", *envelope, spki_setting(one_negative)},
      {"x = 0 with its sign bit clear", *envelope, spki_setting(one)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path file = home.path() / "envelope.json";
    write_text(file,
               nlohmann::json{{"payload", c.envelope.payload}, {"signature", c.envelope.signature}}
                   .dump());
    ToolRun verified =
        run_tool("release_service/release_tool.py", {"verify", "--key", c.key, file.string()});
    Result<Manifest> launcher = verify_catalog(c.envelope, c.key);
    if (launcher) {
      EXPECT_EQ(verified.status, 0) << verified.output;
    } else {
      EXPECT_EQ(verified.status, 1) << verified.output;
      EXPECT_NE(verified.output.find("\"" + launcher.error() + "\""), std::string::npos)
          << "launcher: " << launcher.error() << "\ntool: " << verified.output;
    }
  }
}

}  // namespace
}  // namespace velmora
