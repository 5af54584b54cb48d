#pragma once

// The cover art of the games: one scene per game, the title lettering over
// it, and the live-broadcast banner of Brunvik Odarel.

#include <cairo.h>

#include <string>
#include <vector>

#include "canvas.hpp"

namespace art {

struct CoverArt {
  std::string id;
  std::string title;
  std::string kicker;  // the short line over the title, pt-BR
  TitleStyle style() const;
  Color accent;
  void (*scene)(cairo_t* cr, int width, int height);
  double title_y = 0.6;  // the title's middle, as a share of the height
};

// Every cover: the eleven games of the library in catalog order, then the
// retired ombrith.
const std::vector<CoverArt>& cover_art();

// The whole cover of `art`, `width` x `height`.
void draw_cover(cairo_t* cr, const CoverArt& art, int width, int height);

// The banner for live broadcasts of Brunvik Odarel.
void draw_banner(cairo_t* cr, int width, int height);

// The note kept beside the kestrom cover: a pt-BR line, then the English
// description the drawing follows.
std::string kestrom_prompt_note();

}  // namespace art
