#pragma once

// What the entry-name rule promises, checked on one name: it refuses exactly
// the names it says it refuses, and an accepted name gives a relative path of
// plain components that stays below the folder it is unpacked into.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text_decoding.hpp"
#include "releases/zip_entry_names.hpp"

namespace velmora::fuzz {

inline void require(bool condition) {
  if (!condition) std::abort();
}

inline bool is_separator(char c) {
  return c == '/' || c == '\\';
}

// The rule told plainly: which names must be refused.
inline bool must_refuse(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return true;
  if (!name.empty() && is_separator(name.front())) return true;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'))) {
    return true;
  }
  long depth = 0;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    std::string_view component = name.substr(start, end - start);
    if (component == "..") {
      if (depth == 0) return true;
      --depth;
    } else if (!component.empty() && component != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return false;
}

inline void check_entry_name(std::string_view name) {
  std::optional<std::filesystem::path> relative = entry_relative_path(name);
  require(relative.has_value() != must_refuse(name));
  if (!relative) return;
  require(relative->is_relative() && !relative->has_root_name() && !relative->has_root_directory());
  for (const std::filesystem::path& part : *relative) {
    const std::string text = part.string();
    require(!text.empty() && text != "." && text != "..");
    for (char c : text) require(!is_separator(c) && c != '\0');
  }
  const std::filesystem::path top = "/top";
  const std::string joined = (top / *relative).lexically_normal().string();
  require(joined == "/top" || joined == "/top/" || joined.starts_with("/top/"));
}

// Both ways of reading an entry's name bytes, and the rule on each.
inline void check_entry_name_bytes(std::string_view raw) {
  const std::string from_cp437 = decode_entry_name(raw, false);
  require(is_valid_utf8(from_cp437));
  require(decode_entry_name(raw, true) == raw);
  check_entry_name(from_cp437);
  check_entry_name(raw);
}

}  // namespace velmora::fuzz
