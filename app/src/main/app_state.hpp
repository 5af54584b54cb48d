#pragma once

// The one state shared by every command for the life of the process.
// Each member has its own lock, held for short work only and never while
// waiting for the network, a download, an installation or a process. The one
// place that holds two at once is the game list (`catalog`): it takes
// running_games before cached_manifest and keeps both while it reads every
// game's install record and package folder from disk, so that the list shows
// one moment. Any code needing both takes them in the same order.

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
