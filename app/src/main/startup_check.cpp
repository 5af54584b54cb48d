#include "main/startup_check.hpp"

#include <mutex>
#include <optional>

#include "main/events.hpp"
#include "releases/manifest_fetch.hpp"

namespace velmora {

void startup_check(const AppHandle& app, const std::shared_ptr<AppState>& state,
                   const std::shared_ptr<const ReleaseConfig>& release) {
  if (!state || !release) return;
  std::optional<std::uint64_t> previous_serial;
  {
    std::lock_guard lock(state->cached_manifest->mutex);
    if (state->cached_manifest->value) previous_serial = state->cached_manifest->value->serial;
  }

  Result<Manifest> fetched = fetch_manifest(*release, state->data_dir, previous_serial);
  if (!fetched) {
    // The reason is not shown: installed games stay playable either way.
    emit_update_status(app);
    return;
  }

  UpdateCheckResult result = make_update_check_result(fetched->launcher.version);
  {
    std::lock_guard lock(state->cached_manifest->mutex);
    state->cached_manifest->value = std::move(fetched).value();
  }
  // Sent after the store, so the page's next `catalog` already sees the new catalog.
  emit_json(app, kUpdatesCheckedEvent, write_update_check_result(result));
  emit_signal(app, kCatalogChangedEvent);
}

}  // namespace velmora
