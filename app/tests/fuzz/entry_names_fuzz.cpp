// Entry names on arbitrary bytes: decoded as code page 437 they are always
// UTF-8, and the entry-name rule keeps its promise on both readings.

#include <cstdint>
#include <string_view>

#include "entry_name_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmora::fuzz::check_entry_name_bytes(
      std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
