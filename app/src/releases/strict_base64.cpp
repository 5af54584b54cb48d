#include "releases/strict_base64.hpp"

#include <cstdint>

namespace velmora {

// Written here because OpenSSL's decoders are lenient: they skip blanks, want
// padding and ignore non-zero unused bits, all of which must fail here.

namespace {

int symbol_value(char c, Base64Alphabet alphabet) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  char plus = alphabet == Base64Alphabet::standard ? '+' : '-';
  char slash = alphabet == Base64Alphabet::standard ? '/' : '_';
  if (c == plus) return 62;
  if (c == slash) return 63;
  return -1;
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text, Base64Alphabet alphabet) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  if (text.size() % 4 == 1) return std::nullopt;

  std::string bytes;
  bytes.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (char c : text) {
    int value = symbol_value(c, alphabet);
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      bytes.push_back(static_cast<char>((bits >> bit_count) & 0xFF));
    }
  }
  // The 2 or 4 bits left after the last whole byte must be zero (canonical form).
  if ((bits & ((1u << bit_count) - 1)) != 0) return std::nullopt;
  return bytes;
}

}  // namespace velmora
