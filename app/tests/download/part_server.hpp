#pragma once

// The release service as the download tests see it: part_server.py on
// 127.0.0.1 over HTTPS with a certificate of its own, started once per test
// program and stopped when the program ends.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "releases/release_config.hpp"

namespace velmora::testing {

struct ServedRequest {
  int connection = 0;  // numbered by the server in order of acceptance
  std::string path;
  std::string header_names;  // as sent, comma-separated
};

class PartServer {
 public:
  // Starts the server on first use.
  static PartServer& get();

  // Base URL https://127.0.0.1:PORT and the server's certificate as CA file.
  ReleaseConfig config() const;

  // Makes `bytes` servable under the routes of part_server.py as `name`.
  void put_file(const std::string& name, const std::string& bytes) const;

  // Every request so far, in arrival order.
  std::vector<ServedRequest> requests() const;

  void stop();
  ~PartServer();

 private:
  PartServer() = default;
  void start();

  std::filesystem::path folder_;
  int pid_ = -1;
  int stdin_fd_ = -1;  // the server's stdin; closing it ends the server
  int port_ = 0;
};

}  // namespace velmora::testing
