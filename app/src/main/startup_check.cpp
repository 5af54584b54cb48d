#include "main/startup_check.hpp"

#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "releases/manifest_fetch.hpp"

namespace velmora {

void startup_check(const AppHandle& app, const std::shared_ptr<AppState>& state,
                   const std::shared_ptr<const ReleaseConfig>& release) {
  if (!app || !state || !release) return;
  std::optional<std::uint64_t> previous_serial;
  {
    std::lock_guard lock(state->cached_manifest->mutex);
    if (state->cached_manifest->value) previous_serial = state->cached_manifest->value->serial;
  }
  Result<Manifest> fetched = fetch_manifest(*release, state->data_dir, previous_serial);
  if (!fetched) {
    (void)app->emit("update-status",
                    nlohmann::json("Sem conex\u00e3o com o servidor de atualiza\u00e7\u00f5es. Os "
                                   "jogos instalados continuam dispon\u00edveis.")
                        .dump());
    return;
  }
  // The rest of the check (storing the catalog, updates-checked, catalog-changed)
  // arrives with the events module.
}

}  // namespace velmora
