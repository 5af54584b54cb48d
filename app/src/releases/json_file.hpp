#pragma once

// Reading the small JSON documents of the data folder and of package folders
// (install records, a game's "package.json"): the whole file as UTF-8 text,
// parsed as one JSON value. Readers treat every failure alike, so there is no
// error value.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Nothing when the text is not UTF-8 or is not one JSON value.
std::optional<nlohmann::json> parse_json_text(std::string_view text);

// Nothing when the file cannot be read, is not UTF-8 or is not one JSON value.
std::optional<nlohmann::json> read_json_file(const std::filesystem::path& file);

// The member `key` of `document` when `document` is an object and the member a string.
std::optional<std::string> json_string_member(const nlohmann::json& document, const char* key);

}  // namespace velmora
