#pragma once

// Where the game runner's executable lies in the data folder, and making sure
// it is there before a game starts.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "main/app_state.hpp"
#include "platform/event_sink.hpp"
#include "platform/result.hpp"
#include "releases/release_config.hpp"

namespace velmora {

// The answer of ensure_runner when an install succeeded and the executable
// still cannot be found.
inline constexpr std::string_view kRunnerMissingAfterInstall =
    "Executável de execução dos jogos não encontrado após download.";

// "Velmora Games.exe" in the package folder that "launcher.json" names;
// failing that, in the first entry of the "launcher" folder, in the order the
// listing yields them, that has one. A path "exists" when the file system can
// report on it, links followed. Blocking reads, no locks, no writes.
std::optional<std::filesystem::path> find_runtime_executable(const std::filesystem::path& data_dir);

// The runner's executable. When it is missing: fetch the catalog with the
// cached serial, store the new catalog whole, install its package "launcher"
// (progress events go through `app`) and look again. Fails with the fetch's or
// the install's text, or kRunnerMissingAfterInstall. An installed runner is
// used whatever its version, and then nothing is fetched.
//
// Runs that overlap and both miss the runner do not both install it: the
// install guard of "launcher" is taken before the fetch, and a run that had to
// wait for it looks again first, so it finds what the run before it installed.
Result<std::filesystem::path> ensure_runner(const std::filesystem::path& data_dir,
                                            const AppHandle& app,
                                            const std::shared_ptr<CachedManifest>& cached_manifest,
                                            const ReleaseConfig& release);

}  // namespace velmora
