#pragma once

// The two short visits every on-demand fetch pays to the cached catalog: the
// serial copied out before the fetch, so that an older catalog is refused, and
// the new catalog stored whole after it. Each takes the lock only for the copy.

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "main/app_state.hpp"

namespace velmora {

// The cached catalog's serial; nothing when no catalog is cached.
inline std::optional<std::uint64_t> previous_serial(CachedManifest& cached) {
  std::lock_guard lock(cached.mutex);
  if (!cached.value) return std::nullopt;
  return cached.value->serial;
}

// Replaces the cached catalog whole; of two overlapping stores the later wins.
inline void store_catalog(CachedManifest& cached, Manifest manifest) {
  std::lock_guard lock(cached.mutex);
  cached.value = std::move(manifest);
}

}  // namespace velmora
