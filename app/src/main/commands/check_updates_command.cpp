#include "main/commands/check_updates_command.hpp"

#include <mutex>
#include <optional>
#include <utility>

#include "main/events.hpp"
#include "releases/manifest_fetch.hpp"

namespace velmora {

CommandResult check_updates_command(const CommandInputs& inputs) {
  AppState& state = *inputs.state;

  std::optional<std::uint64_t> previous_serial;
  {
    std::lock_guard lock(state.cached_manifest->mutex);
    if (state.cached_manifest->value) previous_serial = state.cached_manifest->value->serial;
  }

  Result<Manifest> fetched = fetch_manifest(*inputs.release, state.data_dir, previous_serial);
  if (!fetched) return fetched.failure();

  UpdateCheckResult result = make_update_check_result(fetched->launcher.version);
  {
    std::lock_guard lock(state.cached_manifest->mutex);
    state.cached_manifest->value = std::move(fetched).value();
  }
  // Sent after the store, so the page's next `catalog` already sees it.
  emit_signal(inputs.app, kCatalogChangedEvent);
  return nlohmann::ordered_json::parse(write_update_check_result(result));
}

}  // namespace velmora
