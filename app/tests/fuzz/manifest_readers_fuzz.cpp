// The four record readers on arbitrary bytes: no crash, and whatever they
// accept holds only well-formed UTF-8 texts.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/text_decoding.hpp"
#include "releases/manifest_reader.hpp"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

void check(const velmora::PackageDescriptor& descriptor) {
  require(velmora::is_valid_utf8(descriptor.version));
  require(velmora::is_valid_utf8(descriptor.sha256));
  for (const auto& part : descriptor.parts) {
    require(velmora::is_valid_utf8(part.path));
    require(velmora::is_valid_utf8(part.sha256));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto envelope = velmora::read_manifest_envelope(bytes)) {
    require(velmora::is_valid_utf8(envelope->payload));
    require(velmora::is_valid_utf8(envelope->signature));
  }
  if (auto manifest = velmora::read_manifest(bytes)) {
    check(manifest->launcher);
    for (const auto& [id, descriptor] : manifest->games) {
      require(velmora::is_valid_utf8(id));
      check(descriptor);
    }
  }
  if (auto descriptor = velmora::read_package_descriptor(bytes)) check(*descriptor);
  if (auto parts = velmora::read_package_parts(bytes)) {
    for (const auto& part : *parts) require(velmora::is_valid_utf8(part.path));
  }
  return 0;
}
