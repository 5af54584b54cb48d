#pragma once

// The test release service (tools/release_service) run as a real child process
// on a free port of 127.0.0.1, with its folders in a temporary folder of its
// own, and the suite fixture that shares one service and one signing key.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "releases/release_config.hpp"
#include "support/temporary_folder.hpp"
#include "test_signing.hpp"

namespace velmora::testing {

class ReleaseService {
 public:
  ReleaseService();   // starts the service and waits until it listens
  ~ReleaseService();  // stops it and removes its folders
  ReleaseService(const ReleaseService&) = delete;
  ReleaseService& operator=(const ReleaseService&) = delete;

  std::string base_url() const;
  std::filesystem::path ca_file() const;
  const std::filesystem::path& root() const { return root_; }
  // A configuration that reaches this service and trusts its certificate.
  ReleaseConfig config(const std::string& public_key) const;

  // Replaces the file served as "/manifest.json".
  void serve_manifest(const std::string& text) const;
  // Replaces the misbehaviour rules (see release_service.py); "{}" for none.
  void set_behaviour(const std::string& rules_json) const;
  // The request lines ("GET /path?query") received so far, oldest first.
  std::vector<std::string> requests() const;

 private:
  TemporaryFolder folder_;
  std::filesystem::path root_;
  std::filesystem::path state_;
  pid_t pid_ = -1;
  int stdin_fd_ = -1;  // the service ends when this closes, even if we crash
  int port_ = 0;
};

// A test suite whose tests share one release service and one signing key:
// both start before the suite's first test and go after its last, and every
// test starts with no misbehaviour rules.
class ReleaseServiceSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // A configuration that reaches the service and trusts the suite's key.
  static ReleaseConfig signed_config();

  static ReleaseService* service;
  static TestSigningKey* key;
};

// Runs a tool of tools/release_service with the test interpreter; its exit status.
int run_release_tool(const std::string& tool, const std::vector<std::string>& args);

}  // namespace velmora::testing
