#pragma once

// A release published on the real test release service for the command and
// runner tests: real ZIP packages cut into parts, a catalog signed with a
// throw-away key, a data folder, a recording sink and a host that runs the
// commands through the dispatcher.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "releases/manifest.hpp"
#include "releases/release_service_fixture.hpp"
#include "releases/test_signing.hpp"
#include "support/recording_sink.hpp"
#include "support/temporary_folder.hpp"
#include "test_invocation.hpp"

namespace velmora::runner_test {

namespace fs = std::filesystem;

inline constexpr char kRunnerExe[] = "Velmora Games.exe";

// The catalog JSON text of `manifest`, in the form the release service serves.
std::string catalog_text(const Manifest& manifest);

class PublishedRelease : public ::testing::Test {
 protected:
  PublishedRelease();

  // A game package of `version` ("desktop.mjs", "package.json"), served in
  // `parts` parts under /packages/<id>/<version>/.
  PackageDescriptor publish_game(const std::string& id, const std::string& version,
                                 std::size_t parts = 2);
  // A package of `files` (name -> content), served in one part.
  PackageDescriptor publish_package(const std::string& id, const std::string& version,
                                    const std::map<std::string, std::string>& files);
  // A runner package of `version` holding "Velmora Games.exe".
  PackageDescriptor publish_runner(const std::string& version, std::size_t parts = 1);

  // Signs `manifest` and serves it as "/manifest.json".
  void serve(const Manifest& manifest);
  // A catalog with `serial`, the runner and the games given.
  static Manifest catalog(std::uint64_t serial, const PackageDescriptor& runner,
                          std::map<std::string, PackageDescriptor> games = {});

  // Puts a catalog into AppState's cache as start-up would.
  void cache(const Manifest& manifest);
  std::optional<std::uint64_t> cached_serial() const;
  std::optional<std::string> cached_runner_version() const;

  // Installs the runner package of `version` straight into the data folder
  // (record and package folder), as an earlier install would have left it.
  fs::path preinstall_runner(const std::string& version);

  // The request lines the service received, oldest first.
  std::vector<std::string> requests() const { return service.requests(); }
  // The same, counted by their path without the query: "/manifest.json" etc.
  std::size_t requests_of(const std::string& path_prefix) const;

  // The events, with consecutive progress events of one id and phase folded
  // into one line: "zerlin download", "zerlin install", "zerlin ready",
  // "catalog-changed".
  std::vector<std::string> event_outline() const;

  testing::Answer invoke(const std::string& command,
                         nlohmann::json arguments = nlohmann::json::object());

  testing::ReleaseService service;
  testing::TestSigningKey key;
  testing::TemporaryFolder temp;
  const fs::path data = temp.path() / "data";
  std::shared_ptr<testing::RecordingSink> sink = std::make_shared<testing::RecordingSink>();
  testing::TestHost host{data};
};

}  // namespace velmora::runner_test
