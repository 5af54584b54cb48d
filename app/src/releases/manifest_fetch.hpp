#pragma once

// The catalog fetch with its anti-rollback check, and the start-up load of the
// local copy "releases.json".

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/result.hpp"
#include "releases/manifest.hpp"
#include "releases/release_config.hpp"

namespace velmora {

// Fetches, verifies and stores the current catalog; refuses one whose serial is
// lower than `previous_serial`.
Result<Manifest> fetch_manifest(const ReleaseConfig& config, const std::filesystem::path& data_dir,
                                std::optional<std::uint64_t> previous_serial);

// The verified catalog stored in the data folder, or nothing; reports no error.
std::optional<Manifest> load_cached_manifest(const ReleaseConfig& config,
                                             const std::filesystem::path& data_dir);

// Whole milliseconds since the Unix epoch; 0 before 1970.
std::uint64_t now_ms();

// The same reading of a given wall-clock time.
std::uint64_t milliseconds_since_epoch(std::chrono::system_clock::time_point time);

}  // namespace velmora
