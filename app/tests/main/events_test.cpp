/*
 * Checks the events sent to the window through a sink: their names, the exact JSON text of their
 * payloads, and what happens when sending fails. Payload builders make the JSON, the emit
 * functions hand it to the AppHandle, and a RecordingSink keeps what arrived for comparison. The
 * update check's result is covered in two steps, the version comparison that fills it and the
 * writer that turns it into text. Payloads are compared as whole strings, so member order, number
 * format and escaping are all part of what is fixed here.
 */
#include "main/events.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/recording_sink.hpp"

namespace velmora {
namespace {

using testing::FailingSink;
using testing::RecordingSink;
using testing::SentEvent;

// The payload is JSON text, so an event without data carries the four letters null; an empty
// string would not parse as JSON.
TEST(Events, CatalogChangedCarriesTheLiteralNull) {
  auto sink = std::make_shared<RecordingSink>();
  emit_signal(sink, kCatalogChangedEvent);
  std::vector<SentEvent> sent = sink->events();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "catalog-changed");
  EXPECT_EQ(sent[0].payload, "null");
}

TEST(Events, UpdateStatusIsABareStringWrittenInUtf8) {
  auto sink = std::make_shared<RecordingSink>();
  emit_update_status(sink);
  std::vector<SentEvent> sent = sink->events();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "update-status");
  // The quotes belong to the payload, as it is a JSON string. The literal is split after \xB5
  // because a hex escape takes in all hex digits that follow, and the e of "es" is one.
  EXPECT_EQ(sent[0].payload,
            "\"Sem conex\xC3\xA3o com o servidor de atualiza\xC3\xA7\xC3\xB5"
            "es. Os jogos "
            "instalados continuam dispon\xC3\xADveis.\"");
}

// The JSON library keeps object members sorted by key, so the order in which a payload is built
// does not reach the text.
TEST(Events, DownloadProgressListsItsMembersInSortedOrderAsIntegers) {
  struct Case {
    nlohmann::json payload;
    std::string text;
  };
  // The largest 64-bit value has to come out digit for digit as 18446744073709551615. Passing
  // through a double would round it.
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  const std::vector<Case> cases = {
      {download_progress_payload("zerlin", 42, "download", 420, 1000),
       R"({"id":"zerlin","percent":42,"phase":"download","received":420,"total":1000})"},
      {download_progress_payload("launcher", 0, "install", 0, 0),
       R"({"id":"launcher","percent":0,"phase":"install","received":0,"total":0})"},
      {download_progress_payload("fostrel", 100, "ready", max, max),
       R"({"id":"fostrel","percent":100,"phase":"ready","received":18446744073709551615,)"
       R"("total":18446744073709551615})"},
      // Built by hand in another order: still sent sorted.
      {nlohmann::json{
           {"total", 5}, {"received", 1}, {"phase", "download"}, {"percent", 20}, {"id", "movask"}},
       R"({"id":"movask","percent":20,"phase":"download","received":1,"total":5})"},
  };
  for (const Case& c : cases) {
    auto sink = std::make_shared<RecordingSink>();
    emit_download_progress(sink, c.payload);
    std::vector<SentEvent> sent = sink->events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "download-progress");
    EXPECT_EQ(sent[0].payload, c.text);
  }
}

TEST(Events, UpdateCheckResultComparesTheRunnerVersionWithThisLauncher) {
  struct Case {
    std::string latest;
    bool update;
  };
  const std::vector<Case> cases = {
      {"1.15.0", false}, {"1.15", false}, {"1.15.0.9", false}, {"1.14.9", false},
      {"1.9.0", false},  {"", false},     {"v2.0.0", false},   {"1.15.1", true},
      {"1.16", true},    {"2.0.0", true}, {"1.100.0", true},
  };
  for (const Case& c : cases) {
    UpdateCheckResult result = make_update_check_result(c.latest);
    // This is the launcher's own version. When it changes, the cases around 1.15 above have to
    // move with it.
    EXPECT_EQ(result.version, "1.15.0");
    EXPECT_EQ(result.latestVersion, c.latest);
    EXPECT_EQ(result.update, c.update) << c.latest;
    EXPECT_EQ(write_update_check_result(result), R"({"version":"1.15.0","latestVersion":")" +
                                                     c.latest + R"(","update":)" +
                                                     (c.update ? "true" : "false") + "}")
        << c.latest;
  }
}

TEST(Events, UpdateCheckResultEscapesAsJsonRequiresAndKeepsUtf8) {
  UpdateCheckResult result{"1.15.0", "2.0\"\\\n\xC3\xA9", true};
  EXPECT_EQ(
      write_update_check_result(result),
      "{\"version\":\"1.15.0\",\"latestVersion\":\"2.0\\\"\\\\\\n\xC3\xA9\",\"update\":true}");
}

TEST(Events, AFailedSendIsIgnored) {
  auto sink = std::make_shared<FailingSink>();
  emit_signal(sink, kCatalogChangedEvent);
  emit_download_progress(sink, download_progress_payload("zerlin", 1, "download", 1, 100));
  emit_update_status(sink);
  emit_json(sink, kUpdatesCheckedEvent, write_update_check_result(make_update_check_result("1")));
  // Four calls above, four attempts: each one did reach the sink, and none was repeated after its
  // failure.
  EXPECT_EQ(sink->attempts, 4);

  // No handle at all (nothing to send to) is ignored as well.
  emit_signal(nullptr, kCatalogChangedEvent);
  // There is nothing to inspect without a sink; the test passes if neither call crashes or throws.
  emit_download_progress(nullptr, download_progress_payload("zerlin", 1, "download", 1, 100));
}

TEST(Events, SendsFromManyThreadsAllArrive) {
  auto sink = std::make_shared<RecordingSink>();
  std::vector<std::thread> senders;
  for (int t = 0; t < 8; ++t) {
    // Each thread gets its own copy of the handle and of t. A reference to t would see the loop's
    // later values, and then the signals might come from the wrong number of threads.
    senders.emplace_back([app = AppHandle(sink), t] {
      for (std::uint64_t i = 0; i < 50; ++i) {
        emit_download_progress(app, download_progress_payload("zerlin", i, "download", i, 50));
        if (t == 0) emit_signal(app, kCatalogChangedEvent);
      }
    });
  }
  for (std::thread& sender : senders) sender.join();
  // Eight threads send 50 progress events each, which makes 400, and the thread with t equal to 0
  // adds 50 signals, 450 in all. Only the number is checked, as the order between threads is open.
  EXPECT_EQ(sink->events().size(), 8u * 50u + 50u);
}

}  // namespace
}  // namespace velmora
