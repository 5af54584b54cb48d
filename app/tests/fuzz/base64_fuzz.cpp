// The strict base64 decoder: whatever it accepts must be the canonical text of
// the bytes it yields, so encoding them again gives the input back (without
// its trailing "=").

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "releases/strict_base64.hpp"
#include "support/base64_encoding.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string_view stripped = text;
  while (!stripped.empty() && stripped.back() == '=') stripped.remove_suffix(1);
  for (auto alphabet : {velmora::Base64Alphabet::standard, velmora::Base64Alphabet::url_safe}) {
    auto bytes = velmora::decode_base64(text, alphabet);
    if (bytes && velmora::testing::encode_base64(*bytes, alphabet) != stripped) std::abort();
  }
  return 0;
}
