/*
 * Draws the emblem at logo and icon size from three shared outlines: an arm, a spark and a
 * hexagon. The outline helpers only add a path, so the same shape can be filled sharply on the
 * picture or handed to glow for a blurred copy. Both entry points paint from back to front, ground
 * first, then glow, then v_mark, and must give the glow and the mark the same centre and unit to
 * keep them aligned.
 */
#include "emblem.hpp"

#include <algorithm>
#include <cmath>

#include "canvas.hpp"

namespace art {

namespace {

// Both arms of the "V" around (cx, cy); `unit` is half the emblem's height.
void arm(cairo_t* cr, double cx, double cy, double unit, int side) {
  // One call traces one arm: side -1 the left, 1 the right. The last two points lie on cx, so the
  // arms meet along a shared vertical edge.
  cairo_move_to(cr, cx + side * 0.80 * unit, cy - 0.60 * unit);
  cairo_line_to(cr, cx + side * 0.40 * unit, cy - 0.60 * unit);
  cairo_line_to(cr, cx, cy + 0.26 * unit);
  cairo_line_to(cr, cx, cy + 0.74 * unit);
  cairo_close_path(cr);
}

void spark_path(cairo_t* cr, double x, double y, double r) {
  // Both control points of each curve sit at 16% of the radius from the centre on each axis, which
  // pulls the sides inwards and leaves four sharp tips.
  const double k = r * 0.16;
  cairo_move_to(cr, x, y - r);
  cairo_curve_to(cr, x + k, y - k, x + k, y - k, x + r, y);
  cairo_curve_to(cr, x + k, y + k, x + k, y + k, x, y + r);
  cairo_curve_to(cr, x - k, y + k, x - k, y + k, x - r, y);
  cairo_curve_to(cr, x - k, y - k, x - k, y - k, x, y - r);
  cairo_close_path(cr);
}

void v_mark(cairo_t* cr, double cx, double cy, double unit, bool spark) {
  arm(cr, cx, cy, unit, -1);
  // The arms are filled one at a time because each has its own gradient, the left one lighter,
  // which makes the fold visible.
  fill_with(cr, linear(cx - 0.8 * unit, cy - 0.6 * unit, cx, cy + 0.74 * unit,
                       {{0, hex(0xe9d5ff)}, {0.45, hex(0xc084fc)}, {1, hex(0x9333ea)}}));
  arm(cr, cx, cy, unit, 1);
  fill_with(cr, linear(cx + 0.8 * unit, cy - 0.6 * unit, cx, cy + 0.74 * unit,
                       {{0, hex(0xa855f7)}, {0.5, hex(0x7c3aed)}, {1, hex(0x4c1d95)}}));
  if (spark) {
    spark_path(cr, cx, cy - 0.5 * unit, 0.24 * unit);
    set_color(cr, hex(0xfaf5ff));
    cairo_fill(cr);
  }
}

void hexagon(cairo_t* cr, double cx, double cy, double r) {
  for (int k = 0; k < 6; ++k) {
    // Starting at angle 0 puts corners at the far left and right and flat edges at top and bottom.
    // The 0.92 flattens it: with r = 100 the top edge is about 80 above the centre.
    double a = k * M_PI / 3;
    if (k == 0)
      cairo_move_to(cr, cx + r * std::cos(a), cy + r * 0.92 * std::sin(a));
    else
      cairo_line_to(cr, cx + r * std::cos(a), cy + r * 0.92 * std::sin(a));
  }
  cairo_close_path(cr);
}

}  // namespace

void draw_logo(cairo_t* cr, int width, int height) {
  const double cx = width / 2.0, cy = height / 2.0;
  const double r = height * 0.43;
  glow(
      cr, width, height, r * 0.22,
      [&](cairo_t* g) {
        // Slightly larger than the badge, which is painted over it next, so only the blurred rim
        // remains visible as a halo.
        hexagon(g, cx, cy, r * 1.02);
        set_color(g, hex(0x9333ea, 0.85));
        cairo_fill(g);
      },
      CAIRO_OPERATOR_OVER);
  hexagon(cr, cx, cy, r);
  fill_with(cr, radial(cx, cy - r * 0.3, r * 1.2, {{0, hex(0x2a1650)}, {1, hex(0x0e0a1a)}}));
  // The stroke is centred on its path, so 0.965 with a width of 0.07 keeps the rim roughly within
  // the badge's edge.
  hexagon(cr, cx, cy, r * 0.965);
  cairo_set_line_width(cr, r * 0.07);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_pattern_t* rim = linear(cx, cy - r, cx, cy + r,
                                {{0, hex(0xe9d5ff)}, {0.5, hex(0xa855f7)}, {1, hex(0x5b21b6)}});
  cairo_set_source(cr, rim);
  cairo_stroke(cr);
  cairo_pattern_destroy(rim);

  const double unit = r * 0.62;
  glow(cr, width, height, unit * 0.3, [&](cairo_t* g) {
    arm(g, cx, cy + unit * 0.08, unit, -1);
    arm(g, cx, cy + unit * 0.08, unit, 1);
    set_color(g, hex(0xa855f7, 0.9));
    cairo_fill(g);
  });
  v_mark(cr, cx, cy + unit * 0.08, unit, true);
  // Comes after the mark, so the added light falls on the spark itself as well as around it.
  glow(cr, width, height, unit * 0.2, [&](cairo_t* g) {
    spark_path(g, cx, cy + unit * 0.08 - 0.5 * unit, 0.3 * unit);
    set_color(g, hex(0xf0abfc));
    cairo_fill(g);
  });
}

void draw_icon(cairo_t* cr, int size) {
  const double s = size;
  const double inset = size >= 48 ? s * 0.04 : 0;
  const double radius = s * 0.22;
  // Starts a fresh subpath, so no line leads in from an earlier point. The straight sides come
  // from cairo_arc, which links each arc to the end of the previous one.
  cairo_new_sub_path(cr);
  const double x0 = inset, y0 = inset, x1 = s - inset, y1 = s - inset;
  cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
  // The fill clears the path, so the copy serves the border. It is freed below whether or not the
  // border is drawn.
  cairo_path_t* tile = cairo_copy_path(cr);
  fill_with(cr, linear(0, 0, s, s, {{0, hex(0x2e1760)}, {1, hex(0x0c0a14)}}));
  if (size >= 32) {
    cairo_append_path(cr, tile);
    cairo_set_line_width(cr, std::max(1.0, s / 64));
    set_color(cr, hex(0xc084fc, 0.45));
    cairo_stroke(cr);
  }
  cairo_path_destroy(tile);
  // The smallest icon gets a relatively larger mark to stay legible: 7.4 units at 16 pixels
  // instead of 6.4.
  const double unit = s * (size <= 16 ? 0.46 : 0.4);
  if (size >= 48) {
    glow(cr, size, size, unit * 0.3, [&](cairo_t* g) {
      arm(g, s / 2, s / 2 + unit * 0.1, unit, -1);
      arm(g, s / 2, s / 2 + unit * 0.1, unit, 1);
      set_color(g, hex(0xa855f7, 0.8));
      cairo_fill(g);
    });
  }
  // Detail grows with size: 16 has the bare mark, 32 adds border and spark, and from 48 up come
  // the inset and the glow.
  v_mark(cr, s / 2, s / 2 + unit * 0.1, unit, size >= 32);
}

}  // namespace art
