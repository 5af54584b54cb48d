#include "main/game_runner.hpp"

#include <string>
#include <system_error>
#include <utility>

#include "main/cached_catalog.hpp"
#include "main/package_install_guard.hpp"
#include "releases/install_record.hpp"
#include "releases/manifest_fetch.hpp"
#include "releases/package_names.hpp"
#include "releases/package_unpack_swap.hpp"

namespace velmora {

namespace {

// stat, not lstat: a link to the executable counts as the executable.
bool exists_following_links(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

std::filesystem::path executable_in(const std::filesystem::path& package_folder) {
  return package_folder / std::string(required_package_file(kRunnerPackageId));
}

std::optional<std::filesystem::path> find_in_listing(const std::filesystem::path& home) {
  std::error_code error;
  std::filesystem::directory_iterator entries(home, error);
  if (error) return std::nullopt;
  // The listing's own order: neither sorted nor filtered, so a leftover
  // staging or replaced folder counts like any other entry. A listing that
  // breaks off ends the search.
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    std::filesystem::path candidate = executable_in(entries->path());
    if (exists_following_links(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> find_runtime_executable(
    const std::filesystem::path& data_dir) {
  std::optional<std::filesystem::path> home = package_home_folder(data_dir, kRunnerPackageId);
  if (!home) return std::nullopt;
  // The reader gives only a plain folder name, so the path stays in the home folder.
  if (std::optional<std::string> folder = read_install_record_folder(data_dir, kRunnerPackageId)) {
    std::filesystem::path named = executable_in(*home / *folder);
    if (exists_following_links(named)) return named;
  }
  return find_in_listing(*home);
}

Result<std::filesystem::path> ensure_runner(const std::filesystem::path& data_dir,
                                            const AppHandle& app,
                                            const std::shared_ptr<CachedManifest>& cached_manifest,
                                            const ReleaseConfig& release) {
  if (std::optional<std::filesystem::path> found = find_runtime_executable(data_dir)) {
    return std::move(*found);
  }

  // Two runs that both miss the runner (two games started at once, a start
  // during a game install) would otherwise both fetch and both install into
  // the one download file of "launcher". The second waits here for the first
  // and then looks again, so the runner is installed once; should the first
  // run's install have failed, the second tries for itself.
  PackageInstallGuard guard(data_dir, std::string(kRunnerPackageId));
  if (std::optional<std::filesystem::path> found = find_runtime_executable(data_dir)) {
    return std::move(*found);
  }

  std::optional<std::uint64_t> serial;
  if (cached_manifest) serial = previous_serial(*cached_manifest);
  Result<Manifest> fetched = fetch_manifest(release, data_dir, serial);
  if (!fetched) return fetched.failure();

  PackageDescriptor runner = clone_package_descriptor(fetched->launcher);
  if (cached_manifest) store_catalog(*cached_manifest, std::move(fetched).value());

  Result<std::string> installed = install_package_guarded(guard, app, release, runner);
  if (!installed) return installed.failure();

  if (std::optional<std::filesystem::path> found = find_runtime_executable(data_dir)) {
    return std::move(*found);
  }
  return fail(std::string(kRunnerMissingAfterInstall));
}

}  // namespace velmora
