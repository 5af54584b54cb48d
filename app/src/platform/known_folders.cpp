#include "platform/known_folders.hpp"

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/environment.hpp"
#include "platform/file_ops.hpp"

// Read by hand from the environment and user-dirs.dirs rather than through
// GLib: g_get_user_config_dir caches its first answer for the whole process and
// falls back to the passwd entry's home, so it never reports "unavailable" when
// both XDG_CONFIG_HOME and HOME are unset, and tests could not change it.

namespace velmora {

namespace {

// A HOME that is unset or empty gives no home folder (an empty one would turn
// every folder below it into a path relative to the current folder).
std::optional<std::string> home_dir() {
  std::optional<std::string> home = env_value("HOME");
  if (!home || home->empty()) return std::nullopt;
  return home;
}

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// One line of user-dirs.dirs as xdg-user-dirs-update writes it:
//   XDG_DOWNLOAD_DIR="$HOME/Downloads"   or   XDG_DOWNLOAD_DIR="/abs/path"
// A value is "$HOME" alone, "$HOME/..." or absolute; a backslash escapes the
// next character. Anything else on the line makes it count for nothing.
std::optional<std::filesystem::path> parse_download_line(std::string_view line,
                                                         const std::optional<std::string>& home) {
  constexpr std::string_view key = "XDG_DOWNLOAD_DIR";
  std::size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  if (line.substr(i, key.size()) != key) return std::nullopt;
  i += key.size();
  while (i < line.size() && is_blank(line[i])) ++i;
  if (i >= line.size() || line[i] != '=') return std::nullopt;
  ++i;
  while (i < line.size() && is_blank(line[i])) ++i;
  if (i >= line.size() || line[i] != '"') return std::nullopt;
  ++i;

  std::string value;
  constexpr std::string_view home_var = "$HOME";
  if (line.substr(i, home_var.size()) == home_var) {
    std::size_t after = i + home_var.size();
    if (after < line.size() && line[after] != '/' && line[after] != '"') return std::nullopt;
    if (!home) return std::nullopt;
    value = *home;
    i = after;
  } else if (i >= line.size() || line[i] != '/') {
    return std::nullopt;
  }

  bool closed = false;
  for (; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      closed = true;
      break;
    }
    if (c == '\\' && i + 1 < line.size()) c = line[++i];
    value += c;
  }
  if (!closed || value.empty()) return std::nullopt;
  while (value.size() > 1 && value.back() == '/') value.pop_back();
  return std::filesystem::path(value);
}

// The last XDG_DOWNLOAD_DIR line that makes sense wins, as in xdg-user-dir.
std::optional<std::filesystem::path> configured_download_dir(
    const std::filesystem::path& config_dir, const std::optional<std::string>& home) {
  Result<std::string> text = read_file(config_dir / "user-dirs.dirs");
  if (!text) return std::nullopt;
  std::optional<std::filesystem::path> found;
  std::string_view rest = *text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (auto dir = parse_download_line(line, home)) found = std::move(dir);
  }
  return found;
}

bool is_existing_dir(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::optional<std::filesystem::path> roaming_app_data_dir() {
  if (std::optional<std::string> config_home = env_value("XDG_CONFIG_HOME");
      config_home && !config_home->empty() && config_home->front() == '/') {
    return std::filesystem::path(*config_home);
  }
  if (std::optional<std::string> home = home_dir()) {
    return std::filesystem::path(*home) / ".config";
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> downloads_dir() {
  std::optional<std::string> home = home_dir();
  std::optional<std::filesystem::path> candidate;
  if (std::optional<std::filesystem::path> config_dir = roaming_app_data_dir()) {
    candidate = configured_download_dir(*config_dir, home);
  }
  if (!candidate && home) candidate = std::filesystem::path(*home) / "Downloads";
  if (!candidate || !is_existing_dir(*candidate)) return std::nullopt;
  return candidate;
}

}  // namespace velmora
