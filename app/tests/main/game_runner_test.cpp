/*
 * Covers how the launcher gets hold of the program that runs its games: finding the executable
 * below the data folder, fetching and installing it when it is missing, and letting one install of
 * a package run at a time. The finder tests lay out real files in fresh temporary folders and
 * compare the path found. The ensure tests first publish a package, put its descriptor into a
 * catalog and serve that, then call ensure_runner and look at the path or error, the requests, the
 * events and the cached catalog. The last tests hold PackageInstallGuard from several threads, the
 * same rule that the concurrent ensure tests see from outside.
 */
#include "main/game_runner.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <latch>
#include <thread>

#include "install/install_support.hpp"
#include "main/package_install_guard.hpp"
#include "published_release.hpp"
#include "releases/package_names.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using install_test::write_bytes;
using runner_test::kRunnerExe;

// Takes raw text, not JSON, so that a case can also store a broken record.
void record(const fs::path& data, const std::string& text) {
  write_bytes(data / "launcher.json", text);
}
// The version stays 1.0.0 whatever folder is named. Cases that expect the 2.0.0 folder therefore
// also show that the finder goes by the folder alone.
void record_folder(const fs::path& data, const std::string& folder) {
  record(data, nlohmann::json{{"folder", folder}, {"version", "1.0.0"}}.dump());
}
// Relies on write_bytes to make the missing parent folders; most cases call this before launcher
// exists.
void executable(const fs::path& folder) {
  write_bytes(folder / kRunnerExe, "#!/bin/sh\n");
}

// The entries of a folder in the order the system lists them.
std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  // The iterator gives no particular order, so the names are kept as they come and not sorted.
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// One layout of the data folder and the answer it must give. The function receives a data folder
// that exists and is empty.
struct ListingCase {
  const char* label;
  std::function<void(const fs::path& data)> lay_out;
  // The answer, relative to the data folder; nothing when none is expected.
  std::optional<std::string> expected;
};

