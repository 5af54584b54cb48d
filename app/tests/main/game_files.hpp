#pragma once

// Data folders for the game-list tests: a fresh temporary folder, and writers
// for install records and package folders in the launcher's own layout.

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <system_error>

#include "support/temporary_folder.hpp"

namespace velmora::gamelist_test {

inline void write_text(const std::filesystem::path& file, std::string_view text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

inline std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A 64-character lower-case hash that begins with `prefix`.
inline std::string sha_with_prefix(std::string_view prefix) {
  std::string sha(prefix);
  while (sha.size() < 64) sha += 'e';
  return sha;
}

inline std::string record_text(std::string_view folder, std::string_view version) {
  return nlohmann::json{{"folder", folder}, {"version", version}}.dump();
}

inline std::string package_json_text(std::string_view version,
                                     std::string_view main = "desktop.mjs") {
  return nlohmann::json{{"name", "game"}, {"main", main}, {"version", version}}.dump();
}

// A sound install of `id`: record, package folder with "package.json" and "desktop.mjs".
inline void install_game_files(const std::filesystem::path& data_dir, const std::string& id,
                               const std::string& version, const std::string& folder) {
  write_text(data_dir / (id + ".json"), record_text(folder, version));
  const std::filesystem::path package = data_dir / "games" / id / folder;
  write_text(package / "package.json", package_json_text(version));
  write_text(package / "desktop.mjs", "export {};\n");
}

}  // namespace velmora::gamelist_test
