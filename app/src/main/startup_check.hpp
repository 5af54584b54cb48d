#pragma once

// The one background check of a launch: fetch the catalog, store it, and tell
// the page what the release service offers.

#include <memory>

#include "main/app_state.hpp"
#include "platform/event_sink.hpp"
#include "releases/release_config.hpp"

namespace velmora {

void startup_check(const AppHandle& app, const std::shared_ptr<AppState>& state,
                   const std::shared_ptr<const ReleaseConfig>& release);

}  // namespace velmora
