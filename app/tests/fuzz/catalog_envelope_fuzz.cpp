// The whole road of a served catalog after decoding: envelope reader, payload
// limit and base64, key and signature checks, catalog reader. The key is the
// one that signed the seed envelope, so that seed reaches the catalog reader.

#include <cstdint>
#include <string_view>

#include "releases/catalog_signature.hpp"
#include "releases/manifest_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char key[] = "MCowBQYDK2VwAyEA4SS/B+oQbog7yuLnniCfnATQlvqFRCqgrN6S95lPpHY=";
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto envelope = velmora::read_manifest_envelope(bytes);
  if (!envelope) return 0;
  (void)velmora::verify_catalog(*envelope, key);
  // The payload text also serves as a key setting, to reach the point check.
  (void)velmora::verify_signature(envelope->payload, "message", envelope->signature);
  return 0;
}
