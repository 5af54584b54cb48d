#pragma once

// The per-user folders the launcher asks the system for, by the XDG rules.

#include <filesystem>
#include <optional>

namespace velmora {

// The roaming application-data folder: $XDG_CONFIG_HOME when it is set, not
// empty and absolute, else $HOME/.config; nothing when neither can be formed.
// The folder is neither checked nor created.
std::optional<std::filesystem::path> roaming_app_data_dir();

// The user's download folder: XDG_DOWNLOAD_DIR from user-dirs.dirs in the
// configuration folder above, else $HOME/Downloads. Nothing unless that folder
// exists as a folder; it is never created.
std::optional<std::filesystem::path> downloads_dir();

}  // namespace velmora
