#include "guide_fonts.hpp"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cstdio>
#include <optional>

namespace guide {
namespace {

// Of every installed file that matches the pattern exactly, the newest font
// version wins (fonts-liberation2 over the older fonts-liberation); the path
// breaks a tie so that the choice never depends on listing order.
std::optional<std::string> find_file(FcConfig* system, const char* pattern_text) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(pattern_text));
  if (pattern == nullptr) return std::nullopt;
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_FONTVERSION, nullptr);
  FcFontSet* set = FcFontList(system, pattern, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  if (set == nullptr) return std::nullopt;

  std::optional<std::string> best;
  int best_version = -1;
  for (int i = 0; i < set->nfont; ++i) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
    int version = 0;
    FcPatternGetInteger(set->fonts[i], FC_FONTVERSION, 0, &version);
    std::string path(reinterpret_cast<const char*>(file));
    if (!best || version > best_version || (version == best_version && path < *best)) {
      best = path;
      best_version = version;
    }
  }
  FcFontSetDestroy(set);
  return best;
}

}  // namespace

bool find_font_files(FontFiles& files) {
  FcConfig* system = FcInitLoadConfigAndFonts();
  if (system == nullptr) {
    std::fprintf(stderr, "guide_pdf: fontconfig could not load its configuration\n");
    return false;
  }
  std::optional<std::string> regular =
      find_file(system, "Liberation Sans:style=Regular:fontformat=TrueType");
  std::optional<std::string> bold =
      find_file(system, "Liberation Sans:style=Bold:fontformat=TrueType");
  FcConfigDestroy(system);
  if (!regular || !bold) {
    std::fprintf(stderr,
                 "guide_pdf: Liberation Sans Regular and Bold are needed (Debian package "
                 "fonts-liberation2)\n");
    return false;
  }
  files.regular = *regular;
  files.bold = *bold;
  return true;
}

PangoFontMap* private_font_map(const FontFiles& files) {
  // An empty configuration: no aliases, no substitution rules and no other
  // fonts, whatever the machine's fontconfig setup says.
  FcConfig* config = FcConfigCreate();
  if (config == nullptr) return nullptr;
  if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(files.regular.c_str())) ||
      !FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(files.bold.c_str()))) {
    std::fprintf(stderr, "guide_pdf: cannot read %s or %s\n", files.regular.c_str(),
                 files.bold.c_str());
    FcConfigDestroy(config);
    return nullptr;
  }
  PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  if (map == nullptr) {
    FcConfigDestroy(config);
    return nullptr;
  }
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
  FcConfigDestroy(config);  // the font map keeps its own reference
  return map;
}

}  // namespace guide
