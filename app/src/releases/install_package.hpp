#pragma once

// The installer of one package, a game or the game runner package
// "launcher": download and prove the package, then unpack it, swap it into
// place and write its install record.

#include <filesystem>
#include <string>

#include "platform/event_sink.hpp"
#include "platform/result.hpp"
#include "releases/manifest.hpp"
#include "releases/release_config.hpp"

namespace velmora {

// The installed version (the descriptor's), or the failure's text. Sends
// `download-progress` through `app` as it goes; no event reports a failure.
// One install of a package id at a time: callers must not overlap them.
Result<std::string> install_package(const AppHandle& app, const ReleaseConfig& config,
                                    const std::filesystem::path& data_dir,
                                    const std::string& package_id,
                                    const PackageDescriptor& descriptor);

}  // namespace velmora
