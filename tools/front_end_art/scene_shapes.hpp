#pragma once

// Shapes that several scenes of the covers draw: plain paths, glowing
// strokes, a point on a Bezier curve, and small props (a pine, a ship, a
// gift box, a heart, a bare branch).

#include <cairo.h>

#include <functional>
#include <initializer_list>

#include "canvas.hpp"

namespace art {

// Paints the whole `w` x `h` area with a top-to-bottom gradient.
void background(cairo_t* cr, int w, int h, std::initializer_list<Stop> stops);
// Adds an ellipse, or a rounded rectangle, to the current path.
void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry);
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r);
// Strokes the path that `path` builds twice: wide and blurred in `c`, then
// thin and lighter over it.
void stroke_glowing(cairo_t* cr, int w, int h, Color c, double width, double radius,
                    const std::function<void(cairo_t*)>& path);

struct Point {
  double x, y;
};
Point bezier(Point a, Point b, Point c, Point d, double t);

// A pine tree standing on `base`, `height` tall; adds its path.
void pine(cairo_t* cr, double x, double base, double height);
// A dart-shaped ship pointing along `angle`, with its engine glow and, when
// `laser` is set, a shot ahead of it.
void ship(cairo_t* cr, int w, int h, double x, double y, double angle, double size, Color team,
          bool laser);
// A wrapped present seen from the front, `size` wide, centred on (x, y).
void gift_box(cairo_t* cr, double x, double y, double size, double angle, Color paper,
              Color ribbon);
// A heart `size` wide centred on (x, y); adds its path.
void heart(cairo_t* cr, double x, double y, double size);
// A bare branch that forks `depth` times; strokes with the current source.
void branch(cairo_t* cr, Random& rnd, double x, double y, double angle, double length, double width,
            int depth);

}  // namespace art
