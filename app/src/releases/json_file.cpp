#include "releases/json_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace velmora {

namespace {

// Plain POSIX reads: a stream would throw on a folder in the file's place.
std::optional<std::string> read_whole_file(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[16 * 1024];
  while (true) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

}  // namespace

std::optional<nlohmann::json> read_json_file(const std::filesystem::path& file) {
  std::optional<std::string> text = read_whole_file(file);
  if (!text) return std::nullopt;
  return parse_json_text(*text);
}

std::optional<nlohmann::json> parse_json_text(std::string_view text) {
  // The JSON reader would skip a byte-order mark; the launcher never writes one
  // and a text that starts with it is not a JSON value.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  // The reader checks UTF-8 inside strings, and any byte above 0x7F outside a
  // string is a syntax error, so a parsed text is valid UTF-8 throughout.
  try {
    nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;  // e.g. a number beyond the range of a double
  }
}

std::optional<std::string> json_string_member(const nlohmann::json& document, const char* key) {
  if (!document.is_object()) return std::nullopt;
  auto member = document.find(key);
  if (member == document.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

}  // namespace velmora
