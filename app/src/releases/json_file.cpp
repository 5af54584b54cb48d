#include "releases/json_file.hpp"

#include <string>

#include "platform/file_ops.hpp"

namespace velmora {

std::optional<nlohmann::json> read_json_file(const std::filesystem::path& file) {
  Result<std::string> text = read_file(file);
  if (!text) return std::nullopt;
  return parse_json_text(*text);
}

std::optional<nlohmann::json> parse_json_text(std::string_view text) {
  // The JSON reader would skip a byte-order mark; the launcher never writes one
  // and a text that starts with it is not a JSON value.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  // The JSON reader takes a NUL byte for the end of its input and would accept
  // whatever follows; no JSON text holds one, outside strings or inside.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  // The reader checks UTF-8 inside strings, and any byte above 0x7F outside a
  // string is a syntax error, so a parsed text is valid UTF-8 throughout.
  try {
    nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;  // e.g. a number beyond the range of a double
  }
}

std::optional<std::string> json_string_member(const nlohmann::json& document, const char* key) {
  if (!document.is_object()) return std::nullopt;
  auto member = document.find(key);
  if (member == document.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

}  // namespace velmora
