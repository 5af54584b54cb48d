#pragma once

// The game runner's own settings file: "settings.json" in the folder
// "Velmora Kestrom Ravel Licenciada" under the roaming application-data folder.
// It belongs to the runner; the launcher only sets its key "username" before a
// start, and never creates the file or its folder.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The file's path under the roaming application-data folder; nothing when the
// system has no such folder.
std::optional<std::filesystem::path> runner_settings_file();

// The file's new text with "username" set, from its current text; nothing when
// the text is not UTF-8, not one JSON value, or neither null (which becomes an
// object) nor an object. Other keys stay.
std::optional<std::string> runner_settings_with_username(std::string_view current,
                                                         std::string_view username);

// Every object's keys in ascending byte order, each member and array element
// on a line of its own indented by two spaces per level, ": " between key and
// value, {} and [] when empty, characters beyond ASCII as themselves, no line
// break at the end.
std::string runner_settings_text(const nlohmann::json& settings);

// Sets "username" in the file when it exists and holds an object or null;
// otherwise, and on any failure, leaves everything as it is. Reports nothing.
void update_runner_settings(std::string_view username);

}  // namespace velmora
