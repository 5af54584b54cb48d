#include "main/commands/game_storage_command.hpp"

#include <optional>

#include "main/directory_size.hpp"
#include "releases/builtin_games.hpp"
#include "releases/package_names.hpp"

namespace velmora {

namespace {

constexpr std::string_view kDownloadFolderId = "cache";

std::optional<std::filesystem::path> measured_folder(const std::filesystem::path& data_dir,
                                                     const std::string& id) {
  if (id == kDownloadFolderId) return downloads_folder(data_dir);
  // Only a built-in id reaches a path ("launcher" is not a game).
  if (!is_builtin_game_id(id)) return std::nullopt;
  return package_home_folder(data_dir, id);
}

}  // namespace

CommandResult game_storage_command(const CommandInputs& inputs) {
  std::optional<std::filesystem::path> folder =
      measured_folder(inputs.state->data_dir, inputs.argument);
  // A missing folder cannot be listed and so counts 0.
  return nlohmann::ordered_json(folder ? directory_size(*folder) : std::uint64_t{0});
}

}  // namespace velmora