// The record's folder wins if it holds the executable. Otherwise the entries of launcher are gone
// through and one that holds it is taken, so a damaged or outdated record does not stop the games
// from running. With no such entry the answer is empty.
TEST(FindRuntimeExecutable, RecordFirstThenTheListing) {
  const std::vector<ListingCase> cases = {
      {"no launcher folder", [](const fs::path&) {}, std::nullopt},
      {"an empty launcher folder",
       [](const fs::path& data) { fs::create_directories(data / "launcher"); }, std::nullopt},
      {"the record's folder holds it, another entry too",
       [](const fs::path& data) {
         // The record names the middle one of three, so a finder that simply took the lowest or
         // the highest name would be caught.
         executable(data / "launcher/1.0.0-aaaaaaaaaaaa");
         executable(data / "launcher/2.0.0-bbbbbbbbbbbb");
         executable(data / "launcher/3.0.0-cccccccccccc");
         record_folder(data, "2.0.0-bbbbbbbbbbbb");
       },
       "launcher/2.0.0-bbbbbbbbbbbb/Velmora Games.exe"},
      {"the record names a folder without it, another entry holds it",
       [](const fs::path& data) {
         // The named folder exists but is empty, which must lead on to the listing just as a
         // missing folder does.
         fs::create_directories(data / "launcher/2.0.0-bbbbbbbbbbbb");
         executable(data / "launcher/1.0.0-aaaaaaaaaaaa");
         record_folder(data, "2.0.0-bbbbbbbbbbbb");
       },
       "launcher/1.0.0-aaaaaaaaaaaa/Velmora Games.exe"},
      {"the record names a folder that is gone",
       [](const fs::path& data) {
         executable(data / "launcher/1.0.0-aaaaaaaaaaaa");
         record_folder(data, "9.9.9-ffffffffffff");
       },
       "launcher/1.0.0-aaaaaaaaaaaa/Velmora Games.exe"},
      {"no record", [](const fs::path& data) { executable(data / "launcher/1.0.0-aaaaaaaaaaaa"); },
       "launcher/1.0.0-aaaaaaaaaaaa/Velmora Games.exe"},
      {"a record that is no JSON",
       [](const fs::path& data) {
         executable(data / "launcher/1.0.0-aaaaaaaaaaaa");
         record(data, "{\"folder\":");
       },
       "launcher/1.0.0-aaaaaaaaaaaa/Velmora Games.exe"},
      {"a record whose folder is a number",
       [](const fs::path& data) {
         executable(data / "launcher/1.0.0-aaaaaaaaaaaa");
         record(data, R"({"folder":1,"version":"1.0.0"})");
       },
       "launcher/1.0.0-aaaaaaaaaaaa/Velmora Games.exe"},
      {"a record without a version still names its folder",
       [](const fs::path& data) {
         executable(data / "launcher/1.0.0-aaaaaaaaaaaa");
         executable(data / "launcher/2.0.0-bbbbbbbbbbbb");
         record(data, R"({"folder":"2.0.0-bbbbbbbbbbbb"})");
       },
       "launcher/2.0.0-bbbbbbbbbbbb/Velmora Games.exe"},
      {"a file among the entries",
       [](const fs::path& data) {
         write_bytes(data / "launcher/notes.txt", "x");
         // A file with the right name directly in launcher does not count: the executable has to
         // lie one level down, inside an entry.
         write_bytes(data / "launcher/Velmora Games.exe", "x");
         executable(data / "launcher/1.0.0-aaaaaaaaaaaa");
       },
       "launcher/1.0.0-aaaaaaaaaaaa/Velmora Games.exe"},
      {"only files",
       [](const fs::path& data) {
         write_bytes(data / "launcher/notes.txt", "x");
         write_bytes(data / "launcher/Velmora Games.exe", "x");
       },
       std::nullopt},
      {"a leftover staging folder holding it",
       [](const fs::path& data) {
         fs::create_directories(data / "launcher/2.0.0-bbbbbbbbbbbb");
         // The listing does not filter entries by name, so a folder left over from an interrupted
         // install can still provide the runner.
         executable(data / "launcher/2.0.0-bbbbbbbbbbbb-staging-1700000000000");
         record_folder(data, "2.0.0-bbbbbbbbbbbb");
       },
       "launcher/2.0.0-bbbbbbbbbbbb-staging-1700000000000/Velmora Games.exe"},
      {"a leftover replaced folder holding it",
       [](const fs::path& data) { executable(data / "launcher/2.0.0-bbbbbbbbbbbb-replaced-17"); },
       "launcher/2.0.0-bbbbbbbbbbbb-replaced-17/Velmora Games.exe"},
      {"an entry that links to a folder holding it",
       [](const fs::path& data) {
         executable(data / "elsewhere");
         fs::create_directories(data / "launcher");
         fs::create_directory_symlink(data / "elsewhere", data / "launcher/linked");
       },
       "launcher/linked/Velmora Games.exe"},
      {"an executable that is a link to a file",
       [](const fs::path& data) {
         write_bytes(data / "real-runner", "#!/bin/sh\n");
         fs::create_directories(data / "launcher/1.0.0-aaaaaaaaaaaa");
         fs::create_symlink(data / "real-runner",
                            data / "launcher/1.0.0-aaaaaaaaaaaa/Velmora Games.exe");
       },
       "launcher/1.0.0-aaaaaaaaaaaa/Velmora Games.exe"},
      {"an executable that is a dangling link",
       [](const fs::path& data) {
         fs::create_directories(data / "launcher/1.0.0-aaaaaaaaaaaa");
         // Existence is tested through the link, so a link to nothing counts as absent even in the
         // folder that the record names.
         fs::create_symlink(data / "gone", data / "launcher/1.0.0-aaaaaaaaaaaa/Velmora Games.exe");
         record_folder(data, "1.0.0-aaaaaaaaaaaa");
       },
       std::nullopt},
      {"an executable's name taken by a folder",
       [](const fs::path& data) {
         // Only existence is tested, not the kind of entry, so a folder by this name is answered
         // as well.
         fs::create_directories(data / "launcher/1.0.0-aaaaaaaaaaaa/Velmora Games.exe");
       },
       "launcher/1.0.0-aaaaaaaaaaaa/Velmora Games.exe"},
      // A record's folder is one plain name: anything else is no record, so
      // nothing outside the runner's home folder is ever started.
      {"a record naming a folder beside the home folder",
       [](const fs::path& data) {
         executable(data / "outside");
         fs::create_directories(data / "launcher");
         // Joined to launcher this leads to data/outside, where an executable does lie. An empty
         // answer thus shows that the name was refused, not that nothing was there.
         record_folder(data, "../outside");
       },
       std::nullopt},
      {"a record naming an absolute folder",
       [](const fs::path& data) {
         executable(data / "outside");
         fs::create_directories(data / "launcher");
         // Joining an absolute path with the / operator drops the left side, so without the
         // plain-name rule the record could point anywhere on the disk.
         record_folder(data, (data / "outside").string());
       },
       std::nullopt},
      {"a record naming the home folder itself",
       [](const fs::path& data) {
         executable(data / "launcher");
         // A dot would resolve to launcher itself, where this case has put an executable.
         record_folder(data, ".");
       },
       std::nullopt},
      {"a record with an empty folder",
       [](const fs::path& data) {
         executable(data / "launcher");
         // Joining an empty name also stays in launcher, so it has to be refused just like the
         // dot.
         record_folder(data, "");
       },
       std::nullopt},
      {"a record naming a folder two levels down",
       [](const fs::path& data) {
         executable(data / "launcher/sub/1.0.0-aaaaaaaaaaaa");
         // The listing does not help here either: it looks for launcher/sub/Velmora Games.exe and
         // does not descend further.
         record_folder(data, "sub/1.0.0-aaaaaaaaaaaa");
       },
       std::nullopt},
      {"a record naming the data folder",
       [](const fs::path& data) {
         executable(data);
         fs::create_directories(data / "launcher");
         record_folder(data, "..");
       },
       std::nullopt},
  };
  for (const ListingCase& c : cases) {
    SCOPED_TRACE(c.label);
    // A new folder for each case, so that no layout sees the files of the one before.
    testing::TemporaryFolder temp;
    const fs::path data = temp.path() / "data";
    fs::create_directories(data);
    c.lay_out(data);
    std::optional<fs::path> found = find_runtime_executable(data);
    if (c.expected) {
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(*found, data / *c.expected);
    } else {
      // The streamed part is evaluated only when the check fails, and then there is a value to
      // read.
      EXPECT_FALSE(found.has_value()) << *found;
    }
  }
}

