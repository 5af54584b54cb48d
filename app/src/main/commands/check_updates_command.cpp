#include "main/commands/check_updates_command.hpp"

#include <optional>
#include <utility>

#include "main/cached_catalog.hpp"
#include "main/events.hpp"
#include "releases/manifest_fetch.hpp"

namespace velmora {

CommandResult check_updates_command(const CommandInputs& inputs) {
  AppState& state = *inputs.state;

  Result<Manifest> fetched =
      fetch_manifest(*inputs.release, state.data_dir, previous_serial(*state.cached_manifest));
  if (!fetched) return fetched.failure();

  UpdateCheckResult result = make_update_check_result(fetched->launcher.version);
  store_catalog(*state.cached_manifest, std::move(fetched).value());
  // Sent after the store, so the page's next `catalog` already sees it.
  emit_signal(inputs.app, kCatalogChangedEvent);
  return nlohmann::ordered_json::parse(write_update_check_result(result));
}

}  // namespace velmora
