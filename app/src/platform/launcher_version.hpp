#pragma once

// The launcher's own version: one constant for the whole program. It lives in
// the platform layer, below both the back end (events, update state) and the
// window's application context, which all name it.

#include <string_view>

namespace velmora {

inline constexpr std::string_view kLauncherVersion = "1.15.0";

}  // namespace velmora
