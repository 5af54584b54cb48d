#pragma once

// Event sinks for tests: one that keeps every event it is given, one that
// refuses every send.

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "platform/event_sink.hpp"

namespace velmora::testing {

struct SentEvent {
  std::string name;
  std::string payload;  // the JSON text exactly as sent

  nlohmann::json json() const { return nlohmann::json::parse(payload); }
};

class RecordingSink : public EventSink {
 public:
  Status emit(std::string_view event, std::string payload_json) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({std::string(event), std::move(payload_json)});
    return {};
  }
  std::vector<SentEvent> events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<SentEvent> events_;
};

class FailingSink : public EventSink {
 public:
  Status emit(std::string_view, std::string) override {
    ++attempts;
    return fail("a janela foi fechada");
  }
  int attempts = 0;
};

}  // namespace velmora::testing
