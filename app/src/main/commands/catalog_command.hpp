#pragma once

// The game list as the page sees it: the built-in table joined with the install
// state on disk, the running games and the cached catalog.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "main/app_state.hpp"
#include "main/installed_game.hpp"
#include "platform/result.hpp"
#include "releases/manifest.hpp"

namespace velmora {

struct CatalogEntry {
  std::string id;
  std::string name;
  bool installed = false;                    // an install record was found, valid or not
  std::optional<std::string> version;        // the record's version
  std::optional<std::string> latestVersion;  // the cached catalog's version for the id
  bool running = false;                      // the id is a key of running_games
  bool update = false;                       // the update rule
  std::optional<std::uint64_t> size;         // the cached catalog's size for the id
  std::uint64_t storage = 0;                 // always 0
};

// The nine members in the order above; absent values are null.
nlohmann::ordered_json to_json(const CatalogEntry& entry);

// True when the catalog holds the game and the installed copy is broken, older,
// or of the same version text but from another package. Never true for a game
// that is not installed or without a catalog entry.
bool update_due(const std::optional<InstalledGame>& installed, const PackageDescriptor* latest);

// The eleven entries in table order, from the given running games and catalog.
std::vector<CatalogEntry> build_game_list(const std::filesystem::path& data_dir,
                                          const std::map<std::string, std::uint32_t>& running,
                                          const std::optional<Manifest>& catalog);

// The `catalog` command: takes running_games, then cached_manifest, and holds
// both while the list is built. Never fails.
Result<nlohmann::ordered_json> catalog_command(AppState& state);

}  // namespace velmora
