#pragma once

// Unpadded base64 (RFC 4648) read strictly: only the alphabet's own symbols and
// the canonical form of the last character are accepted.

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

enum class Base64Alphabet {
  standard,  // A-Z a-z 0-9 + /
  url_safe,  // A-Z a-z 0-9 - _
};

// Every trailing "=" is dropped first; anything else outside the alphabet, a lone
// leftover character or non-zero unused bits make the text undecodable.
std::optional<std::string> decode_base64(std::string_view text, Base64Alphabet alphabet);

}  // namespace velmora
