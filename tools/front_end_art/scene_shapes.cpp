/*
 * Holds drawing helpers of two kinds. Some only append to the current path and leave colour and
 * painting to the caller, which lets many shapes share one fill; others paint at once and use the
 * path up. Transforms are wrapped in save and restore, which bring back the matrix but keep the
 * path, since cairo fixes points in device space as they are added.
 */
#include "scene_shapes.hpp"

#include <cmath>

namespace art {

void background(cairo_t* cr, int w, int h, std::initializer_list<Stop> stops) {
  cairo_rectangle(cr, 0, 0, w, h);
  fill_with(cr, linear(0, 0, 0, h, stops));
}

void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
  // Neither radius may be zero, because a zero scale puts the cairo context into an error state.
  // Restoring before the caller strokes keeps the line equally thick all round.
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
}

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // Each arc is joined to the last by the straight line cairo adds itself, so the corners must
  // stay in this clockwise order. The radius should not exceed half the shorter side.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void stroke_glowing(cairo_t* cr, int w, int h, Color c, double width, double radius,
                    const std::function<void(cairo_t*)>& path) {
  // The callback runs once for each context, so it must draw on the one it is given and build the
  // same path both times. The line width and round cap stay set on `cr` afterwards.
  glow(cr, w, h, radius, [&](cairo_t* g) {
    path(g);
    set_color(g, c);
    cairo_set_line_width(g, width * 3);
    cairo_set_line_cap(g, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(g);
  });
  path(cr);
  set_color(cr, mix(c, hex(0xffffff), 0.6));
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
}

Point bezier(Point a, Point b, Point c, Point d, double t) {
  // At t = 0.5 the four points weigh 1/8, 3/8, 3/8 and 1/8; t = 0 gives a and t = 1 gives d.
  double u = 1 - t;
  return {u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x,
          u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y};
}

void pine(cairo_t* cr, double x, double base, double height) {
  const double width = height * 0.42;
  cairo_rectangle(cr, x - width * 0.06, base - height * 0.2, width * 0.12, height * 0.2 + 4);
  for (int tier = 0; tier < 4; ++tier) {
    // For a height of 100, tier 0 spans 12 to 50 above the base and tier 3 spans 72 to 110, so the
    // tiers overlap and the tip ends above `height`.
    double bottom = base - height * (0.12 + 0.2 * tier), top = bottom - height * 0.38;
    double half = width * (0.5 - 0.1 * tier);
    cairo_move_to(cr, x - half, bottom);
    cairo_line_to(cr, x, top);
    cairo_line_to(cr, x + half, bottom);
    cairo_close_path(cr);
  }
}

void ship(cairo_t* cr, int w, int h, double x, double y, double angle, double size, Color team,
          bool laser) {
  if (laser)
    stroke_glowing(cr, w, h, with_alpha(team, 0.95), 2.5, 18, [&](cairo_t* c) {
      cairo_move_to(c, x + std::cos(angle) * size * 1.1, y + std::sin(angle) * size * 1.1);
      cairo_line_to(c, x + std::cos(angle) * size * 7.5, y + std::sin(angle) * size * 7.5);
    });
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, angle);
  cairo_scale(cr, size, size);
  light(cr, -0.5, 0, 0.9, with_alpha(team, 0.8));
  cairo_move_to(cr, 1, 0);
  cairo_line_to(cr, -0.6, 0.5);
  cairo_line_to(cr, -0.35, 0);
  cairo_line_to(cr, -0.6, -0.5);
  cairo_close_path(cr);
  // The hull was laid out in units of `size`; leaving that scale here keeps the outline 1.8 pixels
  // wide for ships of any size.
  cairo_restore(cr);
  set_color(cr, hex(0x0d0a1a));
  cairo_fill_preserve(cr);
  set_color(cr, hex(0xddd6fe, 0.9));
  cairo_set_line_width(cr, 1.8);
  cairo_stroke(cr);
}

void gift_box(cairo_t* cr, double x, double y, double size, double angle, Color paper,
              Color ribbon) {
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, angle);
  const double s = size / 2;
  rounded_rect(cr, -s, -s * 0.6, size, s * 1.6, s * 0.08);
  fill_with(cr,
            linear(0, -s, 0, s,
                   {{0, mix(paper, hex(0xffffff), 0.25)}, {1, mix(paper, hex(0x000000), 0.3)}}));
  // With size 90 the lid is 97.2 wide and overhangs the box by 3.6 on either side.
  rounded_rect(cr, -s * 1.08, -s * 0.95, size * 1.08, s * 0.42, s * 0.08);
  set_color(cr, mix(paper, hex(0xffffff), 0.15));
  cairo_fill(cr);
  cairo_rectangle(cr, -s * 0.14, -s * 0.95, s * 0.28, s * 1.95);
  set_color(cr, ribbon);
  cairo_fill(cr);
  for (int side : {-1, 1}) {
    cairo_move_to(cr, 0, -s * 0.95);
    cairo_curve_to(cr, side * s * 0.2, -s * 1.5, side * s * 0.75, -s * 1.45, side * s * 0.45,
                   -s * 0.95);
    cairo_close_path(cr);
  }
  set_color(cr, ribbon);
  cairo_fill(cr);
  cairo_restore(cr);
}

void heart(cairo_t* cr, double x, double y, double size) {
  const double s = size / 2;
  cairo_move_to(cr, x, y + s * 0.9);
  cairo_curve_to(cr, x - s * 1.2, y + s * 0.1, x - s * 0.9, y - s * 1.0, x, y - s * 0.35);
  cairo_curve_to(cr, x + s * 0.9, y - s * 1.0, x + s * 1.2, y + s * 0.1, x, y + s * 0.9);
  cairo_close_path(cr);
}

void branch(cairo_t* cr, Random& rnd, double x, double y, double angle, double length, double width,
            int depth) {
  // Recursion stops at depth 0 or when a twig gets shorter than 6 pixels, so depth 8 gives at most
  // 255 segments. Each one is stroked by itself because the width shrinks at every fork.
  if (depth == 0 || length < 6) return;
  double x1 = x + std::cos(angle) * length, y1 = y + std::sin(angle) * length;
  cairo_move_to(cr, x, y);
  cairo_line_to(cr, x1, y1);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
  branch(cr, rnd, x1, y1, angle - rnd.range(0.2, 0.6), length * rnd.range(0.6, 0.8), width * 0.68,
         depth - 1);
  branch(cr, rnd, x1, y1, angle + rnd.range(0.2, 0.6), length * rnd.range(0.6, 0.8), width * 0.68,
         depth - 1);
}

}  // namespace art
