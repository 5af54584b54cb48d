/*
 * Builds pictures in cairo from colours, gradients, paths and blurred layers. Pattern makers hand
 * a new pattern to fill_with or paint_with, which use it once and release it; text_path and
 * ridge_path only append to the current path, so the caller chooses the fill. glow runs a drawing
 * callback on a small offscreen surface, blurs the pixels there and composites the result back,
 * and title stacks such glows under sharp lettering. Random's state is the only thing carried from
 * one call to the next, so the order in which numbers are drawn is part of the picture.
 */
#include "canvas.hpp"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace art {

// Bits above the low 24 are masked off. 0xfacc15 becomes 250/255, 204/255 and 21/255, about 0.98,
// 0.80 and 0.08.
Color hex(std::uint32_t rgb, double alpha) {
  return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha};
}

// Interpolates the opacity along with the colour. t = 0 gives a and t = 1 gives b; t is not
// clamped, so values outside 0 to 1 extrapolate.
Color mix(Color a, Color b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

Color with_alpha(Color c, double alpha) {
  c.a = alpha;
  return c;
}

void set_color(cairo_t* cr, Color c) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

double Random::next() {
  // Only this addition changes the state; the lines below scramble a copy. The step is odd, so the
  // state passes through all 2^64 values before it repeats, whatever the seed.
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  z ^= z >> 31;
  // Keeps the top 53 bits, which a double holds exactly, and divides by 2^53. The largest result
  // is therefore just under 1, and below(n) relies on that to stay under n.
  return static_cast<double>(z >> 11) / 9007199254740992.0;
}

static void add_stops(cairo_pattern_t* pattern, std::initializer_list<Stop> stops) {
  for (const Stop& s : stops)
    cairo_pattern_add_color_stop_rgba(pattern, s.at, s.color.r, s.color.g, s.color.b, s.color.a);
}

cairo_pattern_t* linear(double x0, double y0, double x1, double y1,
                        std::initializer_list<Stop> stops) {
  cairo_pattern_t* pattern = cairo_pattern_create_linear(x0, y0, x1, y1);
  add_stops(pattern, stops);
  return pattern;
}

cairo_pattern_t* radial(double cx, double cy, double radius, std::initializer_list<Stop> stops) {
  // Both circles share a centre and the inner one has radius zero, so stop 0 is the centre and
  // stop 1 the rim.
  cairo_pattern_t* pattern = cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius);
  add_stops(pattern, stops);
  return pattern;
}

void fill_with(cairo_t* cr, cairo_pattern_t* pattern) {
  cairo_set_source(cr, pattern);
  cairo_fill(cr);
  // The context holds its own reference to its source, so this gives up only the caller's. The
  // caller must not use the pattern after the call.
  cairo_pattern_destroy(pattern);
}

void paint_with(cairo_t* cr, cairo_pattern_t* pattern) {
  cairo_set_source(cr, pattern);
  cairo_paint(cr);
  cairo_pattern_destroy(pattern);
}

void light(cairo_t* cr, double x, double y, double radius, Color c) {
  // cairo_arc joins on to a pending path, which would then be filled too, so the path must be
  // empty on entry.
  cairo_arc(cr, x, y, radius, 0, 2 * M_PI);
  // The middle stop is below a straight fade, which would still have 65% of the opacity at 0.35.
  // This gives a bright core with a faint wide skirt.
  fill_with(
      cr, radial(x, y, radius, {{0, c}, {0.35, with_alpha(c, c.a * 0.45)}, {1, with_alpha(c, 0)}}));
}

// One box pass along a line of `n` samples `step` apart, edges clamped.
static void box_line(std::uint8_t* data, int n, std::ptrdiff_t step, int radius,
                     std::vector<int>& scratch) {
  // The sums must read the original samples while data is being overwritten, hence the copy. The
  // caller passes the same vector for each line, so its memory is reused.
  scratch.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) scratch[i] = data[i * step];
  const int window = 2 * radius + 1;
  int sum = 0;
  // The first window is centred on sample 0, with the edge sample standing in for those before it.
  // With radius 2 and n = 5 it adds indices 0, 0, 0, 1 and 2.
  for (int k = -radius; k <= radius; ++k) sum += scratch[std::clamp(k, 0, n - 1)];
  for (int i = 0; i < n; ++i) {
    data[i * step] = static_cast<std::uint8_t>(sum / window);
    // Slides the window one sample by adding the one that enters and dropping the one that leaves,
    // so the cost per sample does not grow with the radius. The clamps match those of the first
    // sum; otherwise the running total would drift.
    sum += scratch[std::min(i + radius + 1, n - 1)] - scratch[std::max(i - radius, 0)];
  }
}

