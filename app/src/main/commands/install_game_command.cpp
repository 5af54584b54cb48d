#include "main/commands/install_game_command.hpp"

#include <optional>
#include <string>
#include <utility>

#include "main/cached_catalog.hpp"
#include "main/events.hpp"
#include "main/game_runner.hpp"
#include "main/game_start_claim.hpp"
#include "main/package_install_guard.hpp"
#include "releases/builtin_games.hpp"
#include "releases/manifest_fetch.hpp"

namespace velmora {

CommandResult install_game_command(const CommandInputs& inputs) {
  AppState& state = *inputs.state;
  const ReleaseConfig& release = *inputs.release;
  const std::string& id = inputs.argument;

  // A game being started counts as running: its runner is about to read the
  // package folder that an install would swap.
  if (is_game_running_or_starting(*state.running_games, id)) return fail(kCloseGameBeforeUpdate);

  Result<Manifest> fetched =
      fetch_manifest(release, state.data_dir, previous_serial(*state.cached_manifest));
  if (!fetched) return fetched.failure();

  // Only a built-in id is looked up, so nothing the page sends beyond the
  // eleven ids ever reaches the installer's names.
  if (!is_builtin_game_id(id)) return fail(kGameNotInCatalog);
  auto entry = fetched->games.find(id);
  if (entry == fetched->games.end()) return fail(kGameNotInCatalog);
  PackageDescriptor descriptor = clone_package_descriptor(entry->second);

  store_catalog(*state.cached_manifest, std::move(fetched).value());

  Result<std::string> installed = [&] {
    // A second install of this game waits here: two would write the same
    // download file.
    PackageInstallGuard guard(state.data_dir, id);
    return install_package_guarded(guard, inputs.app, release, descriptor);
  }();
  if (!installed) return installed.failure();

  // A game is of no use without the runner; its failure is not this command's.
  (void)ensure_runner(state.data_dir, inputs.app, state.cached_manifest, release);

  emit_signal(inputs.app, kCatalogChangedEvent);
  return nlohmann::ordered_json(*installed);
}

}  // namespace velmora
