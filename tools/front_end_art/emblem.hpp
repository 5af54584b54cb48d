#pragma once

// The Velmora emblem: a violet "V" with a spark over it. The logo sets it in
// a hexagonal badge with a soft halo on a transparent ground; the icon sets
// it on a rounded dark tile, simpler at the smallest sizes.

#include <cairo.h>

namespace art {

// Draws the logo over the whole `width` x `height` surface (ARGB32, clear).
void draw_logo(cairo_t* cr, int width, int height);

// Draws the application icon, `size` x `size` (ARGB32, clear).
void draw_icon(cairo_t* cr, int size);

}  // namespace art
