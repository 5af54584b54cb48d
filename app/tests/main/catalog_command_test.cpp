/*
 * Checks the game list that the catalog command answers with, and the rule that decides whether an
 * update is due. The rule is tested first on its own, with tables of installed and catalog values.
 * Later tests build an AppState from a temporary data folder and an in-memory Manifest, call the
 * command through run_catalog and pick entries by id. Install records come from the folder, offers
 * from the manifest and the running flag from a map of process ids, so a test can vary one source
 * alone. The last tests call the command from several threads, finally while others change the map
 * and the manifest.
 */
#include "main/commands/catalog_command.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "game_files.hpp"
#include "releases/builtin_games.hpp"

namespace velmora {
namespace {

using gamelist_test::install_game_files;
using gamelist_test::sha_with_prefix;
using gamelist_test::write_text;
using testing::TemporaryFolder;

namespace fs = std::filesystem;

// The single part spans the whole package and repeats its sha256, so the descriptor agrees with
// itself: a size of 1000 gives one part of 1000 bytes.
PackageDescriptor package(std::string version, std::string sha256, std::uint64_t size = 1000) {
  PackageDescriptor d;
  d.version = std::move(version);
  d.sha256 = std::move(sha256);
  d.size = size;
  d.parts.push_back(PackagePart{"/p/1", size, d.sha256});
  return d;
}

// Serial and launcher are fixed filler that the list tests do not look at. Passing {} gives a
// catalog that exists but offers no game, which is a different case from an AppState built with
// std::nullopt.
Manifest catalog_with(
    std::initializer_list<std::pair<const std::string, PackageDescriptor>> games) {
  Manifest m;
  m.serial = 7;
  m.launcher = package("2.0.0", sha_with_prefix("aaaa"));
  m.games = games;
  return m;
}

// Uses EXPECT because ASSERT cannot return from a function with a result. After a failure the
// caller gets a JSON null, whose size is 0, so the size checks in the tests fail too instead of
// reading a missing answer. The concurrency tests also call this from several threads.
nlohmann::ordered_json run_catalog(AppState& state) {
  Result<nlohmann::ordered_json> answer = catalog_command(state);
  EXPECT_TRUE(answer.ok());
  return answer.ok() ? answer.value() : nlohmann::ordered_json();
}

// The result refers into the list passed in, so it must not outlive that list. Every element needs
// an "id", since a const lookup of a missing key is undefined in nlohmann::json.
const nlohmann::ordered_json& entry_of(const nlohmann::ordered_json& list, std::string_view id) {
  for (const auto& entry : list) {
    if (entry["id"] == id) return entry;
  }
  // Static because the function returns a reference, which must still be valid after the call when
  // no entry matched.
  static const nlohmann::ordered_json none;
  ADD_FAILURE() << "no entry " << id;
  return none;
}

// Calls the rule directly, with no files or AppState, so each row fixes exactly the values that
// decide it.
TEST(UpdateRule, CaseByCase) {
  const std::string sha = sha_with_prefix("0123456789ab");
  // A folder name is the version, a dash and the first twelve characters of the sha256. The rows
  // numbered 6 depend on this match, so the text must stay in step with the prefix given to sha
  // above.
  const std::string folder_of_sha = "1.2.0-0123456789ab";
  struct Case {
    const char* label;
    std::optional<InstalledGame> installed;
    std::optional<PackageDescriptor> latest;
    bool update;
  };
  // Installed with valid files; the rows that need damaged files set the last value to false
  // instead.
  const InstalledGame sound{"1.2.0", folder_of_sha, "1.2.0", true};
  // The number in a label is the rule that settles the row, and earlier rules win. Invalid files
  // with an older catalog (1.2.0 against 1.0.0) still give an update, because rule 3 comes before
  // the version comparison, while rule 2 gives none even for invalid files. Under rule 6 a
  // matching folder prefix is not enough: "0123456789ab" alone fits the folder name but has 12
  // characters, so an update is due, whereas the same prefix followed by 52 nines makes 64
  // characters and none is due.
  const std::vector<Case> cases = {
      {"1: not installed", std::nullopt, package("9.0.0", sha), false},
      {"1: not installed, nothing in the catalog", std::nullopt, std::nullopt, false},
      {"2: no catalog entry", sound, std::nullopt, false},
      {"2: no catalog entry, files not valid",
       InstalledGame{"1.2.0", folder_of_sha, std::nullopt, false}, std::nullopt, false},
      {"3: files not valid, same package", InstalledGame{"1.2.0", folder_of_sha, "1.2.0", false},
       package("1.2.0", sha), true},
      {"3: files not valid, catalog older", InstalledGame{"1.2.0", folder_of_sha, "1.2.0", false},
       package("1.0.0", sha), true},
      {"4: catalog newer", sound, package("1.3.0", sha), true},
      {"4: 1.2.0 against 1.10.0 is numeric", sound, package("1.10.0", sha), true},
      {"5: installed newer (1.3.0 against 1.2.0)",
       InstalledGame{"1.3.0", "1.3.0-0123456789ab", "1.3.0", true}, package("1.2.0", sha), false},
      {"5: same version written differently (1.2.0 against 1.2)", sound, package("1.2", sha),
       false},
      {"5: same version written differently (1.2 against 1.2.0)",
       InstalledGame{"1.2", "1.2-0123456789ab", "1.2", true}, package("1.2.0", sha), false},
      {"6: same version, same folder", sound, package("1.2.0", sha), false},
      {"6: same version, folder of another sha256", sound,
       package("1.2.0", sha_with_prefix("ffffffffffff")), true},
      {"6: same version, sha256 differs after the twelfth character", sound,
       package("1.2.0", "0123456789ab" + std::string(52, '9')), false},
      {"6: same version, sha256 shorter than 12", sound, package("1.2.0", "0123456789a"), true},
      {"6: same version, sha256 of exactly 12", sound, package("1.2.0", "0123456789ab"), true},
      {"6: same version, upper-case sha256", sound,
       package("1.2.0", "0123456789AB" + std::string(52, 'e')), true},
      {"6: same version, sha256 of 65", sound, package("1.2.0", sha + "e"), true},
      {"6: same version, empty sha256", sound, package("1.2.0", ""), true},
      {"6: version that names no folder", InstalledGame{"1/2", "1/2-0123456789ab", "1/2", true},
       package("1/2", sha), true},
  };
  for (const Case& c : cases) {
    // A null pointer stands for a game the catalog does not list; otherwise the pointer refers
    // into the row, which outlives the call.
    EXPECT_EQ(update_due(c.installed, c.latest ? &*c.latest : nullptr), c.update) << c.label;
  }
}

// Compares the dumped text, not parsed values, so key order, the null fields and the order of
// entries are all pinned. A new or moved field in the answer has to be changed here as well.
TEST(CatalogCommand, AnswerIsExactlyTheElevenEntriesInTableOrder) {
  TemporaryFolder data;
  install_game_files(data.path(), "zerlin", "1.2.0", "1.2.0-0123456789ab");
  AppState state(data.path(),
                 catalog_with({{"zerlin", package("1.10.0", sha_with_prefix("ab"), 52428800)}}));
  // Set without the mutex, which is fine only because no other thread uses the state yet. No files
  // exist for this game, so the entry must show it as running but not installed.
  state.running_games->by_id["movask"] = 4242;

  const std::string text = run_catalog(state).dump();
  std::string expected = "[";
  // As text "1.10.0" sorts before "1.2.0"; the expected update is true because 10 is greater than
  // 2.
  expected +=
      R"({"id":"zerlin","name":"Zerlin Ostrune","installed":true,"version":"1.2.0",)"
      R"("latestVersion":"1.10.0","running":false,"update":true,"size":52428800,"storage":0},)";
  expected += R"({"id":"movask","name":"Movask Prell","installed":false,"version":null,)"
              R"("latestVersion":null,"running":true,"update":false,"size":null,"storage":0})";
  // Starts at 2 because the first two table entries are written out above. Each later entry brings
  // its own leading comma, which is why the movask text ends without one.
  for (std::size_t i = 2; i < builtin_games().size(); ++i) {
    const BuiltinGame& game = builtin_games()[i];
    expected += R"(,{"id":")" + std::string(game.id) + R"(","name":")" + std::string(game.title) +
                R"(","installed":false,"version":null,"latestVersion":null,"running":false,)"
                R"("update":false,"size":null,"storage":0})";
  }
  expected += "]";
  EXPECT_EQ(text, expected);
}

