#pragma once

// The installer of one package, a game or the game runner package
// "launcher": download and prove the package, then unpack it, swap it into
// place and write its install record.

#include <filesystem>
#include <string>

#include "platform/result.hpp"
#include "releases/install_progress.hpp"
#include "releases/manifest.hpp"
#include "releases/release_config.hpp"

namespace velmora {

// The installed version (the descriptor's), or the failure's text. Reports
// its progress to `progress` as it goes; no report tells of a failure.
// One install of a package id at a time: callers must not overlap them.
Result<std::string> install_package(InstallProgressSink& progress, const ReleaseConfig& config,
                                    const std::filesystem::path& data_dir,
                                    const std::string& package_id,
                                    const PackageDescriptor& descriptor);

}  // namespace velmora
