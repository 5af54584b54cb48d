#pragma once

// The first half of a package install: check the catalog's descriptor, fetch
// its parts from the release service into one download file, and prove the
// file byte for byte with SHA-256 while the progress is reported.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/result.hpp"
#include "releases/install_progress.hpp"
#include "releases/manifest.hpp"
#include "releases/release_config.hpp"

namespace velmora {

// Every part's request, body included, must finish within this time.
inline constexpr std::chrono::milliseconds kPartTimeout{120'000};

// Downloads the package `package_id` described by `descriptor` into
// "downloads/<id>-<sha256>.zip" in `data_dir` and returns that file's path,
// closed and verified against every part's and the whole package's size and
// SHA-256. Reports the phase "download" once per chunk that the HTTP stream
// hands over (up to 256 KiB, at least every 100 ms while bytes come, and the
// last of each part at its end).
// On a failure after the file was created the file is deleted.
Result<std::filesystem::path> download_package(InstallProgressSink& progress,
                                               const ReleaseConfig& config,
                                               const std::filesystem::path& data_dir,
                                               const std::string& package_id,
                                               const PackageDescriptor& descriptor);

// The same with another per-part time-out; tests use it to reach the time-out
// without waiting two minutes.
Result<std::filesystem::path> download_package(InstallProgressSink& progress,
                                               const ReleaseConfig& config,
                                               const std::filesystem::path& data_dir,
                                               const std::string& package_id,
                                               const PackageDescriptor& descriptor,
                                               std::chrono::milliseconds part_timeout);

// The percent a progress event shows: received / size * 100, rounded to the
// nearest whole number with halves away from zero. `size` must not be 0.
std::uint64_t download_percent(std::uint64_t received, std::uint64_t size);

}  // namespace velmora
