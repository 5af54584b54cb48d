/*
 * Checks what the catalog check at start-up sends to the page and what it leaves in the cache. The
 * fixture joins an AppState on a temporary data folder with the configuration of the test service.
 * Tests seed the cache, serve a signed catalog where they need one, run the check and read the
 * recorded events right after it returns. The last test uses a sink of its own that looks at the
 * stored file and the cache during each send.
 */
#include "main/startup_check.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "releases/release_service_fixture.hpp"
#include "releases/test_signing.hpp"
#include "support/recording_sink.hpp"

namespace velmora {
namespace {

using testing::RecordingSink;
using testing::SentEvent;

// The payload is JSON text, so the quotes belong to it. The literal is broken before "es" because
// a hex escape would otherwise take the "e" as a further digit.
constexpr char kUnreachable[] =
    "\"Sem conex\xC3\xA3o com o servidor de atualiza\xC3\xA7\xC3\xB5"
    "es. Os jogos instalados "
    "continuam dispon\xC3\xADveis.\"";

// The version is pasted in without escaping, so it must hold no quotes or backslashes.
std::string catalog_with_runner(std::uint64_t serial, const std::string& runner_version) {
  return R"({"serial":)" + std::to_string(serial) + R"(,"launcher":{"version":")" + runner_version +
         R"(","size":3,"sha256":"abc","parts":[]},"games":{"zerlin":["2.0.0",1,"a",[]]}})";
}

class StartupCheck : public testing::ReleaseServiceSuite {
 protected:
  // This override replaces the base set-up, so it has to call it, and does so before asking for
  // signed_config().
  void SetUp() override {
    ReleaseServiceSuite::SetUp();
    state = std::make_shared<AppState>(data.path(), std::nullopt);
    release = std::make_shared<ReleaseConfig>(signed_config());
  }

  // Replaces the whole cached catalog with one where only the serial is set; the other fields keep
  // their defaults.
  void cache_serial(std::uint64_t serial) {
    Manifest cached;
    cached.serial = serial;
    std::lock_guard lock(state->cached_manifest->mutex);
    state->cached_manifest->value = cached;
  }
  std::optional<std::uint64_t> cached_serial() {
    std::lock_guard lock(state->cached_manifest->mutex);
    if (!state->cached_manifest->value) return std::nullopt;
    return state->cached_manifest->value->serial;
  }
  std::vector<SentEvent> run() {
    startup_check(sink, state, release);
    return sink->events();
  }

  testing::TemporaryFolder data;
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  std::shared_ptr<AppState> state;
  std::shared_ptr<ReleaseConfig> release;
};

TEST_F(StartupCheck, NoConnectionSendsOnlyTheFixedStatus) {
  release->base_url = "https://127.0.0.1:9";  // nothing listens on the discard port
  // Seeded so that the test can tell a cache left alone from one that a failed fetch has cleared.
  cache_serial(4);
  std::vector<SentEvent> events = run();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "update-status");
  EXPECT_EQ(events[0].payload, kUnreachable);
  EXPECT_EQ(cached_serial(), 4u);
}

TEST_F(StartupCheck, AnOlderCatalogIsRefusedLikeNoConnection) {
  // The catalog is properly signed, but its serial 3 is below the cached 5, and that alone must
  // get it refused.
  service->serve_manifest(key->envelope_json(catalog_with_runner(3, "1.16.0")));
  cache_serial(5);
  std::vector<SentEvent> events = run();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, kUnreachable);
  EXPECT_EQ(cached_serial(), 5u);
}