TEST(FindRuntimeExecutable, TakesTheFirstEntryInTheListingsOwnOrder) {
  testing::TemporaryFolder temp;
  const fs::path data = temp.path();
  // Created in neither rising nor falling order, which makes it unlikely that sorting the names
  // would give the same first entry by chance.
  for (const char* name : {"m", "b", "z", "a", "q", "c"}) executable(data / "launcher" / name);
  // Read after the last entry is made. From here on only files inside the entries change, so the
  // finder should meet the entries in this same order.
  const std::vector<std::string> order = listing(data / "launcher");
  std::optional<fs::path> found = find_runtime_executable(data);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, data / "launcher" / order.front() / kRunnerExe);

  // Entries before it that lack the executable are passed over.
  fs::remove(data / "launcher" / order[0] / kRunnerExe);
  fs::remove(data / "launcher" / order[1] / kRunnerExe);
  // With the first two entries emptied, the third in listing order is the first that still holds
  // the executable.
  EXPECT_EQ(find_runtime_executable(data), data / "launcher" / order[2] / kRunnerExe);
}

// ensure_runner against the real release service.
class EnsureRunner : public runner_test::PublishedRelease {
 protected:
  // The sink is a parameter so that a test can react to events while the install is running; the
  // overload below uses the recording one.
  Result<fs::path> ensure(const AppHandle& app) {
    return ensure_runner(data, app, host.state->cached_manifest, *host.release);
  }
  Result<fs::path> ensure() { return ensure(sink); }

  // Reads the optional folder name without a check, so it is meant for descriptors of packages
  // published by these tests, which have a valid name.
  fs::path installed_executable(const PackageDescriptor& runner) const {
    return data / "launcher" / *package_folder_name(runner) / kRunnerExe;
  }
};

// The catalog offers 2.0.0 while the installed runner is older in two rounds and newer in one. An
// executable that is there is enough: this path does no updating, and it does not even ask for the
// catalog.
TEST_F(EnsureRunner, AnInstalledRunnerIsUsedWhateverTheCatalogOffers) {
  for (const char* installed : {"1.0.0", "1.15.0", "9.0.0"}) {
    SCOPED_TRACE(installed);
    fs::remove_all(data);
    const fs::path exe = preinstall_runner(installed);
    serve(catalog(2, publish_runner("2.0.0")));

    Result<fs::path> found = ensure();
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_EQ(*found, exe);
  }
  // Checked after the loop, so these cover all three rounds together: no request, no event and no
  // cached catalog.
  EXPECT_TRUE(requests().empty());
  EXPECT_TRUE(sink->events().empty());
  EXPECT_FALSE(cached_serial().has_value());
}

