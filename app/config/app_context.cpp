#include "config/app_context.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "platform/launcher_version.hpp"
#include "platform/webview/script_interface.hpp"

namespace velmora {

namespace {

struct IcoEntry {
  int size = 0;  // width in pixels; the directory writes 256 as 0
  int bit_count = 0;
  std::uint32_t bytes = 0;
  std::uint32_t offset = 0;
  std::size_t directory_at = 0;  // where its 16-byte directory record starts
};

std::uint16_t read_u16(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8);
}
std::uint32_t read_u32(std::span<const std::uint8_t> d, std::size_t at) {
  return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
         static_cast<std::uint32_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

// The ICO directory is read by hand: the toolkit's ICO loader refuses
// PNG-compressed entries, which is how every image of our icon is stored.
std::optional<IcoEntry> largest_entry(std::span<const std::uint8_t> ico) {
  if (ico.size() < 6 || read_u16(ico, 0) != 0 || read_u16(ico, 2) != 1) return std::nullopt;
  std::size_t count = read_u16(ico, 4);
  if (ico.size() < 6 + 16 * count) return std::nullopt;
  std::optional<IcoEntry> best;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t at = 6 + 16 * i;
    IcoEntry entry;
    entry.size = ico[at] == 0 ? 256 : ico[at];
    entry.bit_count = read_u16(ico, at + 6);
    entry.bytes = read_u32(ico, at + 8);
    entry.offset = read_u32(ico, at + 12);
    entry.directory_at = at;
    if (entry.bytes == 0 || entry.offset > ico.size() || entry.bytes > ico.size() - entry.offset)
      continue;
    if (!best || entry.size > best->size ||
        (entry.size == best->size && entry.bit_count > best->bit_count))
      best = entry;
  }
  return best;
}

std::optional<host::Icon> decode_with_loader(const char* type,
                                             std::span<const std::uint8_t> bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr);
  if (!loader) return std::nullopt;
  bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr);
  bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  std::optional<host::Icon> icon;
  if (pixbuf) {
    GdkPixbuf* rgba = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
    if (rgba && gdk_pixbuf_get_bits_per_sample(rgba) == 8 && gdk_pixbuf_get_n_channels(rgba) == 4) {
      host::Icon out;
      out.width = gdk_pixbuf_get_width(rgba);
      out.height = gdk_pixbuf_get_height(rgba);
      int stride = gdk_pixbuf_get_rowstride(rgba);
      const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
      out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
      for (int y = 0; y < out.height; ++y)
        std::memcpy(out.rgba.data() + static_cast<std::size_t>(y) * out.width * 4,
                    pixels + static_cast<std::size_t>(y) * stride,
                    static_cast<std::size_t>(out.width) * 4);
      icon = std::move(out);
    }
    if (rgba) g_object_unref(rgba);
  }
  g_object_unref(loader);
  return icon;
}

}  // namespace

std::optional<host::Icon> decode_icon(std::span<const std::uint8_t> ico) {
  auto entry = largest_entry(ico);
  if (!entry) return std::nullopt;
  auto image = ico.subspan(entry->offset, entry->bytes);
  static constexpr std::uint8_t kPngMagic[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (image.size() >= sizeof kPngMagic &&
      std::memcmp(image.data(), kPngMagic, sizeof kPngMagic) == 0)
    return decode_with_loader("png", image);

  // A bitmap entry has no file header of its own: hand it to the ICO loader
  // as an icon file holding just this one image.
  std::vector<std::uint8_t> single(ico.begin(), ico.begin() + 6);
  single[4] = 1;
  single[5] = 0;
  single.insert(single.end(), ico.begin() + entry->directory_at,
                ico.begin() + entry->directory_at + 16);
  constexpr std::uint32_t kImageOffset = 6 + 16;
  for (int b = 0; b < 4; ++b)
    single[6 + 12 + b] = static_cast<std::uint8_t>(kImageOffset >> (8 * b));
  single.insert(single.end(), image.begin(), image.end());
  return decode_with_loader("ico", single);
}

host::AppContext app_context(host::AssetTable assets) {
  const std::string version(kLauncherVersion);
  host::Identity identity{kProductName, version, kIdentifier};

  host::WindowConfig window;
  window.label = kMainWindowLabel;
  window.url = "index.html";
  window.title = kProductName;
  window.width = 1280;
  window.height = 850;
  window.min_width = 960;
  window.min_height = 680;

  std::optional<host::Icon> icon;
  if (auto ico = assets.get("/app.ico")) icon = decode_icon(*ico);

  // "1.15.0" as numbers; the constant always reads as a version.
  host::PackageInfo package;
  package.name = kProductName;
  unsigned* parts[] = {&package.major, &package.minor, &package.patch};
  std::size_t start = 0;
  for (unsigned* part : parts) {
    std::size_t end = version.find('.', start);
    std::size_t stop = end == std::string::npos ? version.size() : end;
    std::from_chars(version.data() + start, version.data() + stop, *part);
    start = end == std::string::npos ? version.size() : end + 1;
  }
  package.package_name = kPackageName;

  // The page calls no built-in operation of the host but listening to
  // events (and dropping a listener); everything else is refused.
  host::Permissions permissions;
  permissions.window_label = kMainWindowLabel;
  permissions.local_content_only = true;
  permissions.allowed = {"event:listen", "event:unlisten"};

  std::vector<std::string> scripts{std::string(host::script_interface_source())};

  return host::AppContext{std::move(identity), {std::move(window)}, std::move(assets),
                          std::move(icon),     std::move(package),  std::move(permissions),
                          std::move(scripts)};
}

}  // namespace velmora
