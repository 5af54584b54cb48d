#pragma once

// The release catalog's records, as plain values. A copy is a deep copy.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora {

// One downloadable piece of a package.
struct PackagePart {
  std::string path;  // appended to the release service's base URL
  std::uint64_t size = 0;
  std::string sha256;  // lower-case hex
};

// One package: a game, or the game runner ("launcher").
struct PackageDescriptor {
  std::string version;
  std::uint64_t size = 0;
  std::string sha256;  // lower-case hex of the whole package file
  std::vector<PackagePart> parts;
};

// The catalog itself: the decoded, verified payload of the envelope.
struct Manifest {
  std::uint64_t serial = 0;  // never decreases (anti-rollback)
  PackageDescriptor launcher;
  std::unordered_map<std::string, PackageDescriptor> games;
};

// The catalog as served and as stored in "releases.json".
struct ManifestEnvelope {
  std::string payload;    // base64url of the catalog JSON bytes
  std::string signature;  // base64url of the Ed25519 signature over those bytes
};

// The copy an install works on, so that replacing the cached catalog never
// disturbs it. The records own all their texts, so a plain copy is deep.
inline PackageDescriptor clone_package_descriptor(const PackageDescriptor& descriptor) {
  return descriptor;
}

}  // namespace velmora
