#pragma once

// Runs one command through the dispatcher the way the host does, and waits for
// its answer.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "main/app_state.hpp"
#include "platform/webview/host.hpp"
#include "releases/release_config.hpp"

namespace velmora::testing {

struct Answer {
  bool resolved = false;  // false: rejected
  std::string json;       // the JSON text given to the page
  int settle_count = 0;   // how many times the responder was called
};

// The JSON text of the string `text`: what the page is given for a command
// that answers with a message.
inline std::string json_string(const std::string& text) {
  return nlohmann::json(text).dump();
}

class RecordingResponder;

// A pending answer: `wait` blocks until the command's task has settled it.
class AnswerSlot {
 public:
  std::optional<Answer> wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool settled() const;
  int settle_count() const;

 private:
  friend class RecordingResponder;
  void settle(bool resolved, std::string json);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Answer answer_;
};

std::unique_ptr<host::Responder> recording_responder(std::shared_ptr<AnswerSlot> slot);

struct TestHost {
  explicit TestHost(std::filesystem::path data_dir);

  // Dispatches; returns nothing when the dispatcher does not know the name.
  std::optional<Answer> invoke(const std::string& command,
                               nlohmann::json arguments = nlohmann::json::object());

  std::shared_ptr<AppState> state;
  std::shared_ptr<ReleaseConfig> release = std::make_shared<ReleaseConfig>();
  std::shared_ptr<host::ManagedState> managed = std::make_shared<host::ManagedState>();
  AppHandle app;
};

}  // namespace velmora::testing
