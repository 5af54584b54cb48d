#pragma once

// Every name the package installer gives in the data folder, and the rules a
// catalog or page text must keep before it becomes part of one. Other code asks
// here instead of joining names itself, so that no unchecked text reaches a path.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "releases/manifest.hpp"

namespace velmora {

// The package id of the game runner; every other package id is a game id.
inline constexpr std::string_view kRunnerPackageId = "launcher";

// "launcher" or one of the built-in game ids, byte for byte.
bool is_valid_package_id(std::string_view package_id);
// Exactly 64 lower-case hexadecimal characters.
bool is_valid_package_sha256(std::string_view sha256);
// Not empty; ASCII letters, digits, ".", "-", "+" and "_" only; never "..".
bool is_valid_package_version(std::string_view version);

// "downloads" in the data folder: download files while an install runs.
std::filesystem::path downloads_folder(const std::filesystem::path& data_dir);
// "games" in the data folder: one home folder per game.
std::filesystem::path games_folder(const std::filesystem::path& data_dir);

// The folder holding a package's package folders: "launcher" for the runner,
// "games/<id>" for a game. Nothing for an id that breaks the rule.
std::optional<std::filesystem::path> package_home_folder(const std::filesystem::path& data_dir,
                                                         std::string_view package_id);
// "<id>.json" and "<id>.json.tmp" in the data folder.
std::optional<std::filesystem::path> install_record_file(const std::filesystem::path& data_dir,
                                                         std::string_view package_id);
std::optional<std::filesystem::path> install_record_temp_file(const std::filesystem::path& data_dir,
                                                              std::string_view package_id);

// "<version>-<first 12 characters of sha256>"; nothing when either breaks its rule.
std::optional<std::string> package_folder_name(std::string_view version, std::string_view sha256);
std::optional<std::string> package_folder_name(const PackageDescriptor& descriptor);

// Everything one install of `package_id` from `descriptor` names.
struct PackagePlaces {
  std::filesystem::path home_folder;
  std::string package_folder_name;
  std::filesystem::path package_folder;    // home_folder / package_folder_name
  std::filesystem::path download_file;     // downloads/<id>-<sha256>.zip
  std::filesystem::path record_file;       // <id>.json
  std::filesystem::path record_temp_file;  // <id>.json.tmp
};

// Nothing when the id, the sha256 or the version breaks its rule.
std::optional<PackagePlaces> package_places(const std::filesystem::path& data_dir,
                                            std::string_view package_id,
                                            const PackageDescriptor& descriptor);

// Beside the package folder: "<package folder>-staging-<ms>" receives the
// unpacked package; "<package folder>-replaced-<ms>" holds the folder it replaces.
std::filesystem::path staging_folder(const PackagePlaces& places, std::uint64_t now_ms);
std::filesystem::path replaced_folder(const PackagePlaces& places, std::uint64_t now_ms);

}  // namespace velmora
