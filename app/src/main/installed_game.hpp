#pragma once

// Whether a game is installed, and whether its installed files are sound enough
// to start. Only reads; there is no error value: a record that cannot be read or
// understood means "not installed", a package folder that cannot means "not valid".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

struct InstalledGame {
  std::string version;  // the install record's "version"
  std::string folder;   // the install record's "folder", inside games/<id>
  // The "version" text of the package folder's "package.json", when readable.
  std::optional<std::string> package_version;
  // "desktop.mjs" exists, "package.json" names it as "main" exactly, and its
  // version equals the record's byte for byte.
  bool valid = false;
};

// Nothing when `id` is not a built-in game id (no path is formed from it) or the
// game has no usable install record. Blocking reads on the calling thread.
std::optional<InstalledGame> read_installed_game(const std::filesystem::path& data_dir,
                                                 std::string_view id);

}  // namespace velmora
