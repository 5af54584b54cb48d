#include "part_server.hpp"

#include <fcntl.h>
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

  std::string python = PART_SERVER_PYTHON;
  std::string script = PART_SERVER_SCRIPT;
  std::string folder = folder_.string();
  char* argv[] = {python.data(), script.data(), folder.data(), nullptr};
  // The server reads its stdin until it closes: if this program dies, the
  // pipe closes with it and the server ends too.
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, python.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[0]);
  if (rc != 0) {
    ::close(pipe_fds[1]);
    throw std::runtime_error("cannot start part_server.py");
  }
  pid_ = pid;
  stdin_fd_ = pipe_fds[1];

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(folder_ / "port")) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      stop();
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
  // Closing its stdin makes the server remove its folder and end; SIGTERM
  // only if it does not.
  if (stdin_fd_ >= 0) {
    ::close(stdin_fd_);
    stdin_fd_ = -1;
  }
  if (pid_ > 0) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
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
