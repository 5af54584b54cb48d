/*
 * Runs check_updates against a release served by the test fixture and checks the answer, the
 * cached catalog, the events sent and the requests made. A successful fetch replaces the cached
 * catalog and sends one signal, whether or not an update exists. A failed fetch must leave cache,
 * events and disk as they were, which is checked for install_game too because it also fetches
 * first.
 */
#include "main/commands/check_updates_command.hpp"

#include <gtest/gtest.h>

#include "published_release.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::json_string;

class CheckUpdates : public runner_test::PublishedRelease {};

struct RunnerVersionCase {
  const char* runner_version;
  const char* update;
};

TEST_F(CheckUpdates, StoresTheCatalogThenTellsWhetherTheRunnerIsNewer) {
  // The running version is 1.15.0. Missing parts count as zero, so "1.15" is equal and gives no
  // update, while "2.0" is newer. The answer repeats the version as it was written.
  const std::vector<RunnerVersionCase> cases = {
      {"1.15.0", "false"}, {"1.16.0", "true"}, {"1.15", "false"},
      {"1.14.9", "false"}, {"2.0", "true"},    {"1.15.1", "true"},
  };
  std::uint64_t serial = 10;
  for (const RunnerVersionCase& c : cases) {
    SCOPED_TRACE(c.runner_version);
    // A new sink for each row lets the event count below cover that row alone; host.app must be
    // pointed at it as well.
    sink = std::make_shared<testing::RecordingSink>();
    host.app = sink;
    // The same serial as the cached one is accepted and stored again.
    cache(catalog(serial, publish_runner("1.0.0")));
    // Served one above the cached serial: the first row caches 10 and serves 11, the next caches
    // 11 and serves 12.
    serve(catalog(++serial, publish_runner(c.runner_version)));

    testing::Answer answer = invoke("check_updates");
    ASSERT_TRUE(answer.resolved) << answer.json;
    EXPECT_EQ(answer.json, std::string(R"({"version":"1.15.0","latestVersion":")") +
                               c.runner_version + R"(","update":)" + c.update + "}");
    EXPECT_EQ(cached_serial(), serial);
    EXPECT_EQ(cached_runner_version(), c.runner_version);
    // One signal, after the store; never `updates-checked`.
    const std::vector<testing::SentEvent> events = sink->events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "catalog-changed");
    EXPECT_EQ(events[0].payload, "null");
  }
  // Nothing but the catalog is ever asked for.
  EXPECT_EQ(requests_of("/manifest.json?t="), cases.size());
  EXPECT_EQ(requests().size(), cases.size());
  EXPECT_FALSE(fs::exists(data / "launcher.json"));
}

TEST_F(CheckUpdates, TheSameSerialIsAcceptedAndNoCachedCatalogAcceptsAny) {
  // Serial 0 must count as a real serial. The second call then compares 0 with 0 and is accepted
  // too.
  serve(catalog(0, publish_runner("1.16.0")));
  testing::Answer first = invoke("check_updates");
  ASSERT_TRUE(first.resolved) << first.json;
  EXPECT_EQ(cached_serial(), 0u);
  testing::Answer again = invoke("check_updates");
  ASSERT_TRUE(again.resolved) << again.json;
  EXPECT_EQ(event_outline(), (std::vector<std::string>{"catalog-changed", "catalog-changed"}));
}

// Both commands that fetch on demand fail the same way when the fetch does,
// and then nothing has changed.
struct FetchFailureCase {
  const char* label;
  // "{}" changes nothing about how the catalog is served, so those rows fail through the serial or
  // the key. The other rows serve serial 6, above the cached 5, so the serial cannot be what
  // refuses them.
  std::string behaviour;
  std::uint64_t served_serial;  // the cached one is 5
  bool wrong_key;               // the catalog is signed with another key
  std::string expected;
};

TEST_F(CheckUpdates, AFailedFetchChangesNothingForEitherCommand) {
  const std::vector<FetchFailureCase> cases = {
      {"a lower serial", "{}", 4, false, "Catálogo antigo recusado."},
      {"a server error", R"({"/manifest.json": {"status": 500}})", 6, false,
       "Não foi possível verificar atualizações."},
      {"a redirect", R"({"/manifest.json": {"status": 302, "headers": {"Location": "/x"}}})", 6,
       false, "Não foi possível verificar atualizações."},
      {"an empty body", R"({"/manifest.json": {"body": ""}})", 6, false, "Catálogo inválido."},
      {"another key's signature", "{}", 6, true, "Assinatura inválida."},
  };
  // Published and listed in the served catalog, so install_game would have something to install if
  // the fetch succeeded.
  PackageDescriptor game = publish_game("zerlin", "1.4.0");
  testing::TestSigningKey other_key;
  for (const char* command : {"check_updates", "install_game"}) {
    for (const FetchFailureCase& c : cases) {
      SCOPED_TRACE(std::string(command) + ": " + c.label);
      cache(catalog(5, publish_runner("1.0.0")));
      Manifest served = catalog(c.served_serial, publish_runner("1.16.0"), {{"zerlin", game}});
      if (c.wrong_key) {
        service.serve_manifest(other_key.envelope_json(runner_test::catalog_text(served)));
      } else {
        serve(served);
      }
      service.set_behaviour(c.behaviour);

      testing::Answer answer = invoke(command, {{"id", "zerlin"}});
      EXPECT_FALSE(answer.resolved);
      EXPECT_EQ(answer.json, json_string(c.expected));
      EXPECT_EQ(cached_serial(), 5u);
      EXPECT_EQ(cached_runner_version(), "1.0.0");
    }
  }
  // The sink is not replaced in this test, so this covers all ten runs, five rows for each of two
  // commands.
  EXPECT_TRUE(sink->events().empty());
  // Every request was for the manifest: no redirect was followed to /x and no package was asked
  // for.
  EXPECT_EQ(requests_of("/manifest.json?t="), requests().size());
  EXPECT_FALSE(fs::exists(data / "games"));
  EXPECT_FALSE(fs::exists(data / "releases.json"));
}

}  // namespace
}  // namespace velmora
