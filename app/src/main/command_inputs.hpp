#pragma once

// What a command's body receives once the dispatcher has resolved its inputs.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "main/app_state.hpp"
#include "platform/event_sink.hpp"
#include "platform/result.hpp"
#include "releases/release_config.hpp"

namespace velmora {

struct CommandInputs {
  std::shared_ptr<AppState> state;
  AppHandle app;                                 // sends events to the page
  std::shared_ptr<const ReleaseConfig> release;  // the release service
  std::string argument;                          // the command's one argument, when it has one
};

// A command answers a JSON value (serialised compact, keys in insertion order)
// or the failure text that the page's promise is rejected with.
using CommandResult = Result<nlohmann::ordered_json>;
using CommandBody = CommandResult (*)(const CommandInputs&);

}  // namespace velmora
