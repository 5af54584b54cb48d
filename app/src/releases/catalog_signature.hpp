#pragma once

// Trust in a release catalog: its payload must carry a valid Ed25519 signature
// by the release service's key before it is read as a Manifest.

#include <string_view>

#include "platform/result.hpp"
#include "releases/manifest.hpp"

namespace velmora {

// Checks the envelope's signature with `public_key` (standard base64 of the
// 44-byte DER SubjectPublicKeyInfo) and reads the signed payload.
Result<Manifest> verify_catalog(const ManifestEnvelope& envelope, std::string_view public_key);

// Ed25519 (cofactorless, S below the group order) over `message`; the key is
// examined completely before the signature text.
Status verify_signature(std::string_view public_key, std::string_view message,
                        std::string_view signature);

}  // namespace velmora
