#pragma once

#include <string_view>

namespace velmora {

// The launcher's own version: one constant for the whole program.
inline constexpr std::string_view kLauncherVersion = "1.15.0";

}  // namespace velmora
