/*
 * Runs the Python release service as a child process and lets tests steer it. The constructor
 * creates two folders, starts the service over a pair of pipes and returns once it has reported
 * its port; the destructor stops it. In between, tests work through files: manifests and behaviour
 * rules are written into the folders, and requests are read back from a log. ReleaseServiceSuite
 * shares one service and one signing key among the tests of a suite.
 */
#include "release_service_fixture.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace velmora::testing {

namespace {

const char* python() {
  return VELMORA_TEST_PYTHON;
}

std::filesystem::path tool_path(const std::string& tool) {
  return std::filesystem::path(VELMORA_RELEASE_TOOLS_DIR) / tool;
}

void write_text(const std::filesystem::path& file, const std::string& text) {
  // The temporary sits beside its target, as in manifest.json.writing, which keeps the rename
  // within one file system, where it replaces the target in a single step.
  std::filesystem::path temporary = file;
  temporary += ".writing";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  // Renamed into place so that the service never reads half a file.
  std::filesystem::rename(temporary, file);
}

pid_t spawn(const std::vector<std::string>& args, posix_spawn_file_actions_t* actions) {
  // These pointers refer to the strings in args, which must outlive the call. posix_spawn does not
  // search PATH, so args[0] has to be a path. The caller must wait for the returned pid.
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start " + args[0]);
  }
  return pid;
}

}  // namespace

ReleaseService::ReleaseService()
    : root_(folder_.path() / "root"), state_(folder_.path() / "state") {
  std::filesystem::create_directories(root_);
  std::filesystem::create_directories(state_);

  int out_pipe[2], in_pipe[2];
  // Close-on-exec keeps the raw pipe ends out of the child, while the dup2 copies below lose the
  // flag. Otherwise the child would hold the write end of its own stdin and never see end of file.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(in_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  pid_ = spawn({python(), tool_path("release_service.py").string(), "--root", root_.string(),
                "--state", state_.string(), "--exit-on-stdin-eof"},
               &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  // With this copy closed, the read below returns 0 if the child exits early.
  close(out_pipe[1]);
  // Nothing is written here. However this process ends, the descriptor closes and the child's
  // stdin reaches end of file.
  stdin_fd_ = in_pipe[1];

  // The service prints "PORT <n>" once it listens.
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd waiting{out_pipe[0], POLLIN, 0};
    char buffer[256];
    ssize_t got = 0;
    // The time check comes first because a negative timeout would make poll wait forever.
    if (left.count() <= 0 || poll(&waiting, 1, static_cast<int>(left.count())) <= 0 ||
        (got = read(out_pipe[0], buffer, sizeof buffer)) <= 0) {
      close(out_pipe[0]);
      throw std::runtime_error("the release service did not start");
    }
    line.append(buffer, static_cast<std::size_t>(got));
  }
  close(out_pipe[0]);
  if (line.rfind("PORT ", 0) != 0) throw std::runtime_error("unexpected: " + line);
  // stoi stops at the newline, so "PORT 40123\n" gives 40123.
  port_ = std::stoi(line.substr(5));
}

ReleaseService::~ReleaseService() {
  // kill with 0 or -1 would signal a whole group of processes.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (stdin_fd_ >= 0) close(stdin_fd_);
}

std::string ReleaseService::base_url() const {
  return "https://127.0.0.1:" + std::to_string(port_);
}

std::filesystem::path ReleaseService::ca_file() const {
  return state_ / "cert.pem";
}

ReleaseConfig ReleaseService::config(const std::string& public_key) const {
  return ReleaseConfig{base_url(), public_key, ca_file().string()};
}

void ReleaseService::serve_manifest(const std::string& text) const {
  write_text(root_ / "manifest.json", text);
}

void ReleaseService::set_behaviour(const std::string& rules_json) const {
  write_text(state_ / "behaviour.json", rules_json);
}

std::vector<std::string> ReleaseService::requests() const {
  std::vector<std::string> lines;
  // A log that does not exist gives an empty list. SetUp does not clear it, so requests from
  // earlier tests in the suite may be included.
  std::ifstream log(state_ / "requests.log");
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  return lines;
}

int run_release_tool(const std::string& tool, const std::vector<std::string>& args) {
  std::vector<std::string> command{python(), tool_path(tool).string()};
  command.insert(command.end(), args.begin(), args.end());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = spawn(command, &actions);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  // A tool ended by a signal has no exit code and is reported as -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ReleaseService* ReleaseServiceSuite::service = nullptr;
TestSigningKey* ReleaseServiceSuite::key = nullptr;

void ReleaseServiceSuite::SetUpTestSuite() {
  service = new ReleaseService();
  key = new TestSigningKey();
}

void ReleaseServiceSuite::TearDownTestSuite() {
  delete service;
  delete key;
  service = nullptr;
  key = nullptr;
}

void ReleaseServiceSuite::SetUp() {
  // The service is shared, so rules left by the previous test are replaced here; the served
  // manifest stays as it was.
  service->set_behaviour("{}");
}

ReleaseConfig ReleaseServiceSuite::signed_config() {
  return service->config(key->public_key_setting());
}

}  // namespace velmora::testing
