#pragma once

// Where the release service lives and which key signs its catalogs.
// The executable uses the compiled-in values; tests and local tools pass their own.

#include <string>

namespace velmora {

struct ReleaseConfig {
  std::string base_url;    // https origin, no path, no trailing slash
  std::string public_key;  // standard base64 of the DER SubjectPublicKeyInfo (44 bytes)
  std::string ca_file;     // CA bundle replacing the system one; empty: the system bundle
};

// The values this build was configured with.
const ReleaseConfig& built_in_release_config();

}  // namespace velmora