void blur(cairo_surface_t* surface, int radius) {
  if (radius < 1) return;
  // Pending drawing must reach the pixel memory before it is read directly, and
  // cairo_surface_mark_dirty at the end tells cairo that the memory has changed.
  cairo_surface_flush(surface);
  std::uint8_t* data = cairo_image_surface_get_data(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Each byte of a pixel is blurred as a separate channel. This works for colour because the
  // values are premultiplied: fully transparent pixels hold zero and cannot bleed a hidden colour
  // into their neighbours.
  const int channels = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_A8 ? 1 : 4;
  std::vector<int> scratch;
  // Rows step by the pixel size and columns by the stride. Each pass spreads a sample by up to
  // radius, so three reach 3 * radius pixels.
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < height; ++y)
      for (int c = 0; c < channels; ++c)
        box_line(data + static_cast<std::ptrdiff_t>(y) * stride + c, width, channels, radius,
                 scratch);
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c)
        box_line(data + static_cast<std::ptrdiff_t>(x) * channels + c, height, stride, radius,
                 scratch);
  }
  cairo_surface_mark_dirty(surface);
}

void glow(cairo_t* cr, int width, int height, double radius,
          const std::function<void(cairo_t*)>& paint, cairo_operator_t op) {
  constexpr double kScale = 0.25;
  // Rounds up and adds one spare pixel, so that bilinear sampling has a neighbour at the far edge.
  // A width of 1774 gives 444 + 1 = 445.
  const int lw = static_cast<int>(std::ceil(width * kScale)) + 1;
  const int lh = static_cast<int>(std::ceil(height * kScale)) + 1;
  cairo_surface_t* layer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, lw, lh);
  cairo_t* lcr = cairo_create(layer);
  // With this scale the callback can use the same full-size coordinates as direct drawing on cr.
  cairo_scale(lcr, kScale, kScale);
  paint(lcr);
  cairo_destroy(lcr);
  // Converts the full-size radius to a box radius in layer pixels: 24 gives 24 * 0.25 / 1.7 = 3.5,
  // rounded to 4. The floor of 1 keeps blur from returning without doing anything.
  blur(layer, std::max(1, static_cast<int>(std::lround(radius * kScale / 1.7))));

  cairo_save(cr);
  // One layer pixel now covers four units, so the rectangle below is given in layer units and
  // still covers width by height. cairo_save does not set the current path aside, so it must be
  // empty on entry.
  cairo_scale(cr, 1 / kScale, 1 / kScale);
  cairo_set_source_surface(cr, layer, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_set_operator(cr, op);
  cairo_rectangle(cr, 0, 0, width * kScale, height * kScale);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_surface_destroy(layer);
}

void stars(cairo_t* cr, Random& rnd, int count, double x0, double y0, double x1, double y1, Color c,
           double max_radius) {
  for (int i = 0; i < count; ++i) {
    // Each star takes exactly four numbers in this order, halo or not. Adding, dropping or
    // swapping a draw changes all the stars after it and whatever else uses rnd later.
    double x = rnd.range(x0, x1);
    double y = rnd.range(y0, y1);
    double t = rnd.next();
    // Cubing t makes large stars rare: with max_radius 2, t = 0.5 gives only 0.75, while t near 1
    // gives almost 2.5.
    double r = 0.5 + max_radius * t * t * t;
    double alpha = 0.25 + 0.75 * rnd.next();
    if (r > max_radius * 0.45) light(cr, x, y, r * 5, with_alpha(c, 0.35 * alpha));
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    set_color(cr, with_alpha(c, alpha * c.a));
    cairo_fill(cr);
  }
}

