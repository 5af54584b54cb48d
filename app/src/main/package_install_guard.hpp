#pragma once

// One install of a package id at a time in a data folder. Two installs of one
// id would write the same download file ("downloads/<id>-<sha256>.zip") and
// the same staging, replaced and record names, so every caller of
// install_package in this layer holds the guard of that id while it installs:
// a second caller waits until the first has finished, then goes on.
//
// The guard is not a lock of AppState: it may be held across a fetch and an
// install, and no AppState lock is ever waited for while one is held beyond
// copying a value in or out. Nobody holds two guards at once, so guards cannot
// wait on each other.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/event_sink.hpp"
#include "platform/result.hpp"
#include "releases/manifest.hpp"
#include "releases/release_config.hpp"

namespace velmora {

class PackageInstallGuard {
 public:
  // Waits until no other guard of `package_id` in `data_dir` is held, then holds it.
  PackageInstallGuard(std::filesystem::path data_dir, std::string package_id);
  ~PackageInstallGuard();
  PackageInstallGuard(const PackageInstallGuard&) = delete;
  PackageInstallGuard& operator=(const PackageInstallGuard&) = delete;

  const std::filesystem::path& data_dir() const { return data_dir_; }
  const std::string& package_id() const { return package_id_; }

 private:
  std::filesystem::path data_dir_;
  std::string package_id_;
  std::string key_;
};

// install_package for the guard's package id and data folder. Taking the guard
// as an argument keeps a caller from installing without holding it.
Result<std::string> install_package_guarded(const PackageInstallGuard& guard, const AppHandle& app,
                                            const ReleaseConfig& release,
                                            const PackageDescriptor& descriptor);

}  // namespace velmora