TEST_F(EnsureRunner, AMissingRunnerIsFetchedStoredAndInstalled) {
  PackageDescriptor runner = publish_runner("2.0.0", 2);
  // The cached catalog has serial 3 and offers 1.0.0, the served one serial 4 and 2.0.0.
  // Installing 2.0.0 proves that a fresh catalog was fetched and the cached one not relied on.
  cache(catalog(3, publish_runner("1.0.0")));
  serve(catalog(4, runner));

  Result<fs::path> found = ensure();
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_EQ(*found, installed_executable(runner));
  EXPECT_EQ(cached_serial(), 4u);
  EXPECT_EQ(cached_runner_version(), "2.0.0");

  const std::vector<std::string> lines = requests();
  ASSERT_EQ(lines.size(), 3u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // value after t= is left out of the comparison.
  EXPECT_EQ(lines[0].rfind("GET /manifest.json?t=", 0), 0u);
  EXPECT_EQ(lines[1], "GET /packages/launcher/2.0.0/part-0");
  EXPECT_EQ(lines[2], "GET /packages/launcher/2.0.0/part-1");
  // The two parts still show as a single download step in the outline.
  EXPECT_EQ(event_outline(),
            (std::vector<std::string>{"launcher download", "launcher install", "launcher ready"}));
  EXPECT_EQ(install_test::read_bytes(data / "launcher.json"),
            R"({"folder":")" + *package_folder_name(runner) + R"(","version":"2.0.0"})");

  // Found from now on without a request.
  ASSERT_TRUE(ensure().ok());
  EXPECT_EQ(requests().size(), 3u);
}

// One failing step of ensure_runner. Each round starts with serial 5 cached, so cached_after tells
// whether the served catalog had been stored before the failure: 5 if not, 6 if so.
struct FailureCase {
  const char* label;
  std::string behaviour;        // the service's misbehaviour rules
  std::uint64_t served_serial;  // the cached one is 5
  bool runner_without_exe;      // the runner package lacks its executable
  std::string expected;         // the answer's text
  std::uint64_t cached_after;   // the cached serial afterwards
};

// The catalog is stored as soon as it is accepted, before the package is fetched. A 503 or the
// older serial 4 therefore leaves 5 in the cache, while a missing part or an incomplete package
// leaves 6. The install record is not written in any of these cases.
TEST_F(EnsureRunner, FailuresAnswerTheFailingStepsText) {
  const std::vector<FailureCase> cases = {
      {"the catalog cannot be fetched", R"({"/manifest.json": {"status": 503}})", 6, false,
       "Não foi possível verificar atualizações.", 5},
      {"the catalog is older than the cached one", "{}", 4, false, "Catálogo antigo recusado.", 5},
      {"a part of the runner cannot be downloaded",
       R"({"/packages/launcher/2.0.0/part-0": {"status": 404}})", 6, false,
       "Download indisponível. Tente novamente.", 6},
      {"the runner package lacks its executable", "{}", 6, true,
       "Pacote inválido (Velmora Games.exe ausente).", 6},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(data);
    cache(catalog(5, publish_runner("1.0.0")));
    PackageDescriptor runner = c.runner_without_exe
                                   ? publish_package("launcher", "2.0.0", {{"runner.bin", "x"}})
                                   : publish_runner("2.0.0");
    serve(catalog(c.served_serial, runner));
    // Set in every round, as the rules replace those of the round before; "{}" brings back normal
    // service.
    service.set_behaviour(c.behaviour);

    Result<fs::path> found = ensure();
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error(), c.expected);
    EXPECT_EQ(cached_serial(), c.cached_after);
    EXPECT_FALSE(fs::exists(data / "launcher.json"));
  }
}

// Takes the runner's package folder away as soon as its install is done.
class RemovingSink : public EventSink {
 public:
  explicit RemovingSink(fs::path home) : home_(std::move(home)) {}
  // A payload without a phase gives an empty string and is passed over. It has to be a JSON
  // object, though, because value() throws on anything else.
  Status emit(std::string_view, std::string payload_json) override {
    if (nlohmann::json::parse(payload_json).value("phase", "") == "ready") {
      fs::remove_all(home_);
    }
    return {};
  }

 private:
  fs::path home_;
};

// The folder vanishes during the "ready" event, after the install succeeded but before
// ensure_runner has looked for the executable again. That second look is what turns the loss into
// an error instead of a path to nothing.
TEST_F(EnsureRunner, AnExecutableGoneRightAfterItsInstallIsReported) {
  serve(catalog(1, publish_runner("2.0.0")));
  Result<fs::path> found = ensure(std::make_shared<RemovingSink>(data / "launcher"));
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error(), "Executável de execução dos jogos não encontrado após download.");
  // The literal above fixes the text the user sees; this line ties it to the constant.
  EXPECT_EQ(found.error(), kRunnerMissingAfterInstall);
  // The record lies beside the launcher folder, not in it, so it outlives the removal and shows
  // that the install had finished.
  EXPECT_TRUE(fs::exists(data / "launcher.json"));
}

