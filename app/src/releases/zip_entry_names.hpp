#pragma once

// Entry names of a package archive: how their bytes become text, and which
// names may be unpacked under the staging folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The name as text: the bytes as they stand when the entry is flagged as
// UTF-8, otherwise code page 437 converted to UTF-8.
std::string decode_entry_name(std::string_view raw, bool utf8_flag);

// A directory entry: its name ends with "/" or "\".
bool is_directory_entry_name(std::string_view name);

// The entry-name rule. A name is refused when it holds a NUL, begins with "/"
// or "\" (a root, a network or device path), begins with a letter and ":" (a
// drive), or when walking its components ("/" and "\" both separate them) a
// ".." would climb above the top at any point. An accepted name gives its
// path relative to the top: "." and empty components dropped, each ".."
// taking back the component before it, "/" between the rest (empty for a name
// that ends at the top itself).
std::optional<std::filesystem::path> entry_relative_path(std::string_view name);

}  // namespace velmora
