#pragma once

// The steps of start-up that run before the window exists, each on its own so
// that they can be checked one at a time.

#include <filesystem>

namespace velmora {

// The folder's name under the roaming application-data folder.
inline constexpr const char* kDataFolderName = "Velmora Games Launcher";

// Sets the web view's extra arguments to "--no-sandbox" unless the variable is
// defined (an empty value counts as defined).
void prepare_web_view_environment();

// The roaming application-data folder joined with the launcher's folder name,
// or that name under the current folder when the known folder is unavailable.
// Nothing is created.
std::filesystem::path resolve_data_dir();

// Deletes the install records and game folders of the retired games; every
// failure is ignored.
void remove_retired_games(const std::filesystem::path& data_dir);

}  // namespace velmora
