#pragma once

// Strict readers of the catalog records from UTF-8 JSON bytes. A failure carries
// the JSON reader's own description, which stays inside the program.

#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "releases/manifest.hpp"

namespace velmora {

Result<ManifestEnvelope> read_manifest_envelope(std::string_view bytes);
Result<Manifest> read_manifest(std::string_view bytes);
Result<PackageDescriptor> read_package_descriptor(std::string_view bytes);
Result<std::vector<PackagePart>> read_package_parts(std::string_view bytes);

}  // namespace velmora
