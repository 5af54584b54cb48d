#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/environment.hpp"
#include "platform/file_ops.hpp"
#include "test_support.hpp"

namespace velmora {
namespace {

namespace fs = std::filesystem;

const fs::path kChild = REPORT_CHILD_PATH;

class Process : public ::testing::Test {
 protected:
  // A spec for the report child that writes into this test's folder.
  ProcessSpec child_spec(const std::string& argument) const {
    ProcessSpec spec;
    spec.program = kChild;
    spec.argument = argument;
    spec.working_dir = temp_.path();
    spec.set_env = {{"REPORT_FILE", report_path().string()}};
    return spec;
  }
  fs::path report_path() const { return temp_.path() / "report.txt"; }

  // Starts, waits, and answers the report's lines.
  std::vector<std::string> run(const ProcessSpec& spec, int expected_status = 0) const {
    Result<std::uint32_t> pid = spawn_process(spec);
    EXPECT_TRUE(pid.ok()) << pid.error();
    if (!pid) return {};
    EXPECT_GT(*pid, 0u);
    Result<int> status = wait_for_process(*pid);
    EXPECT_TRUE(status.ok()) << status.error();
    if (status) {
      EXPECT_EQ(*status, expected_status);
    }
    std::vector<std::string> lines;
    std::istringstream in(read_file(report_path()).ok() ? *read_file(report_path()) : "");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  testing::TemporaryFolder temp_;
};

TEST_F(Process, ChildGetsExactlyOneArgumentAndItsFolder) {
  const char* arguments[] = {
      "--velmora-game=zerlin",
      "--velmora-game=a b \"c\" 'd' \\e",
      "",
      "ação * $HOME",
  };
  fs::create_directories(temp_.path() / "Runner Folder");
  for (const char* argument : arguments) {
    ProcessSpec spec = child_spec(argument);
    spec.working_dir = temp_.path() / "Runner Folder";
    std::vector<std::string> lines = run(spec);
    ASSERT_EQ(lines.size(), 3u) << argument;
    EXPECT_EQ(lines[0], "argc=1");
    EXPECT_EQ(lines[1], std::string("arg=") + argument);
    EXPECT_EQ(lines[2], "cwd=" + (temp_.path() / "Runner Folder").string());
  }
}

TEST_F(Process, ChildEnvironmentIsChangedButTheLaunchersIsNot) {
  test::EnvRestore user("VELMORA_TIKTOK_USER");
  test::EnvRestore smoke("VELMORA_SMOKE_DIR");
  test::EnvRestore node("ELECTRON_RUN_AS_NODE");
  test::EnvRestore kept("VELMORA_KEPT_VARIABLE");
  user.set("previous");
  smoke.set("/tmp/smoke");
  node.set("1");
  kept.set("kept value");

  ProcessSpec spec = child_spec("--velmora-game=movask");
  spec.set_env.push_back({"VELMORA_TIKTOK_USER", "ana.live"});
  spec.set_env.push_back({"TIKTOK_USER", ""});
  spec.set_env.push_back({"TIKTOK_USERNAME", "first"});
  spec.set_env.push_back({"TIKTOK_USERNAME", "ëlla"});
  spec.remove_env = {"ELECTRON_RUN_AS_NODE", "VELMORA_SMOKE_DIR", "VELMORA_LAUNCHER_TEST"};
  spec.set_env.push_back(
      {"REPORT_VARS",
       "VELMORA_TIKTOK_USER,TIKTOK_USER,TIKTOK_USERNAME,ELECTRON_RUN_AS_NODE,VELMORA_SMOKE_DIR,"
       "VELMORA_LAUNCHER_TEST,VELMORA_KEPT_VARIABLE"});

  std::vector<std::string> lines = run(spec);
  const std::vector<std::string> expected = {
      "argc=1",
      "arg=--velmora-game=movask",
      "cwd=" + temp_.path().string(),
      "VELMORA_TIKTOK_USER=ana.live",
      "TIKTOK_USER=",
      "TIKTOK_USERNAME=ëlla",
      "ELECTRON_RUN_AS_NODE unset",
      "VELMORA_SMOKE_DIR unset",
      "VELMORA_LAUNCHER_TEST unset",
      "VELMORA_KEPT_VARIABLE=kept value",
  };
  EXPECT_EQ(lines, expected);

  EXPECT_EQ(env_value("VELMORA_TIKTOK_USER"), std::optional<std::string>("previous"));
  EXPECT_EQ(env_value("VELMORA_SMOKE_DIR"), std::optional<std::string>("/tmp/smoke"));
  EXPECT_EQ(env_value("ELECTRON_RUN_AS_NODE"), std::optional<std::string>("1"));
  EXPECT_FALSE(env_defined("TIKTOK_USERNAME"));
  EXPECT_FALSE(env_defined("REPORT_FILE"));
}

TEST_F(Process, WaitAnswersTheExitStatus) {
  struct Case {
    const char* variable;
    const char* value;
    int status;
  };
  const Case cases[] = {
      {"REPORT_EXIT", "0", 0},         {"REPORT_EXIT", "3", 3},
      {"REPORT_EXIT", "255", 255},     {"REPORT_SIGNAL", "15", 128 + 15},  // SIGTERM
      {"REPORT_SIGNAL", "9", 128 + 9},                                     // SIGKILL
  };
  for (const Case& c : cases) {
    ProcessSpec spec = child_spec("x");
    spec.set_env.push_back({c.variable, c.value});
    std::vector<std::string> lines = run(spec, c.status);
    EXPECT_FALSE(lines.empty()) << c.variable << "=" << c.value;
  }
}

TEST_F(Process, EmptyWorkingFolderKeepsTheLaunchersFolder) {
  ProcessSpec spec = child_spec("x");
  spec.working_dir.clear();
  std::vector<std::string> lines = run(spec);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "cwd=" + fs::current_path().string());
}

TEST_F(Process, StartFailuresCarryTheSystemText) {
  ASSERT_TRUE(write_file(temp_.path() / "not-executable", "#!/bin/sh\n").ok());
  struct Case {
    fs::path program;
    fs::path working_dir;
    const char* text;
  };
  const Case cases[] = {
      {temp_.path() / "Velmora Games.exe", temp_.path(), "No such file or directory (os error 2)"},
      {kChild, temp_.path() / "missing folder", "No such file or directory (os error 2)"},
      {temp_.path() / "not-executable", temp_.path(), "Permission denied (os error 13)"},
      {temp_.path(), temp_.path(), "Permission denied (os error 13)"},
  };
  for (const Case& c : cases) {
    ProcessSpec spec = child_spec("x");
    spec.program = c.program;
    spec.working_dir = c.working_dir;
    Result<std::uint32_t> pid = spawn_process(spec);
    ASSERT_FALSE(pid.ok()) << c.program;
    EXPECT_EQ(pid.error(), c.text) << c.program;
  }
  EXPECT_FALSE(fs::exists(report_path()));

  ProcessSpec bad_name = child_spec("x");
  bad_name.set_env.push_back({"A=B", "c"});
  EXPECT_EQ(spawn_process(bad_name).error(), "Invalid argument (os error 22)");
}

TEST_F(Process, WaitingForNoChildFails) {
  Result<std::uint32_t> pid = spawn_process(child_spec("x"));
  ASSERT_TRUE(pid.ok()) << pid.error();
  ASSERT_TRUE(wait_for_process(*pid).ok());
  // Already reaped: it is no longer a child of ours.
  EXPECT_EQ(wait_for_process(*pid).error(), "No child processes (os error 10)");
}

}  // namespace
}  // namespace velmora
