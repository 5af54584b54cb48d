// Draws the pictures of the front end into a folder laid out like src/:
// the twelve covers, the live banner and the prompt note under covers/, the
// logo and the icon file. Run by hand when the art changes; the files it
// writes are committed and embedded unchanged.
//
//   front_end_art SRC_FOLDER

#include <cairo.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "covers.hpp"
#include "emblem.hpp"
#include "image_files.hpp"

namespace {

constexpr int kCoverWidth = 1774, kCoverHeight = 887;
constexpr int kBannerWidth = 1376, kBannerHeight = 768;
constexpr int kLogoWidth = 1303, kLogoHeight = 1207;
constexpr int kIconSizes[] = {256, 128, 64, 48, 32, 16};

bool cover(const art::CoverArt& art, const std::string& path) {
  // The cover is opaque, so the surface carries no alpha channel.
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, kCoverWidth, kCoverHeight);
  cairo_t* cr = cairo_create(surface);
  art::draw_cover(cr, art, kCoverWidth, kCoverHeight);
  cairo_destroy(cr);
  // The result is kept in a variable because the surface must outlive the write and still be
  // released on failure.
  bool ok = art::write_png(surface, path);
  cairo_surface_destroy(surface);
  return ok;
}

bool banner(const std::string& path) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, kBannerWidth, kBannerHeight);
  cairo_t* cr = cairo_create(surface);
  art::draw_banner(cr, kBannerWidth, kBannerHeight);
  cairo_destroy(cr);
  bool ok = art::write_jpeg(surface, path, 90);
  cairo_surface_destroy(surface);
  return ok;
}

bool logo(const std::string& path) {
  // Needs alpha, unlike the covers: the area around the badge stays transparent in the PNG.
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kLogoWidth, kLogoHeight);
  cairo_t* cr = cairo_create(surface);
  art::draw_logo(cr, kLogoWidth, kLogoHeight);
  cairo_destroy(cr);
  bool ok = art::write_png(surface, path);
  cairo_surface_destroy(surface);
  return ok;
}

bool icon(const std::string& path) {
  std::vector<art::IcoImage> images;
  // Each size is drawn afresh instead of being scaled down, since draw_icon changes its detail
  // with the size. The encoded bytes are collected before the surface goes, and one file is
  // written at the end.
  for (int size : kIconSizes) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    art::draw_icon(cr, size);
    cairo_destroy(cr);
    images.push_back({size, art::png_bytes(surface)});
    cairo_surface_destroy(surface);
  }
  return art::write_ico(images, path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: front_end_art SRC_FOLDER\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  // Creates missing parents too and accepts an existing folder. It must come before the workers
  // start, as they write into it.
  std::filesystem::create_directories(root / "covers");

  // One thread per cover: each draws on its own surface.
  const auto& covers = art::cover_art();
  // char and not bool: vector<bool> packs flags into shared bytes, so threads writing neighbouring
  // flags would race. Here each thread writes its own element.
  std::vector<char> done(covers.size(), 0);
  std::vector<std::thread> workers;
  // i is captured by value because it moves on while the threads run. The rest is captured by
  // reference and outlives them thanks to the joins.
  for (std::size_t i = 0; i < covers.size(); ++i)
    workers.emplace_back([&, i] {
      done[i] = cover(covers[i], (root / "covers" / (covers[i].id + ".png")).string());
    });
  // Joining also makes the flags written by the workers visible to the loop below.
  for (auto& worker : workers) worker.join();

  bool ok = true;
  for (std::size_t i = 0; i < covers.size(); ++i)
    if (!done[i]) {
      std::fprintf(stderr, "front_end_art: could not write the cover of %s\n",
                   covers[i].id.c_str());
      ok = false;
    }
  // The call stands before && ok, so it runs even after an earlier failure. One bad file does not
  // stop the others, yet the exit code still becomes 1.
  ok = banner((root / "covers" / "banner-brunvik-live.jpg").string()) && ok;
  {
    // Binary mode keeps the line endings the same on each platform, so the committed file does not
    // vary.
    std::ofstream note(root / "covers" / "kestrom-prompt.txt", std::ios::binary | std::ios::trunc);
    note << art::kestrom_prompt_note();
    ok = static_cast<bool>(note) && ok;
  }
  ok = logo((root / "logo-velmora.png").string()) && ok;
  ok = icon((root / "app.ico").string()) && ok;
  if (!ok) return 1;
  std::printf("front_end_art: pictures written under %s\n", root.string().c_str());
  return 0;
}
