#pragma once

// A data folder with a runner installed for the game-start tests: the test
// runner (runner_child.cpp) copied in as "Velmora Games.exe" with its install
// record, a roaming folder of its own, and helpers to read what the runner
// reports, to end it and to wait for the launcher to notice.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game_files.hpp"
#include "main/app_state.hpp"
#include "platform/test_support.hpp"
#include "support/recording_sink.hpp"
#include "support/temporary_folder.hpp"

namespace velmora::testing {

namespace fs = std::filesystem;

inline bool wait_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class RunnerFolder {
 public:
  static constexpr const char* kFolderName = "1.0.0-aaaaaaaaaaaa";

  // Installs the test runner into data/launcher/<folder>, with "launcher.json".
  explicit RunnerFolder(const fs::path& data_dir)
      : folder_(data_dir / "launcher" / kFolderName), executable_(folder_ / "Velmora Games.exe") {
    fs::create_directories(folder_);
    fs::copy_file(RUNNER_CHILD_PATH, executable_, fs::copy_options::overwrite_existing);
    fs::permissions(executable_, fs::perms(0755));
    gamelist_test::write_text(data_dir / "launcher.json",
                              gamelist_test::record_text(kFolderName, "1.0.0"));
  }

  const fs::path& folder() const { return folder_; }
  const fs::path& executable() const { return executable_; }

  // The report of the runner process `pid`: empty until it has written it.
  std::vector<std::string> report(std::uint32_t pid) const {
    return lines_of(gamelist_test::read_text(folder_ / ("report-" + std::to_string(pid) + ".txt")));
  }
  // One line "<pid> <argument>" per start.
  std::vector<std::string> starts() const {
    return lines_of(gamelist_test::read_text(folder_ / "starts.log"));
  }
  void end(std::uint32_t pid) const {
    gamelist_test::write_text(folder_ / ("release-" + std::to_string(pid)), "");
  }
  void end_all() const { gamelist_test::write_text(folder_ / "release", ""); }

 private:
  fs::path folder_;
  fs::path executable_;
};

inline std::map<std::string, std::uint32_t> running_copy(RunningGames& running) {
  std::lock_guard lock(running.mutex);
  return running.by_id;
}

inline std::size_t count_events(const RecordingSink& sink, const std::string& name) {
  std::size_t count = 0;
  for (const SentEvent& event : sink.events()) count += event.name == name ? 1 : 0;
  return count;
}

}  // namespace velmora::testing
