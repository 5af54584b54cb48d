// The strict base64 decoder: whatever it accepts must be the canonical text of
// the bytes it yields, so encoding them again gives the input back (without
// its trailing "=").

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "releases/strict_base64.hpp"

namespace {

std::string encode(std::string_view bytes, velmora::Base64Alphabet alphabet) {
  const char* symbols = alphabet == velmora::Base64Alphabet::standard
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string_view stripped = text;
  while (!stripped.empty() && stripped.back() == '=') stripped.remove_suffix(1);
  for (auto alphabet : {velmora::Base64Alphabet::standard, velmora::Base64Alphabet::url_safe}) {
    auto bytes = velmora::decode_base64(text, alphabet);
    if (bytes && encode(*bytes, alphabet) != stripped) std::abort();
  }
  return 0;
}
