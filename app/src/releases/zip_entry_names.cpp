#include "releases/zip_entry_names.hpp"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <array>
#include <vector>

namespace velmora {

namespace {

// UTF-8 text of the code page 437 characters 0x80 to 0xFF, taken from ICU's
// "ibm-437" table once. The lower half is left as it stands: ICU's IBM table
// swaps a few control codes there (0x1A, 0x1C, 0x7F), and a NUL must stay a
// NUL for the name rule to see it.
const std::array<std::string, 128>& cp437_upper_half() {
  static const std::array<std::string, 128> table = [] {
    std::array<std::string, 128> utf8;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("ibm-437", &status);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      utf8[i] = "\xEF\xBF\xBD";  // U+FFFD should the table be missing
      if (U_FAILURE(status) || converter == nullptr) continue;
      const char byte = static_cast<char>(0x80 + i);
      UChar units[4];
      UErrorCode one = U_ZERO_ERROR;
      int32_t unit_count = ucnv_toUChars(converter, units, 4, &byte, 1, &one);
      if (U_FAILURE(one)) continue;
      char out[8];
      int32_t out_length = 0;
      u_strToUTF8(out, sizeof out, &out_length, units, unit_count, &one);
      if (U_SUCCESS(one)) utf8[i].assign(out, static_cast<std::size_t>(out_length));
    }
    if (converter != nullptr) ucnv_close(converter);
    return utf8;
  }();
  return table;
}

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::string decode_entry_name(std::string_view raw, bool utf8_flag) {
  if (utf8_flag) return std::string(raw);
  std::string text;
  text.reserve(raw.size());
  for (char c : raw) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      text += cp437_upper_half()[byte - 0x80];
    }
  }
  return text;
}

bool is_directory_entry_name(std::string_view name) {
  return !name.empty() && is_separator(name.back());
}

std::optional<std::filesystem::path> entry_relative_path(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  if (!name.empty() && is_separator(name.front())) return std::nullopt;
  if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') return std::nullopt;

  std::vector<std::string_view> components;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !is_separator(name[end])) ++end;
    std::string_view component = name.substr(start, end - start);
    if (component == "..") {
      if (components.empty()) return std::nullopt;  // would climb above the top
      components.pop_back();
    } else if (!component.empty() && component != ".") {
      components.push_back(component);
    }
    start = end + 1;
  }

  std::filesystem::path relative;
  for (std::string_view component : components) relative /= std::string(component);
  return relative;
}

}  // namespace velmora
