/*
 * Turns a package id, version and SHA-256 into the paths an install uses, and refuses text that
 * could lead a path elsewhere. The three validity checks come first, and the functions that take
 * an id, version or hash return nullopt when one fails, so joining happens on checked text only.
 * package_places gathers all paths of one install, and the staging and replaced names are then
 * built from its result without another check. Nothing here touches the disk or keeps state.
 */
#include "releases/package_names.hpp"

#include "releases/builtin_games.hpp"

namespace velmora {

namespace {

// Two builds of one version share a folder name only if their hashes agree in these first 12
// characters, which is 48 bits.
constexpr std::size_t kFolderHashChars = 12;

bool is_lower_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool is_version_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '+' || c == '_';
}

// Appends to the name as text, so a dot in the stem stays: "1.2.0-ab" with "-staging-5" gives
// "1.2.0-ab-staging-5". The stem must already be checked, since an absolute name would replace the
// folder.
std::filesystem::path with_suffix(const std::filesystem::path& folder, std::string_view stem,
                                  std::string_view suffix) {
  std::string name(stem);
  name += suffix;
  return folder / name;
}

}  // namespace

bool is_valid_package_id(std::string_view package_id) {
  return package_id == kRunnerPackageId || is_builtin_game_id(package_id);
}

bool is_valid_package_sha256(std::string_view sha256) {
  if (sha256.size() != 64) return false;
  for (char c : sha256) {
    if (!is_lower_hex(c)) return false;
  }
  return true;
}

bool is_valid_package_version(std::string_view version) {
  if (version.empty()) return false;
  for (char c : version) {
    if (!is_version_char(c)) return false;
  }
  // No slash gets this far, so this refuses dots in a row inside a name, such as "1..2", while
  // "1.2" passes.
  return version.find("..") == std::string_view::npos;
}

std::filesystem::path downloads_folder(const std::filesystem::path& data_dir) {
  return data_dir / "downloads";
}

std::filesystem::path games_folder(const std::filesystem::path& data_dir) {
  return data_dir / "games";
}

std::optional<std::filesystem::path> package_home_folder(const std::filesystem::path& data_dir,
                                                         std::string_view package_id) {
  if (!is_valid_package_id(package_id)) return std::nullopt;
  if (package_id == kRunnerPackageId) return data_dir / std::string(kRunnerPackageId);
  return games_folder(data_dir) / std::string(package_id);
}

std::optional<std::filesystem::path> install_record_file(const std::filesystem::path& data_dir,
                                                         std::string_view package_id) {
  if (!is_valid_package_id(package_id)) return std::nullopt;
  return with_suffix(data_dir, package_id, ".json");
}

std::optional<std::filesystem::path> install_record_temp_file(const std::filesystem::path& data_dir,
                                                              std::string_view package_id) {
  if (!is_valid_package_id(package_id)) return std::nullopt;
  return with_suffix(data_dir, package_id, ".json.tmp");
}

std::optional<std::string> package_folder_name(std::string_view version, std::string_view sha256) {
  if (!is_valid_package_version(version) || !is_valid_package_sha256(sha256)) {
    return std::nullopt;
  }
  // Version "1.2.0" with a hash starting "0123456789abcdef" gives "1.2.0-0123456789ab".
  std::string name(version);
  name += '-';
  name += sha256.substr(0, kFolderHashChars);
  return name;
}

std::optional<std::string> package_folder_name(const PackageDescriptor& descriptor) {
  return package_folder_name(descriptor.version, descriptor.sha256);
}

std::optional<PackagePlaces> package_places(const std::filesystem::path& data_dir,
                                            std::string_view package_id,
                                            const PackageDescriptor& descriptor) {
  std::optional<std::filesystem::path> home = package_home_folder(data_dir, package_id);
  std::optional<std::string> folder_name = package_folder_name(descriptor);
  // A home folder proves the id and a folder name proves version and hash, so the joins below need
  // no checks of their own.
  if (!home || !folder_name) return std::nullopt;

  // The full hash goes in here, so packages with different contents never share a download file.
  std::string download_name(package_id);
  download_name += '-';
  download_name += descriptor.sha256;
  download_name += ".zip";

  PackagePlaces places;
  places.home_folder = std::move(*home);
  places.package_folder_name = std::move(*folder_name);
  // Reads the two fields just filled, as home and folder_name are moved from by now.
  places.package_folder = places.home_folder / places.package_folder_name;
  places.download_file = downloads_folder(data_dir) / download_name;
  places.record_file = with_suffix(data_dir, package_id, ".json");
  places.record_temp_file = with_suffix(data_dir, package_id, ".json.tmp");
  return places;
}

// Sharing the package folder's parent lets the swap be a plain rename. Two calls with the same
// now_ms give the same path.
std::filesystem::path staging_folder(const PackagePlaces& places, std::uint64_t now_ms) {
  return with_suffix(places.home_folder, places.package_folder_name,
                     "-staging-" + std::to_string(now_ms));
}

std::filesystem::path replaced_folder(const PackagePlaces& places, std::uint64_t now_ms) {
  return with_suffix(places.home_folder, places.package_folder_name,
                     "-replaced-" + std::to_string(now_ms));
}

}  // namespace velmora
