#include "main/runner_settings.hpp"

#include <mutex>
#include <system_error>

#include "platform/file_ops.hpp"
#include "platform/known_folders.hpp"
#include "releases/json_file.hpp"

namespace velmora {

namespace {

constexpr const char* kRunnerSettingsFolder = "Velmora Kestrom Ravel Licenciada";
constexpr const char* kRunnerSettingsFileName = "settings.json";

// The file is rewritten in place; two games started at once must not
// interleave their truncations and writes.
std::mutex& update_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::optional<std::filesystem::path> runner_settings_file() {
  std::optional<std::filesystem::path> base = roaming_app_data_dir();
  if (!base) return std::nullopt;
  return *base / kRunnerSettingsFolder / kRunnerSettingsFileName;
}

std::optional<std::string> runner_settings_with_username(std::string_view current,
                                                         std::string_view username) {
  std::optional<nlohmann::json> settings = parse_json_text(current);
  if (!settings) return std::nullopt;
  if (settings->is_null()) *settings = nlohmann::json::object();
  if (!settings->is_object()) return std::nullopt;  // the runner's own; left alone
  (*settings)["username"] = username;
  return runner_settings_text(*settings);
}

std::string runner_settings_text(const nlohmann::json& settings) {
  // nlohmann::json keeps object keys in a std::map, i.e. in byte order, and its
  // indented form is exactly the one described above.
  return settings.dump(2, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

void update_runner_settings(std::string_view username) {
  std::optional<std::filesystem::path> file = runner_settings_file();
  if (!file) return;
  std::lock_guard lock(update_mutex());
  std::error_code error;
  if (!std::filesystem::exists(*file, error)) return;
  Result<std::string> current = read_file(*file);
  if (!current) return;
  std::optional<std::string> updated = runner_settings_with_username(*current, username);
  if (!updated) return;
  // In place, no temporary file: the file is the runner's, and a new file in its
  // stead would not keep its permissions or links. A failed write is ignored.
  (void)write_file(*file, *updated);
}

}  // namespace velmora