// Spells the ids and titles out by hand, since the other tests read them from the table itself and
// would follow a mistaken change.
TEST(CatalogCommand, TheTableHoldsTheElevenGames) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"zerlin", "Zerlin Ostrune"},  {"movask", "Movask Prell"},    {"talvero", "Talvero Gundar"},
      {"kestrom", "Kestrom Vailen"}, {"brunvik", "Brunvik Odarel"}, {"jolpen", "Jolpen Trask"},
      {"sarnith", "Sarnith Melor"},  {"dreval", "Dreval Pontrin"},  {"quintor", "Quintor Laskev"},
      {"wimbel", "Wimbel Rusk"},     {"fostrel", "Fostrel Nimadu"}};
  ASSERT_EQ(builtin_games().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(builtin_games()[i].id, expected[i].first);
    EXPECT_EQ(builtin_games()[i].title, expected[i].second);
    // Compares addresses: the lookup must return the table's own element, not a copy with equal
    // fields.
    EXPECT_EQ(find_builtin_game(expected[i].first), &builtin_games()[i]);
  }
  // Ids are case-sensitive, and an unknown id gives a null pointer.
  EXPECT_EQ(find_builtin_game("Zerlin"), nullptr);
  EXPECT_EQ(find_builtin_game("yaskel"), nullptr);
}

