#include "main/launcher_update_state.hpp"

#include "platform/launcher_version.hpp"

namespace velmora {

LauncherUpdateState initial_launcher_update_state() {
  return LauncherUpdateState{"idle", "Launcher atualizado \u00b7 v" + std::string(kLauncherVersion),
                             false};
}

nlohmann::ordered_json to_json(const LauncherUpdateState& state) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["phase"] = state.phase;
  out["message"] = state.message;
  out["available"] = state.available ? nlohmann::ordered_json(*state.available) : nullptr;
  return out;
}

}  // namespace velmora