class EnsureRunnerConcurrency : public EnsureRunner {
 protected:
  struct TwoRuns {
    Result<fs::path> first;
    Result<fs::path> second;
  };
  // Two runs of ensure_runner let go at the same moment.
  TwoRuns ensure_twice_at_once() {
    // Both threads count down and then wait for zero, so neither enters ensure_runner while the
    // other is still being created.
    std::latch start(2);
    std::optional<Result<fs::path>> first, second;
    std::thread a([&] {
      start.arrive_and_wait();
      first = ensure();
    });
    std::thread b([&] {
      start.arrive_and_wait();
      second = ensure();
    });
    a.join();
    b.join();
    // Both optionals are filled by now: each thread assigns its own before it ends, and the joins
    // make the values visible here.
    return {std::move(*first), std::move(*second)};
  }
};

TEST_F(EnsureRunnerConcurrency, TwoRunsThatBothMissTheRunnerInstallItOnce) {
  PackageDescriptor runner = publish_runner("2.0.0", 3);
  serve(catalog(1, runner));
  // A slow catalog keeps the first run busy until the second has missed too.
  service.set_behaviour(R"({"/manifest.json": {"stall_after_head": 0.4}})");
  auto [first, second] = ensure_twice_at_once();

  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(first.value(), installed_executable(runner));
  EXPECT_EQ(second.value(), installed_executable(runner));
  // One catalog request and three part requests, one for each part of the package, are the work of
  // a single run. The second run waited, found the runner installed and answered the same path
  // without a request of its own.
  EXPECT_EQ(requests_of("/manifest.json"), 1u);
  EXPECT_EQ(requests_of("/packages/launcher/"), 3u);
  EXPECT_EQ(event_outline(),
            (std::vector<std::string>{"launcher download", "launcher install", "launcher ready"}));
}

// A waiting run must not take over the failure of the one before it. Once its turn comes it still
// finds no runner, so it fetches the catalog and tries the download again.
TEST_F(EnsureRunnerConcurrency, ARunAfterAFailedInstallTriesForItself) {
  PackageDescriptor runner = publish_runner("2.0.0");
  serve(catalog(1, runner));
  service.set_behaviour(R"({"/manifest.json": {"stall_after_head": 0.4},
                            "/packages/launcher/2.0.0/part-0": {"status": 404}})");
  auto [first, second] = ensure_twice_at_once();
  EXPECT_EQ(first.error(), "Download indisponível. Tente novamente.");
  EXPECT_EQ(second.error(), "Download indisponível. Tente novamente.");
  // One after the other: each fetched and tried once.
  EXPECT_EQ(requests_of("/manifest.json"), 2u);
  EXPECT_EQ(requests_of("/packages/launcher/"), 2u);
}

// Six threads want the same guard. Each counts itself in while holding it, and the highest count
// seen is kept; 1 means that no two were ever inside together.
TEST(PackageInstallGuardConcurrency, OneIdInOneDataFolderIsHeldOnceAtATime) {
  const fs::path data = "/data-a";
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&] {
      PackageInstallGuard guard(data, "zerlin");
      int now = ++inside;
      int seen = most.load();
      // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends either
      // when now is stored or when another thread has stored something at least as high.
      while (now > seen && !most.compare_exchange_weak(seen, now)) {
      }
      // Staying inside for a while gives the other threads time to overlap, should the guard let
      // them.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      // Counts out while the guard is still held, as it is released only at the end of the lambda.
      --inside;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(most.load(), 1);
}

TEST(PackageInstallGuardConcurrency, OtherIdsAndOtherDataFoldersDoNotWait) {
  // An optional, so that the guard can be released in the middle of the test with reset().
  std::optional<PackageInstallGuard> held;
  held.emplace(fs::path("/data-a"), "zerlin");
  auto take = [](const char* data, const char* id) {
    // The async policy forces a thread of its own. A deferred task would not start, and wait_for
    // would report it as deferred rather than ready or timed out.
    return std::async(std::launch::async, [=] {
      PackageInstallGuard guard{fs::path(data), std::string(id)};
    });
  };
  std::future<void> other_id = take("/data-a", "launcher");
  std::future<void> other_folder = take("/data-b", "zerlin");
  std::future<void> same = take("/data-a", "zerlin");
  EXPECT_EQ(other_id.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(other_folder.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  // The same id in the same folder must still be waiting. The wait is short because here running
  // out of time is the expected result.
  EXPECT_EQ(same.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  // Needed for more than the next check: the future of such a task blocks in its destructor until
  // the task ends, and held, declared first, would be destroyed last. Without this release the
  // test would never finish.
  held.reset();
  EXPECT_EQ(same.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

}  // namespace
}  // namespace velmora