TEST(CatalogCommand, WithoutACatalogNothingIsOfferedButInstallsShow) {
  TemporaryFolder data;
  install_game_files(data.path(), "talvero", "0.9.1", "0.9.1-0123456789ab");
  // The record names a folder that is never created. The game still counts as installed, and the
  // version shown comes from the record.
  write_text(data.path() / "jolpen.json", R"({"folder":"gone","version":"3.0"})");
  AppState state(data.path(), std::nullopt);
  const nlohmann::ordered_json list = run_catalog(state);
  ASSERT_EQ(list.size(), 11u);
  for (const auto& entry : list) {
    EXPECT_TRUE(entry["latestVersion"].is_null());
    EXPECT_TRUE(entry["size"].is_null());
    EXPECT_FALSE(entry["update"].get<bool>());
    EXPECT_EQ(entry["storage"], 0);
  }
  EXPECT_TRUE(entry_of(list, "talvero")["installed"].get<bool>());
  EXPECT_EQ(entry_of(list, "talvero")["version"], "0.9.1");
  EXPECT_TRUE(entry_of(list, "jolpen")["installed"].get<bool>());
  EXPECT_EQ(entry_of(list, "jolpen")["version"], "3.0");
}

// Runs the update rule through real records and folders, so it also covers how the installed state
// is read from disk. A record alone makes a game installed; without valid files it is due for an
// update only when the catalog lists it.
TEST(CatalogCommand, ScenariosOnDisk) {
  const std::string sha = sha_with_prefix("0123456789ab");
  struct Case {
    const char* label;
    std::function<void(const fs::path& data)> prepare;
    std::optional<PackageDescriptor> latest;  // the catalog's kestrom entry
    bool installed;
    bool update;
  };
  const std::vector<Case> cases = {
      {"not listed by the catalog, files not valid",
       [](const fs::path& d) { write_text(d / "kestrom.json", R"({"folder":"x","version":"1"})"); },
       std::nullopt, true, false},
      {"record but files not valid, listed",
       [](const fs::path& d) { write_text(d / "kestrom.json", R"({"folder":"x","version":"1"})"); },
       package("1", sha), true, true},
      {"1.2.0 against 1.10.0",
       [](const fs::path& d) { install_game_files(d, "kestrom", "1.2.0", "1.2.0-0123456789ab"); },
       package("1.10.0", sha), true, true},
      {"1.3.0 against 1.2.0",
       [](const fs::path& d) { install_game_files(d, "kestrom", "1.3.0", "1.3.0-0123456789ab"); },
       package("1.2.0", sha), true, false},
      {"same version and folder",
       [](const fs::path& d) { install_game_files(d, "kestrom", "1.2.0", "1.2.0-0123456789ab"); },
       package("1.2.0", sha), true, false},
      {"same version, another package",
       [](const fs::path& d) { install_game_files(d, "kestrom", "1.2.0", "1.2.0-0123456789ab"); },
       package("1.2.0", sha_with_prefix("fedcba987654")), true, true},
      {"same version, short sha256",
       [](const fs::path& d) { install_game_files(d, "kestrom", "1.2.0", "1.2.0-0123456789ab"); },
       package("1.2.0", "01234"), true, true},
      {"same version, upper-case sha256",
       [](const fs::path& d) { install_game_files(d, "kestrom", "1.2.0", "1.2.0-0123456789AB"); },
       package("1.2.0", "0123456789AB" + std::string(52, 'E')), true, true},
      {"not installed", [](const fs::path&) {}, package("1.2.0", sha), false, false},
  };
  for (const Case& c : cases) {
    TemporaryFolder data;
    c.prepare(data.path());
    // The catalog is present in every row, so a row without a latest package tests a game missing
    // from the catalog, not a missing catalog.
    std::optional<Manifest> catalog = catalog_with({});
    if (c.latest) catalog->games["kestrom"] = *c.latest;
    AppState state(data.path(), catalog);
    const nlohmann::ordered_json list = run_catalog(state);
    ASSERT_EQ(list.size(), 11u) << c.label;
    // Refers into list, which stays alive until the end of this round.
    const nlohmann::ordered_json& entry = entry_of(list, "kestrom");
    EXPECT_EQ(entry["installed"].get<bool>(), c.installed) << c.label;
    EXPECT_EQ(entry["update"].get<bool>(), c.update) << c.label;
    if (c.latest) {
      EXPECT_EQ(entry["latestVersion"], c.latest->version) << c.label;
      EXPECT_EQ(entry["size"], c.latest->size) << c.label;
    } else {
      EXPECT_TRUE(entry["latestVersion"].is_null()) << c.label;
      EXPECT_TRUE(entry["size"].is_null()) << c.label;
    }
  }
}

