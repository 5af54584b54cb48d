#pragma once

// SHA-256 written as 64 lower-case hexadecimal characters, the form the
// release catalog gives every package and part in.

#include <memory>
#include <string>
#include <string_view>

#include "platform/result.hpp"

struct evp_md_ctx_st;

namespace velmora {

// One running SHA-256 over OpenSSL's EVP interface (which picks the CPU's SHA
// instructions where there are any). Failures carry OpenSSL's own text.
class Sha256 {
 public:
  // Starts a digest afresh; also after an earlier one was finished.
  Status start();
  Status update(std::string_view data);
  // The digest of everything given since start().
  Result<std::string> finish_hex();

 private:
  struct Free {
    void operator()(evp_md_ctx_st* ctx) const;
  };
  std::unique_ptr<evp_md_ctx_st, Free> ctx_;
};

// The digest of `data` in one call.
Result<std::string> sha256_hex(std::string_view data);

}  // namespace velmora
