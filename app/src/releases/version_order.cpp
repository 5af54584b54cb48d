/*
 * Reduces each version text to three numbers and compares them from the left, so even unreadable
 * text gets a place in the order.
 */
#include "releases/version_order.hpp"

#include <charconv>

namespace velmora {

namespace {

// A whole item reads as "+"? digits+ within 64 bits; anything else counts 0.
std::uint64_t read_item(std::string_view item) {
  if (!item.empty() && item.front() == '+') item.remove_prefix(1);
  if (item.empty()) return 0;
  for (char c : item) {
    if (c < '0' || c > '9') return 0;
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
  // Digits alone can still overflow: 18446744073709551616 is out of range and counts 0.
  if (error != std::errc() || end != item.data() + item.size()) return 0;
  return value;
}

}  // namespace

VersionNumbers parse_version(std::string_view text) {
  VersionNumbers numbers{0, 0, 0};
  for (std::size_t index = 0; index < numbers.size(); ++index) {
    std::size_t stop = text.find('.');
    // A suffix spoils its whole item: "1.2.3-beta" gives 1, 2, 0, which ranks below "1.2.1".
    numbers[index] = read_item(text.substr(0, stop));
    if (stop == std::string_view::npos) break;
    text.remove_prefix(stop + 1);
  }
  return numbers;
}

bool is_newer(std::string_view candidate, std::string_view reference) {
  // The first differing number decides, so 1.10.0 beats 1.9.9; "1.2" and "1.2.0" tie, and neither
  // is newer.
  return parse_version(candidate) > parse_version(reference);
}

}  // namespace velmora