// The built-in table alone decides what is listed. Here yaskel is installed, offered and running
// at once and still gets no entry, while "Zerlin" must not be taken for zerlin.
TEST(CatalogCommand, IdsTheTableLacksAreNotShown) {
  TemporaryFolder data;
  install_game_files(data.path(), "yaskel", "1.0.0", "1.0.0-0123456789ab");
  AppState state(data.path(),
                 catalog_with({{"yaskel", package("2.0.0", sha_with_prefix("1"))},
                               {"Zerlin", package("2.0.0", sha_with_prefix("1"))},
                               {"wimbel", package("0.1.0", sha_with_prefix("1"), 77)}}));
  state.running_games->by_id["yaskel"] = 1;
  const nlohmann::ordered_json list = run_catalog(state);
  ASSERT_EQ(list.size(), 11u);
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i]["id"], builtin_games()[i].id);
  // The size comes from the catalog even though wimbel is not installed.
  EXPECT_EQ(entry_of(list, "wimbel")["size"], 77);
  EXPECT_TRUE(entry_of(list, "zerlin")["latestVersion"].is_null());
}

TEST(CatalogCommand, ARunningGameWhoseRecordIsGoneShowsRunningButNotInstalled) {
  TemporaryFolder data;
  install_game_files(data.path(), "dreval", "1.0.0", "1.0.0-0123456789ab");
  AppState state(data.path(), std::nullopt);
  state.running_games->by_id["dreval"] = 999;
  // The temporary list lives until the end of this statement, so reading through the returned
  // reference is valid here.
  EXPECT_TRUE(entry_of(run_catalog(state), "dreval")["installed"].get<bool>());
  // Only the record goes; the second call must notice, so install state cannot be kept from the
  // first call.
  fs::remove(data.path() / "dreval.json");
  // Copied by value, because the list returned by run_catalog is gone after this statement.
  const nlohmann::ordered_json entry = entry_of(run_catalog(state), "dreval");
  EXPECT_TRUE(entry["running"].get<bool>());
  EXPECT_FALSE(entry["installed"].get<bool>());
  EXPECT_TRUE(entry["version"].is_null());
}

TEST(CatalogCommand, AMissingDataFolderMeansNothingIsInstalled) {
  TemporaryFolder root;
  AppState state(root.path() / "absent",
                 catalog_with({{"zerlin", package("1.0.0", sha_with_prefix("1"))}}));
  for (const auto& entry : run_catalog(state)) {
    EXPECT_FALSE(entry["installed"].get<bool>());
    EXPECT_FALSE(entry["update"].get<bool>());
  }
  // Asking for the list must not create the data folder.
  EXPECT_FALSE(fs::exists(root.path() / "absent"));
}

