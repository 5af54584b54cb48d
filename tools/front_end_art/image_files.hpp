#pragma once

// Writing the pictures out: PNG (cairo's own writer: RGB24 surfaces become
// 8-bit RGB files, ARGB32 ones 8-bit RGBA), JPEG through GdkPixbuf, and the
// icon file, whose images are PNG files inside an ICO directory.

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

namespace art {

bool write_png(cairo_surface_t* surface, const std::string& path);
std::vector<std::uint8_t> png_bytes(cairo_surface_t* surface);
// An RGB24 surface as a JPEG file of the given quality (0 to 100).
bool write_jpeg(cairo_surface_t* surface, const std::string& path, int quality);

struct IcoImage {
  int size;                       // square, 1 to 256 pixels
  std::vector<std::uint8_t> png;  // a 32-bit RGBA PNG file
};
bool write_ico(const std::vector<IcoImage>& images, const std::string& path);

}  // namespace art
