#include "main/installed_game.hpp"

#include <system_error>

#include "releases/builtin_games.hpp"
#include "releases/install_record.hpp"
#include "releases/json_file.hpp"
#include "releases/package_names.hpp"

namespace velmora {

namespace {

constexpr const char* kEntryFile = "desktop.mjs";

bool exists_following_links(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace

std::optional<InstalledGame> read_installed_game(const std::filesystem::path& data_dir,
                                                 std::string_view id) {
  // Checked before anything else so that a page-supplied id never reaches a path.
  if (!is_builtin_game_id(id)) return std::nullopt;

  std::optional<std::filesystem::path> record_file = install_record_file(data_dir, id);
  std::optional<std::filesystem::path> home = package_home_folder(data_dir, id);
  if (!record_file || !home || !exists_following_links(*record_file)) return std::nullopt;

  std::optional<InstallRecord> record = read_install_record(data_dir, id);
  if (!record) return std::nullopt;

  InstalledGame game{std::move(record->version), std::move(record->folder), std::nullopt, false};
  const std::filesystem::path package_folder = *home / game.folder;

  const bool has_entry_file = exists_following_links(package_folder / kEntryFile);
  std::optional<nlohmann::json> package_json = read_json_file(package_folder / "package.json");
  if (!package_json) return game;

  game.package_version = json_string_member(*package_json, "version");
  const bool entry_named = json_string_member(*package_json, "main") == kEntryFile;
  game.valid = has_entry_file && entry_named && game.package_version == game.version;
  return game;
}

}  // namespace velmora
