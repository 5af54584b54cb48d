#include "main/commands/catalog_command.hpp"

#include <mutex>

#include "releases/builtin_games.hpp"
#include "releases/package_names.hpp"
#include "releases/version_order.hpp"

namespace velmora {

namespace {

template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json to_json(const CatalogEntry& entry) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = entry.id;
  out["name"] = entry.name;
  out["installed"] = entry.installed;
  out["version"] = or_null(entry.version);
  out["latestVersion"] = or_null(entry.latestVersion);
  out["running"] = entry.running;
  out["update"] = entry.update;
  out["size"] = or_null(entry.size);
  out["storage"] = entry.storage;
  return out;
}

bool update_due(const std::optional<InstalledGame>& installed, const PackageDescriptor* latest) {
  if (!installed) return false;
  if (latest == nullptr) return false;
  if (!installed->valid) return true;
  if (is_newer(latest->version, installed->version)) return true;
  if (latest->version != installed->version) return false;
  // Same version text: due when the installed folder is not the one this
  // package would give. A hash that breaks the rule names no folder at all.
  std::optional<std::string> latest_folder = package_folder_name(*latest);
  return !latest_folder || *latest_folder != installed->folder;
}

std::vector<CatalogEntry> build_game_list(const std::filesystem::path& data_dir,
                                          const std::map<std::string, std::uint32_t>& running,
                                          const std::optional<Manifest>& catalog) {
  std::vector<CatalogEntry> list;
  list.reserve(builtin_games().size());
  for (const BuiltinGame& game : builtin_games()) {
    const std::string id(game.id);
    std::optional<InstalledGame> installed = read_installed_game(data_dir, id);

    const PackageDescriptor* latest = nullptr;
    if (catalog) {
      auto found = catalog->games.find(id);
      if (found != catalog->games.end()) latest = &found->second;
    }

    CatalogEntry entry;
    entry.id = id;
    entry.name = std::string(game.title);
    entry.installed = installed.has_value();
    if (installed) entry.version = installed->version;
    if (latest) {
      entry.latestVersion = latest->version;
      entry.size = latest->size;
    }
    entry.running = running.contains(id);
    entry.update = update_due(installed, latest);
    list.push_back(std::move(entry));
  }
  return list;
}

Result<nlohmann::ordered_json> catalog_command(AppState& state) {
  std::vector<CatalogEntry> list;
  {
    // The one place holding two locks: running games first, then the catalog.
    std::lock_guard<std::mutex> running_lock(state.running_games->mutex);
    std::lock_guard<std::mutex> catalog_lock(state.cached_manifest->mutex);
    list =
        build_game_list(state.data_dir, state.running_games->by_id, state.cached_manifest->value);
  }
  nlohmann::ordered_json answer = nlohmann::ordered_json::array();
  for (const CatalogEntry& entry : list) answer.push_back(to_json(entry));
  return answer;
}

}  // namespace velmora
