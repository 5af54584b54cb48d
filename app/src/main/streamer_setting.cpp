#include "main/streamer_setting.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/file_ops.hpp"
#include "releases/json_file.hpp"

namespace velmora {

namespace {

constexpr const char* kStreamerFileName = "streamer.json";
constexpr const char* kUsernameKey = "username";

// No UTF-8 sequence is longer; ICU's macros are given windows of this size so
// that their 32-bit offsets hold whatever the length of the whole text.
constexpr std::size_t kMaxSequence = 4;

bool is_white_space(UChar32 c) {
  // A broken sequence (c < 0) is not white space: trimming stops at it.
  return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

// The length of the white space at the start of `text`.
std::size_t leading_white_space(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto* window = reinterpret_cast<const std::uint8_t*>(text.data() + pos);
    const std::int32_t length =
        static_cast<std::int32_t>(std::min(text.size() - pos, kMaxSequence));
    std::int32_t i = 0;
    UChar32 c;
    U8_NEXT(window, i, length, c);
    if (!is_white_space(c)) break;
    pos += static_cast<std::size_t>(i);
  }
  return pos;
}

// The length of the white space at the end of `text`.
std::size_t trailing_white_space(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const std::size_t span = std::min(end, kMaxSequence);
    const auto* window = reinterpret_cast<const std::uint8_t*>(text.data() + end - span);
    std::int32_t i = static_cast<std::int32_t>(span);
    UChar32 c;
    U8_PREV(window, 0, i, c);
    if (!is_white_space(c)) break;
    end -= span - static_cast<std::size_t>(i);
  }
  return text.size() - end;
}

// Two saves at once must not write into the same temporary file.
std::mutex& write_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::filesystem::path streamer_file(const std::filesystem::path& data_dir) {
  return data_dir / kStreamerFileName;
}

std::string read_streamer_username(const std::filesystem::path& data_dir) {
  // A missing file, a folder at its path or any other read failure: no name.
  std::optional<nlohmann::json> value = read_json_file(streamer_file(data_dir));
  if (!value) return {};
  return json_string_member(*value, kUsernameKey).value_or(std::string());
}

std::string clean_streamer_username(std::string_view typed) {
  const std::size_t front = leading_white_space(typed);
  typed.remove_prefix(front);
  typed.remove_suffix(trailing_white_space(typed));
  // The signs only: blanks after them are part of what the user typed.
  const std::size_t signs = std::min(typed.find_first_not_of('@'), typed.size());
  typed.remove_prefix(signs);
  return std::string(typed);
}

std::string streamer_file_text(std::string_view username) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object[kUsernameKey] = username;
  // The name comes from a JSON text, so it is UTF-8; replacing a broken byte
  // keeps a malformed one from stopping the save.
  return object.dump(-1, ' ', /*ensure_ascii=*/false,
                     nlohmann::ordered_json::error_handler_t::replace);
}

Status write_streamer_username(const std::filesystem::path& data_dir, std::string_view username) {
  if (Status made = create_dirs(data_dir); !made) return made;
  // Written beside the file, flushed and moved over it, so that a full disk,
  // a crash or a power loss halfway never leaves a cut-off file, which would
  // read as no name at all.
  const std::filesystem::path file = streamer_file(data_dir);
  std::filesystem::path temporary = file;
  temporary += ".tmp";
  std::lock_guard lock(write_mutex());
  if (Status replaced = replace_file(temporary, file, streamer_file_text(username)); !replaced) {
    (void)remove_file(temporary);
    return replaced;
  }
  return {};
}

}  // namespace velmora
