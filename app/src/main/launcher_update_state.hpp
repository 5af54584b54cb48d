#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace velmora {

// The launcher's own update status, as the page's updates bar shows it.
struct LauncherUpdateState {
  std::string phase;
  std::string message;
  std::optional<bool> available;
};

// phase "idle", "Launcher atualizado · v1.15.0", available false.
LauncherUpdateState initial_launcher_update_state();

// {"phase":…,"message":…,"available":…} in this order; null when available is absent.
nlohmann::ordered_json to_json(const LauncherUpdateState& state);

}  // namespace velmora
