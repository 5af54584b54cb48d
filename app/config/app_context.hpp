#pragma once

// The launcher's application context: who it is, its one window, where the
// page comes from, the window icon, what the page may call, and the script
// the host places on the page. Built once at start-up, on the context thread.

#include <cstdint>
#include <optional>
#include <span>

#include "platform/webview/app_context.hpp"

namespace velmora {

inline constexpr const char* kProductName = "Velmora Games";
inline constexpr const char* kIdentifier = "com.velmora.launcher";
inline constexpr const char* kPackageName = "velmora-games-launcher";
inline constexpr const char* kMainWindowLabel = "main";

// Never fails: an icon that does not decode only leaves the window without one.
host::AppContext app_context(host::AssetTable assets);

// The largest image of an ICO file (PNG-compressed or bitmap entries), as RGBA.
std::optional<host::Icon> decode_icon(std::span<const std::uint8_t> ico);

}  // namespace velmora