void ridge_path(cairo_t* cr, Random& rnd, double width, double base, double amplitude, int depth,
                double roughness, double bottom) {
  // A power of two plus one, so each interval halves evenly down to single steps. Depth 3 gives 9
  // points.
  const int n = (1 << depth) + 1;
  std::vector<double> heights(static_cast<std::size_t>(n), 0.0);
  heights.front() = rnd.range(-0.5, 0.5) * amplitude;
  heights.back() = rnd.range(-0.5, 0.5) * amplitude;
  double spread = amplitude;
  // Each round fills the midpoints between heights that are already set: for 9 points, index 4,
  // then 2 and 6, then 1, 3, 5 and 7. A roughness below 1 shrinks the random offset per round, so
  // finer detail stays smaller.
  for (int step = n - 1; step > 1; step /= 2) {
    for (int i = step / 2; i < n; i += step)
      heights[i] = (heights[i - step / 2] + heights[i + step / 2]) / 2 + rnd.range(-1, 1) * spread;
    spread *= roughness;
  }
  cairo_move_to(cr, -2, bottom);
  // Heights are subtracted because y grows downwards. The outline runs from -2 to width + 2, which
  // keeps its vertical sides outside the picture.
  for (int i = 0; i < n; ++i) cairo_line_to(cr, -2 + (width + 4) * i / (n - 1), base - heights[i]);
  cairo_line_to(cr, width + 2, bottom);
  cairo_close_path(cr);
}

void vignette(cairo_t* cr, int width, int height, double strength) {
  const double cx = width / 2.0, cy = height / 2.0;
  const double reach = std::hypot(cx, cy);
  cairo_rectangle(cr, 0, 0, width, height);
  // Inside the smaller circle the gradient stays at its transparent first stop, so the middle is
  // untouched. reach is the distance from centre to corner, so full strength arrives exactly at
  // the corners.
  cairo_pattern_t* corners = cairo_pattern_create_radial(cx, cy * 0.9, reach * 0.35, cx, cy, reach);
  cairo_pattern_add_color_stop_rgba(corners, 0, 0, 0, 0, 0);
  cairo_pattern_add_color_stop_rgba(corners, 1, 0.02, 0.01, 0.04, strength);
  fill_with(cr, corners);
  // The band starts fully transparent at 62% of the height, so its upper edge does not show.
  cairo_rectangle(cr, 0, height * 0.62, width, height * 0.38);
  fill_with(cr, linear(0, height * 0.62, 0, height,
                       {{0, hex(0x05030a, 0)}, {1, hex(0x05030a, strength * 0.85)}}));
}

TextBox text_path(cairo_t* cr, const std::string& text, const std::string& font, double size,
                  double letter_spacing, double center_x, double top) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  // Unhinted metrics: a glow layer drawn at another scale must line up.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
  cairo_font_options_destroy(options);
  // The options were set on the context behind the layout's back, so the layout must be told to
  // discard what it computed from the old ones.
  pango_layout_context_changed(layout);

  PangoFontDescription* description = pango_font_description_from_string(font.c_str());
  // An absolute size is in device units rather than points, so the result does not depend on a
  // font resolution.
  pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(
      attributes, pango_attr_letter_spacing_new(static_cast<int>(letter_spacing * PANGO_SCALE)));
  pango_layout_set_attributes(layout, attributes);
  pango_attr_list_unref(attributes);
  pango_layout_set_text(layout, text.c_str(), -1);

  PangoRectangle ink, logical;
  pango_layout_get_extents(layout, &ink, &logical);
  const double ink_x = static_cast<double>(ink.x) / PANGO_SCALE;
  const double ink_y = static_cast<double>(ink.y) / PANGO_SCALE;
  const double ink_w = static_cast<double>(ink.width) / PANGO_SCALE;
  const double ink_h = static_cast<double>(ink.height) / PANGO_SCALE;
  // Places the visible ink, not the advance box, at the requested position. With ink starting at 3
  // and 100 wide, a centre of 200 gives an origin of 147 and ink from 150 to 250.
  cairo_move_to(cr, center_x - ink_x - ink_w / 2, top - ink_y);
  pango_cairo_layout_path(cr, layout);
  g_object_unref(layout);
  return {ink_w, ink_h};
}

