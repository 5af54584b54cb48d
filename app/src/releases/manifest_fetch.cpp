#include "releases/manifest_fetch.hpp"

#include <chrono>

namespace velmora {

// Stand-in until the signed catalog lands: no catalog is ever cached or fetched.
Result<Manifest> fetch_manifest(const ReleaseConfig&, const std::filesystem::path&,
                                std::optional<std::uint64_t>) {
  return fail("N\u00e3o foi poss\u00edvel verificar atualiza\u00e7\u00f5es.");
}

std::optional<Manifest> load_cached_manifest(const ReleaseConfig&, const std::filesystem::path&) {
  return std::nullopt;
}

std::uint64_t now_ms() {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace velmora
