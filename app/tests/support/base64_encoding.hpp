#pragma once

// Plain unpadded base64, the encoding side that the launcher itself never
// needs: tests make catalog envelopes and keys with it, and the fuzzer checks
// the strict decoder against it.

#include <cstdint>
#include <string>
#include <string_view>

#include "releases/strict_base64.hpp"

namespace velmora::testing {

inline std::string encode_base64(std::string_view bytes, Base64Alphabet alphabet) {
  const char* symbols = alphabet == Base64Alphabet::standard
                            ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
                            : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string text;
  std::uint32_t bits = 0;
  int count = 0;
  for (unsigned char byte : bytes) {
    bits = (bits << 8) | byte;
    count += 8;
    while (count >= 6) {
      count -= 6;
      text.push_back(symbols[(bits >> count) & 63]);
    }
  }
  if (count > 0) text.push_back(symbols[(bits << (6 - count)) & 63]);
  return text;
}

}  // namespace velmora::testing
