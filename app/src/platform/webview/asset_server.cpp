#include "platform/webview/asset_server.hpp"

#include <glib.h>

#include <array>
#include <cstring>

namespace velmora::host {

std::string_view request_path(std::string_view uri) {
  auto scheme_end = uri.find("://");
  if (scheme_end != std::string_view::npos) {
    std::string_view rest = uri.substr(scheme_end + 3);
    auto path_start = rest.find_first_of("/?#");
    uri = path_start == std::string_view::npos ? std::string_view() : rest.substr(path_start);
  }
  auto path_end = uri.find_first_of("?#");
  if (path_end != std::string_view::npos) uri = uri.substr(0, path_end);
  return uri;
}

static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  // Hand-written: GLib's unescaping refuses the whole text on a malformed
  // escape, where a request path should keep the stray "%" as it is.
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  gchar* valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

// Joins the path's components with "/", leaving out empty and "." ones, so
// that "covers//zerlin.png" and "covers/./zerlin.png" name the same key.
static std::string table_key(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view component = path.substr(start, end - start);
    if (!component.empty() && component != ".") {
      key += '/';
      key.append(component);
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

static bool starts_with_bytes(const std::vector<std::uint8_t>& bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

// The type that the extension of `path` names, or nothing for another or no extension.
static std::optional<std::string_view> type_by_extension(std::string_view path) {
  std::string_view name = path.substr(path.rfind('/') + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(g_ascii_tolower(c));

  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kTypes{{
      {"html", "text/html"},
      {"js", "text/javascript"},
      {"css", "text/css"},
      {"ico", "image/vnd.microsoft.icon"},
      {"txt", "text/plain"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
  }};
  for (const auto& [ext, type] : kTypes)
    if (extension == ext) return type;
  return std::nullopt;
}

std::string content_type_for(std::string_view requested, std::string_view key,
                             const std::vector<std::uint8_t>& bytes) {
  if (starts_with_bytes(bytes, std::string_view("\x89PNG\r\n\x1a\n", 8))) return "image/png";
  if (starts_with_bytes(bytes, std::string_view("\xff\xd8\xff", 3))) return "image/jpeg";
  if (auto type = type_by_extension(requested)) return std::string(*type);
  // An address without a known extension ("/docs", "/library") takes the type
  // of the file that answered, so the start page served for it shows as a page.
  if (auto type = type_by_extension(key)) return std::string(*type);
  return "application/octet-stream";
}

std::optional<ServedAsset> serve_asset(const AssetTable& table, std::string_view uri) {
  std::string_view raw = request_path(uri);
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  std::string path = percent_decode(raw);
  if (path.empty())
    path = "index.html";
  else if (path.front() == '/')
    path.erase(0, 1);

  for (const std::string& attempt :
       {path, path + ".html", path + "/index.html", std::string("index.html")}) {
    std::string key = table_key(attempt);
    if (auto bytes = table.get(key)) {
      // The page gets the type of what it asked for: a missing cover served
      // by the start page still arrives as a PNG (and fails to show as one).
      std::string type = content_type_for(path, key, *bytes);
      return ServedAsset{std::move(key), std::move(*bytes), std::move(type)};
    }
  }
  return std::nullopt;
}

}  // namespace velmora::host
