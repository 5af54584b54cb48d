#pragma once

// The one state shared by every command for the life of the process.
// Each member has its own lock, held only to copy a value in or out.
// The one place that holds two at once (the game list) takes
// running_games before cached_manifest; any code needing both does the same.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "main/launcher_update_state.hpp"
#include "releases/manifest.hpp"

namespace velmora {

struct RunningGames {
  std::mutex mutex;
  std::map<std::string, std::uint32_t> by_id;  // game id -> process id
  // Ids that a `play` has claimed and not yet started or given up (see
  // game_start_claim.hpp); not shown as running.
  std::set<std::string> starting;
};

struct CachedManifest {
  std::mutex mutex;
  std::optional<Manifest> value;
};

struct LauncherUpdate {
  std::mutex mutex;
  LauncherUpdateState value = initial_launcher_update_state();
};

struct AppState {
  AppState(std::filesystem::path data_dir, std::optional<Manifest> cached)
      : data_dir(std::move(data_dir)),
        running_games(std::make_shared<RunningGames>()),
        cached_manifest(std::make_shared<CachedManifest>()) {
    cached_manifest->value = std::move(cached);
  }

  const std::filesystem::path data_dir;
  // Reference-counted so that a game's exit watcher can keep its own reference.
  const std::shared_ptr<RunningGames> running_games;
  const std::shared_ptr<CachedManifest> cached_manifest;
  LauncherUpdate launcher_update;
};

}  // namespace velmora
