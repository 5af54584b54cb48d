#pragma once

// The one rule that orders the free-text versions of packages, install records
// and the launcher itself: three unsigned numbers, unreadable items count 0.

#include <array>
#include <cstdint>
#include <string_view>

namespace velmora {

using VersionNumbers = std::array<std::uint64_t, 3>;

// The first three "."-separated items as unsigned decimals; never fails.
VersionNumbers parse_version(std::string_view text);

// True when the candidate's numbers are greater than the reference's.
bool is_newer(std::string_view candidate, std::string_view reference);

}  // namespace velmora
