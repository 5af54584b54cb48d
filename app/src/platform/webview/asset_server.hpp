#pragma once

// How a request of the page for an address under the host's own scheme maps
// to an embedded asset: the path alone, a few fallbacks ending at the start
// page, and the content type. Pure, so it is tested without a window.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/webview/asset_table.hpp"

namespace velmora::host {

struct ServedAsset {
  std::string key;  // the table key that answered, "/index.html" for the fallback
  std::vector<std::uint8_t> bytes;
  std::string content_type;
};

// The path part of an address: without scheme, host, query and fragment.
// An address without "://" is taken as a path already.
std::string_view request_path(std::string_view uri);

// Decodes %XX escapes; the result is made valid UTF-8 (invalid sequences
// become U+FFFD). A "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text);

// The content type of an asset: PNG and JPEG by their first bytes, anything
// else by the extension of the `requested` path, or else of the `key` that
// answered it.
std::string content_type_for(std::string_view requested, std::string_view key,
                             const std::vector<std::uint8_t>& bytes);

// Tries the path, path + ".html", path + "/index.html", then "index.html".
// Nothing when not even the start page is in the table.
std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view uri);

}  // namespace velmora::host
