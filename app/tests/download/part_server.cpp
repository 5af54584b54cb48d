#include "part_server.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace velmora::testing {

namespace {

// Stops the server once every test has run.
class PartServerEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { PartServer::get().stop(); }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new PartServerEnvironment);

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

PartServer& PartServer::get() {
  static PartServer server;
  if (server.pid_ < 0) server.start();
  return server;
}

void PartServer::start() {
  char name[] = "/tmp/velmora-part-server-XXXXXX";
  if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = name;

  std::string script = PART_SERVER_SCRIPT;
  std::string folder = folder_.string();
  char* argv[] = {const_cast<char*>("python3"), script.data(), folder.data(), nullptr};
  pid_t pid = -1;
  if (::posix_spawnp(&pid, "python3", nullptr, nullptr, argv, environ) != 0) {
    throw std::runtime_error("cannot start part_server.py");
  }
  pid_ = pid;

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(folder_ / "port")) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("part_server.py ended at start");
    }
    if (std::chrono::steady_clock::now() > deadline) {
      stop();
      throw std::runtime_error("part_server.py did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  port_ = std::stoi(read_text(folder_ / "port"));
}

void PartServer::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
  }
}

PartServer::~PartServer() {
  stop();
}

ReleaseConfig PartServer::config() const {
  ReleaseConfig config;
  config.base_url = "https://127.0.0.1:" + std::to_string(port_);
  config.ca_file = (folder_ / "cert.pem").string();
  return config;
}

void PartServer::put_file(const std::string& name, const std::string& bytes) const {
  std::ofstream out(folder_ / "files" / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<ServedRequest> PartServer::requests() const {
  std::vector<ServedRequest> requests;
  std::istringstream lines(read_text(folder_ / "requests.log"));
  ServedRequest request;
  while (lines >> request.connection >> request.path >> request.header_names) {
    requests.push_back(request);
  }
  return requests;
}

}  // namespace velmora::testing