namespace {

std::string upper(std::string text) {
  // Works byte by byte, so in the default C locale only a to z change and accented UTF-8 letters
  // pass through as they are. The cast matters because toupper is undefined for negative values.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

constexpr const char* kBigFont = "DejaVu Sans Condensed Bold";
constexpr const char* kSmallFont = "DejaVu Sans Bold";

}  // namespace

void title(cairo_t* cr, int width, int height, const std::string& name, const TitleStyle& style,
           double center_x, double center_y, double size) {
  // A name without a space, such as "Ombrith", goes entirely into the large line, since substr
  // with npos takes the whole string.
  const std::size_t space = name.find(' ');
  const std::string first = upper(name.substr(0, space));
  const std::string rest = space == std::string::npos ? "" : upper(name.substr(space + 1));
  const double rest_size = size * 0.34;
  const double kicker_size = size * 0.15;

  // Measure once to place the three lines around the large word.
  cairo_new_path(cr);
  const TextBox big = text_path(cr, first, kBigFont, size, size * 0.02, center_x, 0);
  const TextBox kick =
      text_path(cr, style.kicker, kSmallFont, kicker_size, kicker_size * 0.45, center_x, 0);
  // Measuring has left two outlines in the path; without this they would be filled with the next
  // shape.
  cairo_new_path(cr);
  // With center_y 500, size 100 and a word 80 high, the word starts at 460, the rest at 554, and
  // the kicker ends at 440.
  const double big_top = center_y - big.height / 2;
  const double kicker_top = big_top - size * 0.2 - kick.height;
  const double rest_top = big_top + big.height + size * 0.14;

  // Takes the context as a parameter because it draws into glow layers. Sizes and spacings must
  // match the direct text_path calls below, or the glow slips off the letters.
  auto all_paths = [&](cairo_t* c, double dy) {
    text_path(c, first, kBigFont, size, size * 0.02, center_x, big_top + dy);
    text_path(c, rest, kSmallFont, rest_size, rest_size * 0.42, center_x, rest_top + dy);
    text_path(c, style.kicker, kSmallFont, kicker_size, kicker_size * 0.45, center_x,
              kicker_top + dy);
  };

  // A dark halo first so the letters stand off any background, then the glow.
  glow(
      cr, width, height, size * 0.22,
      [&](cairo_t* c) {
        // Shifted slightly down like a shadow. Black needs the OVER operator, since the default
        // ADD can only brighten.
        all_paths(c, size * 0.03);
        set_color(c, hex(0x000000, 0.85));
        cairo_fill(c);
      },
      CAIRO_OPERATOR_OVER);
  glow(cr, width, height, size * 0.16, [&](cairo_t* c) {
    all_paths(c, 0);
    set_color(c, with_alpha(style.accent, 0.75));
    cairo_fill(c);
  });

  text_path(cr, first, kBigFont, size, size * 0.02, center_x, big_top);
  // Filling clears the path, so a copy is kept for the outline stroked on top.
  cairo_path_t* big_path = cairo_copy_path(cr);
  fill_with(cr, linear(0, big_top, 0, big_top + big.height,
                       {{0, style.face_top},
                        {0.55, mix(style.face_top, style.face_bottom, 0.5)},
                        {1, style.face_bottom}}));
  cairo_append_path(cr, big_path);
  cairo_path_destroy(big_path);
  cairo_set_line_width(cr, std::max(1.0, size * 0.012));
  set_color(cr, with_alpha(mix(style.accent, hex(0xffffff), 0.5), 0.7));
  cairo_stroke(cr);

  text_path(cr, rest, kSmallFont, rest_size, rest_size * 0.42, center_x, rest_top);
  set_color(cr, with_alpha(style.face_top, 0.95));
  cairo_fill(cr);

  text_path(cr, style.kicker, kSmallFont, kicker_size, kicker_size * 0.45, center_x, kicker_top);
  set_color(cr, mix(style.accent, hex(0xffffff), 0.25));
  cairo_fill(cr);
  // Short rules either side of the kicker.
  const double rule_y = kicker_top + kick.height / 2;
  const double gap = kick.width / 2 + kicker_size * 0.9;
  const double rule = size * 0.45;
  cairo_set_line_width(cr, std::max(1.0, kicker_size * 0.12));
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (int side : {-1, 1}) {
    cairo_move_to(cr, center_x + side * gap, rule_y);
    cairo_line_to(cr, center_x + side * (gap + rule), rule_y);
    cairo_pattern_t* fade =
        linear(center_x + side * gap, 0, center_x + side * (gap + rule), 0,
               {{0, with_alpha(style.accent, 0.9)}, {1, with_alpha(style.accent, 0)}});
    // The line is stroked, so fill_with does not fit and the pattern is released by hand.
    cairo_set_source(cr, fade);
    cairo_stroke(cr);
    cairo_pattern_destroy(fade);
  }
}

}  // namespace art
