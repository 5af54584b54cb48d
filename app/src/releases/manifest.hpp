#pragma once

// The release catalog's records, as plain values, and the limits that bound
// them. A copy is a deep copy.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora {

// The catalog as served: a body is read no further than this many bytes. A
// catalog text within its limit never needs that many in any encoding that a
// release service would use, and an unchecked peer must not make the
// launcher hold an endless body in memory.
inline constexpr std::size_t kMaxCatalogBodyBytes = 16 * 1024 * 1024;
// The catalog's text once decoded to UTF-8, in bytes; exactly this passes.
inline constexpr std::size_t kMaxCatalogText = 140000;
// The envelope's payload text, counted before it is decoded.
inline constexpr std::size_t kMaxCatalogPayloadLength = 100000;

// A package: the most bytes it may hold, and the most parts it may come in.
inline constexpr std::uint64_t kMaxPackageSize = 300'000'000;
inline constexpr std::size_t kMaxPackageParts = 60;
// The most an unpacked package may declare, the sum of its entries'
// uncompressed sizes; exactly this passes.
inline constexpr std::uint64_t kMaxDeclaredInstallSize = 1'500'000'000;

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
