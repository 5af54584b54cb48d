#pragma once

// Drawing helpers shared by the covers, the banner and the emblem: colours,
// a seeded random source, gradients, blurred glow layers, silhouettes and the
// title lettering. Everything draws with cairo in user coordinates.

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

namespace art {

struct Color {
  double r = 0, g = 0, b = 0, a = 1;
};

// 0xRRGGBB and an opacity.
Color hex(std::uint32_t rgb, double alpha = 1.0);
Color mix(Color a, Color b, double t);
Color with_alpha(Color c, double alpha);
void set_color(cairo_t* cr, Color c);

// A small deterministic generator (splitmix64), so that the art is the same
// on every run whatever the standard library's distributions do.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  double next();  // in [0, 1)
  double range(double lo, double hi) { return lo + (hi - lo) * next(); }
  int below(int n) { return static_cast<int>(next() * n); }

 private:
  std::uint64_t state_;
};

struct Stop {
  double at;
  Color color;
};

// New patterns, owned by the caller (cairo_pattern_destroy).
cairo_pattern_t* linear(double x0, double y0, double x1, double y1,
                        std::initializer_list<Stop> stops);
cairo_pattern_t* radial(double cx, double cy, double radius, std::initializer_list<Stop> stops);

// Fills the current path with a pattern and destroys the pattern.
void fill_with(cairo_t* cr, cairo_pattern_t* pattern);
// Paints the whole clip with a pattern and destroys the pattern.
void paint_with(cairo_t* cr, cairo_pattern_t* pattern);

// A soft round light: a radial fade from `c` at the centre to nothing.
void light(cairo_t* cr, double x, double y, double radius, Color c);

// Draws `paint` into a layer a quarter of the size, blurs it by `radius`
// (in full-size pixels) and composites it onto `cr` with `op`. This is how
// every glow is made: cairo itself has no blur.
void glow(cairo_t* cr, int width, int height, double radius,
          const std::function<void(cairo_t*)>& paint, cairo_operator_t op = CAIRO_OPERATOR_ADD);

// Three box-blur passes each way over a premultiplied ARGB32 or A8 image
// surface, close to a Gaussian of the same radius.
void blur(cairo_surface_t* surface, int radius);

// `count` small round points in the box, brighter ones rarer.
void stars(cairo_t* cr, Random& rnd, int count, double x0, double y0, double x1, double y1, Color c,
           double max_radius);

// A mountain ridge from x = 0 to `width`: heights by midpoint displacement
// around `base`, closed down to `bottom`. Leaves the path for the caller.
void ridge_path(cairo_t* cr, Random& rnd, double width, double base, double amplitude, int depth,
                double roughness, double bottom);

// Darkens the corners and the lower band where the cards put their badge.
void vignette(cairo_t* cr, int width, int height, double strength);

struct TitleStyle {
  Color accent;    // the glow and the kicker line
  Color face_top;  // the letters' gradient
  Color face_bottom;
  std::string kicker;  // a short line over the title
};

// The game's name as cover lettering: the first word large, the rest
// letter-spaced beneath it, the kicker above, centred on `center_x`, the
// large word's middle at `center_y`.
void title(cairo_t* cr, int width, int height, const std::string& name, const TitleStyle& style,
           double center_x, double center_y, double size);

// The path of a text in the given font, centred on `center_x` with its top
// at `top`; returns the text's width and height in user units.
struct TextBox {
  double width = 0, height = 0;
};
TextBox text_path(cairo_t* cr, const std::string& text, const std::string& font, double size,
                  double letter_spacing, double center_x, double top);

}  // namespace art
