#pragma once

// The one typeface of the guide, chosen so that the PDF does not depend on
// what else is installed: Liberation Sans (metric-compatible with Arial).

#include <pango/pango.h>

#include <string>

namespace guide {

inline constexpr const char* kFamily = "Liberation Sans";

struct FontFiles {
  std::string regular;
  std::string bold;
};

// Looks the regular and bold faces up by fontconfig pattern in the system's
// configuration. Fails (with a message on stderr) unless both are installed.
bool find_font_files(FontFiles& files);

// A font map that knows only these two files, with no system rules applied,
// so that no other font can be substituted. The caller owns the result.
PangoFontMap* private_font_map(const FontFiles& files);

}  // namespace guide
