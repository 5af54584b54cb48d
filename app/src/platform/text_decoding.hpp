#pragma once

// Response bodies turned into UTF-8 text the way browsers decode them: a byte
// order mark first, else the charset of the Content-Type, else UTF-8; malformed
// sequences become U+FFFD.

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The canonical name ("UTF-8", "windows-1252", "replacement", …) of the encoding
// that a charset label stands for, or none for a label the Encoding Standard does
// not know. Blanks around the label are ignored and case does not matter.
std::optional<std::string_view> encoding_for_label(std::string_view label);

// The "charset" parameter of a Content-Type value, unquoted; none without one.
std::optional<std::string> charset_of_content_type(std::string_view content_type);

// Decodes `body` as text: a BOM (UTF-8, UTF-16LE, UTF-16BE) wins and is removed;
// otherwise the Content-Type's charset label; otherwise UTF-8.
std::string decode_body_text(std::string_view body, std::string_view content_type);

// True when `bytes` is well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view bytes);

// Decodes `bytes` in the named encoding (a name that encoding_for_label yields).
std::string decode_text(std::string_view bytes, std::string_view encoding);

}  // namespace velmora