TEST(CatalogCommand, TwoCallsAtOnceBothAnswerTheFullList) {
  TemporaryFolder data;
  for (const BuiltinGame& game : builtin_games()) {
    install_game_files(data.path(), std::string(game.id), "1.0.0", "1.0.0-0123456789ab");
  }
  AppState state(data.path(), catalog_with({{"sarnith", package("1.1.0", sha_with_prefix("1"))}}));
  // Taken before any thread starts. Nothing changes the state afterwards, so both answers must
  // equal it to the byte.
  const std::string expected = run_catalog(state).dump();
  for (int round = 0; round < 20; ++round) {
    std::string first;
    std::string second;
    std::thread a([&] { first = run_catalog(state).dump(); });
    std::thread b([&] { second = run_catalog(state).dump(); });
    // Joining comes before the comparison because the threads write first and second without a
    // lock.
    a.join();
    b.join();
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
  }
}

// Readers of the game list against writers of both locks. Run under
// ThreadSanitizer by the CI check, which also catches a lock-order inversion
// with the writer that takes both locks in the documented order.
TEST(CatalogConcurrency, ReadersAgainstWritersOfBothLocks) {
  TemporaryFolder data;
  for (const BuiltinGame& game : builtin_games()) {
    install_game_files(data.path(), std::string(game.id), "1.0.0", "1.0.0-0123456789ab");
  }
  // Every game is installed and no thread touches the files, so "installed" must stay true in each
  // answer. Running flags and offers change all the time and are not checked.
  AppState state(data.path(), std::nullopt);
  std::atomic<bool> stop{false};
  std::atomic<int> answers{0};

  std::vector<std::thread> threads;
  for (int r = 0; r < 4; ++r) {
    threads.emplace_back([&] {
      while (!stop.load()) {
        const nlohmann::ordered_json list = run_catalog(state);
        EXPECT_EQ(list.size(), 11u);
        // Bounded by both sizes because the EXPECT above does not stop the loop after a short
        // answer.
        for (std::size_t i = 0; i < list.size() && i < builtin_games().size(); ++i) {
          EXPECT_EQ(list[i]["id"], builtin_games()[i].id);
          EXPECT_TRUE(list[i]["installed"].get<bool>());
        }
        answers.fetch_add(1);
      }
    });
  }
  // Games starting and ending, as play and the exit watchers do.
  threads.emplace_back([&] {
    std::uint32_t pid = 100;
    while (!stop.load()) {
      for (const BuiltinGame& game : builtin_games()) {
        // The mutex is taken anew for each game, so readers can get in between and meet a
        // half-filled map.
        std::lock_guard<std::mutex> lock(state.running_games->mutex);
        state.running_games->by_id[std::string(game.id)] = ++pid;
      }
      for (const BuiltinGame& game : builtin_games()) {
        std::lock_guard<std::mutex> lock(state.running_games->mutex);
        state.running_games->by_id.erase(std::string(game.id));
      }
    }
  });
  // Catalog stores, as the fetches do: built outside the lock, replaced whole under it.
  threads.emplace_back([&] {
    std::uint64_t serial = 0;
    while (!stop.load()) {
      // The version uses the serial before it is raised and the reset below uses it afterwards.
      // Serial 0 stores 1.0.0 as serial 1; serial 4 becomes 5, so that round clears the catalog
      // instead. Readers thus meet changing offers as well as none.
      Manifest next = catalog_with({{"zerlin", package("1." + std::to_string(serial % 3) + ".0",
                                                       sha_with_prefix("0123456789ab"))},
                                    {"fostrel", package("2.0.0", sha_with_prefix("1"))}});
      next.serial = ++serial;
      std::lock_guard<std::mutex> lock(state.cached_manifest->mutex);
      if (serial % 5 == 0) {
        state.cached_manifest->value.reset();
      } else {
        state.cached_manifest->value = std::move(next);
      }
    }
  });
  // A writer that needs both takes them in the same order as the game list.
  threads.emplace_back([&] {
    while (!stop.load()) {
      // With the two locks swapped, this thread could hold the catalog while a reader holds the
      // running games, each waiting for the other.
      std::lock_guard<std::mutex> running(state.running_games->mutex);
      std::lock_guard<std::mutex> catalog(state.cached_manifest->mutex);
      if (state.cached_manifest->value) state.running_games->by_id["movask"] = 1;
    }
  });

  while (answers.load() < 200) std::this_thread::yield();
  // Reached once the four readers together have given 200 answers.
  stop.store(true);
  // Every thread must be joined before the function ends: they use state, stop and answers by
  // reference, and destroying a joinable std::thread terminates the process.
  for (std::thread& thread : threads) thread.join();
}

}  // namespace
}  // namespace velmora
