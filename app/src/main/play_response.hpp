#pragma once

// The answer of `play`: whether the game runner was started, and the sentence
// for the user (the notice, or the reason nothing was started).

#include <nlohmann/json.hpp>
#include <string>

namespace velmora {

struct PlayResponse {
  bool ok = false;
  std::string message;
};

// {"ok":…,"message":…}, in this order.
inline nlohmann::ordered_json to_json(const PlayResponse& response) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["ok"] = response.ok;
  out["message"] = response.message;
  return out;
}

}  // namespace velmora
