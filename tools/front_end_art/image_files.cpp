/*
 * Turns cairo surfaces into PNG, JPEG and ICO output. The PNG routines leave the encoding to
 * cairo, the JPEG one first copies the pixels into a GdkPixbuf, and write_ico packs PNG data
 * already in memory, the kind png_bytes returns, behind a directory it builds byte by byte. The
 * three file writers report failure through their bool result, so callers have to check it.
 */
#include "image_files.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <fstream>

namespace art {

bool write_png(cairo_surface_t* surface, const std::string& path) {
  return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

std::vector<std::uint8_t> png_bytes(cairo_surface_t* surface) {
  std::vector<std::uint8_t> out;
  // Cairo delivers the encoded file in pieces, so each call appends. The lambda captures nothing
  // because it has to convert to a C function pointer; the vector travels through the closure
  // argument instead.
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(closure);
        bytes->insert(bytes->end(), data, data + length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  return out;
}

bool write_jpeg(cairo_surface_t* surface, const std::string& path, int quality) {
  // Pending drawing must reach memory before the pixels are read directly.
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (!pixbuf) return false;
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < height; ++y) {
    // cairo keeps a pixel as one native-endian 32-bit word 0xXXRRGGBB.
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    // Either library may pad its rows, so each side steps by its own stride.
    guchar* out = pixels + static_cast<std::ptrdiff_t>(y) * rowstride;
    for (int x = 0; x < width; ++x) {
      // The word 0x00123456 becomes the bytes 0x12, 0x34, 0x56; the casts drop the higher bits.
      out[3 * x] = static_cast<guchar>(row[x] >> 16);
      out[3 * x + 1] = static_cast<guchar>(row[x] >> 8);
      out[3 * x + 2] = static_cast<guchar>(row[x]);
    }
  }
  const std::string q = std::to_string(quality);
  GError* error = nullptr;
  bool ok = gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", &error, "quality", q.c_str(), nullptr);
  if (error) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error->message);
    g_error_free(error);
  }
  g_object_unref(pixbuf);
  return ok;
}

// The ICO container is a six-byte header and a sixteen-byte record per
// image; written by hand because the toolkit's ICO writer stores bitmaps,
// not the PNG images the icon carries.
bool write_ico(const std::vector<IcoImage>& images, const std::string& path) {
  std::vector<std::uint8_t> out;
  auto u16 = [&](unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto u32 = [&](std::uint32_t v) {
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
  };
  u16(0);
  u16(1);
  u16(static_cast<unsigned>(images.size()));
  // Two images of 100 and 50 bytes start at 6 + 32 = 38 and at 138. This holds only while the data
  // below follows in record order.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (const IcoImage& image : images) {
    // The field is one byte wide, so 256 is stored as 0.
    out.push_back(static_cast<std::uint8_t>(image.size >= 256 ? 0 : image.size));
    out.push_back(static_cast<std::uint8_t>(image.size >= 256 ? 0 : image.size));
    out.push_back(0);  // no palette
    out.push_back(0);
    u16(1);   // colour planes
    u16(32);  // bits per pixel
    u32(static_cast<std::uint32_t>(image.png.size()));
    u32(offset);
    offset += static_cast<std::uint32_t>(image.png.size());
  }
  for (const IcoImage& image : images) out.insert(out.end(), image.png.begin(), image.png.end());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return static_cast<bool>(file);
}

}  // namespace art
