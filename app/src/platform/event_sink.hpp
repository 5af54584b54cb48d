#pragma once

// The application handle as the back end sees it: the one road by which
// commands, installers and game watchers push named events to the page.
// The web-view host implements it; tests use a recording sink.

#include <memory>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace velmora {

class EventSink {
 public:
  virtual ~EventSink() = default;

  // Sends `event` with `payload_json` (a complete JSON text) to every page.
  // Callable from any thread; the host carries it to the page's thread.
  virtual Status emit(std::string_view event, std::string payload_json) = 0;
};

// Copies of the handle are cheap and may outlive any one command.
using AppHandle = std::shared_ptr<EventSink>;

}  // namespace velmora