TEST_F(StartupCheck, AFetchedCatalogIsStoredThenAnnounced) {
  struct Case {
    std::string runner_version;
    std::optional<std::uint64_t> cached;
    std::string update;
  };
  // The payload below gives the launcher's own version as 1.15.0. As text, 1.9.9 would sort after
  // it, but 9 is below 15 as a number, so no update is expected.
  const std::vector<Case> cases = {
      {"1.16.0", std::nullopt, "true"},
      {"1.15.0", 7, "false"},  // the same serial as the cached one is stored again
      {"1.15", 2, "false"},
      {"1.9.9", std::nullopt, "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.runner_version);
    // A new sink and state keep the events and cached serial of one case out of the next. The data
    // folder is shared, so a "releases.json" written by an earlier case is still there.
    sink = std::make_shared<RecordingSink>();
    state = std::make_shared<AppState>(data.path(), std::nullopt);
    if (c.cached) cache_serial(*c.cached);
    service->serve_manifest(key->envelope_json(catalog_with_runner(7, c.runner_version)));

    std::vector<SentEvent> events = run();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "updates-checked");
    EXPECT_EQ(events[0].payload, R"({"version":"1.15.0","latestVersion":")" + c.runner_version +
                                     R"(","update":)" + c.update + "}");
    EXPECT_EQ(events[1].name, "catalog-changed");
    EXPECT_EQ(events[1].payload, "null");
    EXPECT_EQ(cached_serial(), 7u);
  }
}

// Notes, at each send, what "releases.json" held and what was cached: the
// page acts on the events at once, so both must be there already.
class SnapshotSink : public EventSink {
 public:
  struct Send {
    std::string event;
    std::optional<std::string> stored_text;  // "releases.json"; nothing when absent
    std::optional<std::uint64_t> cached_serial;
    bool cache_locked = false;  // the sender still held the cache's lock
  };

  SnapshotSink(std::filesystem::path data_dir, std::shared_ptr<AppState> state)
      : data_dir_(std::move(data_dir)), state_(std::move(state)) {}

  // Takes its snapshot before returning to the sender, so it shows the state at the moment of the
  // send and not after the check has ended.
  Status emit(std::string_view event, std::string) override {
    Send send{std::string(event), std::nullopt, std::nullopt, false};
    std::ifstream file(data_dir_ / "releases.json", std::ios::binary);
    if (file) send.stored_text = std::string(std::istreambuf_iterator<char>(file), {});
    // A lock that is not obtained is noted instead of waited for. The value may only be read under
    // the lock, so cached_serial stays empty in that case.
    std::unique_lock lock(state_->cached_manifest->mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
      send.cache_locked = true;
    } else if (state_->cached_manifest->value) {
      send.cached_serial = state_->cached_manifest->value->serial;
    }
    std::lock_guard hold(mutex_);
    sends_.push_back(std::move(send));
    return {};
  }
  std::vector<Send> sends() {
    std::lock_guard hold(mutex_);
    return sends_;
  }

 private:
  std::filesystem::path data_dir_;
  std::shared_ptr<AppState> state_;
  std::mutex mutex_;
  std::vector<Send> sends_;
};

TEST_F(StartupCheck, TheEventsGoOutOnlyOnceTheNewCatalogIsStoredAndCached) {
  const std::string older = key->envelope_json(catalog_with_runner(3, "1.15.0"));
  const std::string newer = key->envelope_json(catalog_with_runner(7, "1.16.0"));
  // The temporary stream closes at the end of this statement, so the older text is complete on
  // disk before the check runs. An event sent too early would then show this text or serial 3.
  std::ofstream(data.path() / "releases.json", std::ios::binary) << older;
  cache_serial(3);
  service->serve_manifest(newer);

  auto snapshots = std::make_shared<SnapshotSink>(data.path(), state);
  startup_check(snapshots, state, release);

  std::vector<SnapshotSink::Send> sends = snapshots->sends();
  ASSERT_EQ(sends.size(), 2u);
  EXPECT_EQ(sends[0].event, "updates-checked");
  EXPECT_EQ(sends[1].event, "catalog-changed");
  for (const SnapshotSink::Send& send : sends) {
    SCOPED_TRACE(send.event);
    // The file must hold the signed envelope exactly as it was served.
    EXPECT_EQ(send.stored_text, newer);
    EXPECT_FALSE(send.cache_locked);
    EXPECT_EQ(send.cached_serial, 7u);
  }
}

}  // namespace
}  // namespace velmora
