#include "main/startup.hpp"

#include <array>

#include "platform/environment.hpp"
#include "platform/file_ops.hpp"
#include "platform/known_folders.hpp"

namespace velmora {
namespace {

constexpr const char* kWebViewArgumentsVariable = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";

// Games that were withdrawn; what they left behind goes at every start.
constexpr std::array<const char*, 2> kRetiredGameIds = {"yaskel", "ombrith"};

}  // namespace

void prepare_web_view_environment() {
  if (!env_defined(kWebViewArgumentsVariable)) {
    (void)set_env(kWebViewArgumentsVariable, "--no-sandbox");
  }
}

std::filesystem::path resolve_data_dir() {
  std::filesystem::path base = roaming_app_data_dir().value_or(std::filesystem::path("."));
  return base / kDataFolderName;
}

void remove_retired_games(const std::filesystem::path& data_dir) {
  // Retired ids are not in the game table, so their names are formed here
  // rather than through the installer's name rules.
  for (const char* id : kRetiredGameIds) {
    (void)remove_file(data_dir / (std::string(id) + ".json"));
    (void)remove_tree(data_dir / "games" / id);
  }
}

}  // namespace velmora
