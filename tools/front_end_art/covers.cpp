#include "covers.hpp"

#include <algorithm>
#include <cmath>

namespace art {

namespace {

void background(cairo_t* cr, int w, int h, std::initializer_list<Stop> stops) {
  cairo_rectangle(cr, 0, 0, w, h);
  fill_with(cr, linear(0, 0, 0, h, stops));
}

void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
}

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void stroke_glowing(cairo_t* cr, int w, int h, Color c, double width, double radius,
                    const std::function<void(cairo_t*)>& path) {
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

struct Point {
  double x, y;
};

Point bezier(Point a, Point b, Point c, Point d, double t) {
  double u = 1 - t;
  return {u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x,
          u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y};
}

// ---- zerlin: a rune circle between two wizard towers ----------------------

void zerlin(cairo_t* cr, int w, int h) {
  Random rnd(0x5a31);
  background(cr, w, h, {{0, hex(0x0c0616)}, {0.6, hex(0x1e0b38)}, {1, hex(0x0a0512)}});
  stars(cr, rnd, 140, 0, 0, w, h * 0.55, hex(0xe9d5ff), 2.0);
  light(cr, w * 0.5, h * 0.42, h * 0.9, hex(0x7c3aed, 0.5));

  const double cx = w * 0.5, cy = h * 0.38;
  const double r1 = h * 0.34, r2 = h * 0.30, r3 = h * 0.20;
  Random glyphs(0x7e11);
  auto circle = [&](cairo_t* c) {
    for (double r : {r1, r2, r3, h * 0.05}) {
      cairo_new_sub_path(c);
      cairo_arc(c, cx, cy, r, 0, 2 * M_PI);
    }
    for (int i = 0; i < 72; ++i) {
      double a = i * 2 * M_PI / 72;
      double len = i % 6 == 0 ? 0.9 : 0.45;
      cairo_move_to(c, cx + std::cos(a) * r2, cy + std::sin(a) * r2);
      cairo_line_to(c, cx + std::cos(a) * (r2 + (r1 - r2) * len),
                    cy + std::sin(a) * (r2 + (r1 - r2) * len));
    }
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i <= 3; ++i) {
        double a = -M_PI / 2 + k * M_PI / 3 + i * 2 * M_PI / 3;
        double x = cx + std::cos(a) * r3, y = cy + std::sin(a) * r3;
        if (i == 0)
          cairo_move_to(c, x, y);
        else
          cairo_line_to(c, x, y);
      }
    // Runes between the rings: three strokes each, turned to the circle.
    Random g = glyphs;
    const double rr = (r2 + r3) / 2;
    for (int i = 0; i < 12; ++i) {
      double a = i * 2 * M_PI / 12 + 0.26;
      cairo_save(c);
      cairo_translate(c, cx + std::cos(a) * rr, cy + std::sin(a) * rr);
      cairo_rotate(c, a + M_PI / 2);
      cairo_move_to(c, 0, -16);
      cairo_line_to(c, 0, 16);
      for (int s = 0; s < 2; ++s) {
        double y0 = g.range(-16, 10);
        cairo_move_to(c, 0, y0);
        cairo_line_to(c, g.range(-13, 13), y0 + g.range(4, 12));
      }
      cairo_restore(c);
    }
  };
  glow(cr, w, h, 30, [&](cairo_t* g) {
    circle(g);
    set_color(g, hex(0xa855f7, 0.95));
    cairo_set_line_width(g, 12);
    cairo_stroke(g);
  });
  circle(cr);
  set_color(cr, hex(0xf3e8ff, 0.85));
  cairo_set_line_width(cr, 3);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
  light(cr, cx, cy, h * 0.12, hex(0xf0abfc, 0.8));

  glow(cr, w, h, 10, [&](cairo_t* g) {
    for (int i = 0; i < 160; ++i) {
      double a = rnd.range(0, 2 * M_PI), r = rnd.range(r1 * 0.7, r1 * 1.6);
      cairo_arc(g, cx + std::cos(a) * r, cy + std::sin(a) * r * 0.9, rnd.range(2, 6), 0, 2 * M_PI);
      set_color(g, hex(rnd.next() < 0.5 ? 0xe879f9 : 0xc084fc, rnd.range(0.4, 1)));
      cairo_fill(g);
    }
  });

  // Towers at both edges, each with a lit window.
  for (int side : {-1, 1}) {
    double tx = cx + side * w * 0.40, top = h * 0.30, half = 70;
    cairo_move_to(cr, tx - half, h);
    cairo_line_to(cr, tx - half, top);
    cairo_line_to(cr, tx - half - 22, top);
    cairo_line_to(cr, tx, top - h * 0.17);
    cairo_line_to(cr, tx + half + 22, top);
    cairo_line_to(cr, tx + half, top);
    cairo_line_to(cr, tx + half, h);
    cairo_close_path(cr);
    set_color(cr, hex(0x07030d));
    cairo_fill(cr);
    light(cr, tx, top + 70, 90, hex(0xe879f9, 0.5));
    rounded_rect(cr, tx - 14, top + 45, 28, 48, 12);
    set_color(cr, hex(0xf5d0fe));
    cairo_fill(cr);
  }
  ellipse(cr, cx, h * 1.08, w * 0.62, h * 0.26);
  set_color(cr, hex(0x06030b));
  cairo_fill(cr);
}

// ---- movask: a sled race on an icy track under the aurora -----------------

void movask(cairo_t* cr, int w, int h) {
  Random rnd(0x30a5);
  background(
      cr, w, h,
      {{0, hex(0x0b1b3d)}, {0.45, hex(0x27205e)}, {0.75, hex(0x141033)}, {1, hex(0x07060f)}});
  stars(cr, rnd, 170, 0, 0, w, h * 0.5, hex(0xe0f2fe), 1.8);
  glow(cr, w, h, 60, [&](cairo_t* g) {
    struct Band {
      std::uint32_t color;
      double alpha, y;
    };
    for (Band b :
         {Band{0x2dd4bf, 0.6, 0.16}, Band{0xa78bfa, 0.55, 0.24}, Band{0x67e8f9, 0.45, 0.32}}) {
      cairo_move_to(g, -50, h * b.y);
      cairo_curve_to(g, w * 0.3, h * (b.y - 0.12), w * 0.6, h * (b.y + 0.14), w + 50,
                     h * (b.y - 0.04));
      set_color(g, hex(b.color, b.alpha));
      cairo_set_line_width(g, 70);
      cairo_stroke(g);
    }
  });

  struct Layer {
    double base, amp, top_alpha;
    std::uint32_t peak, foot;
  };
  for (Layer l :
       {Layer{0.50, 0.34, 0.9, 0xc7d2fe, 0x1e1b4b}, Layer{0.62, 0.24, 1.0, 0xe0e7ff, 0x141238},
        Layer{0.72, 0.08, 1.0, 0x312e81, 0x0b0a22}}) {
    ridge_path(cr, rnd, w, h * l.base, h * l.amp, 7, 0.55, h);
    fill_with(cr, linear(0, h * (l.base - l.amp * 0.55), 0, h * (l.base + 0.1),
                         {{0, hex(l.peak, l.top_alpha)},
                          {0.4, mix(hex(l.peak), hex(l.foot), 0.6)},
                          {0.75, hex(l.foot)},
                          {1, hex(l.foot)}}));
  }

  // The track: a wedge into the distance with a dashed middle line.
  const double vx = w * 0.56, vy = h * 0.585;
  cairo_move_to(cr, w * 0.02, h);
  cairo_curve_to(cr, w * 0.25, h * 0.8, w * 0.5, h * 0.63, vx - 12, vy);
  cairo_line_to(cr, vx + 12, vy);
  cairo_curve_to(cr, w * 0.62, h * 0.66, w * 0.74, h * 0.82, w * 0.86, h);
  cairo_close_path(cr);
  fill_with(cr, linear(0, vy, 0, h, {{0, hex(0x67e8f9, 0.04)}, {1, hex(0x67e8f9, 0.2)}}));
  stroke_glowing(cr, w, h, hex(0x67e8f9, 0.9), 2.5, 14, [&](cairo_t* c) {
    cairo_move_to(c, w * 0.02, h);
    cairo_curve_to(c, w * 0.25, h * 0.8, w * 0.5, h * 0.63, vx - 12, vy);
    cairo_move_to(c, vx + 12, vy);
    cairo_curve_to(c, w * 0.62, h * 0.66, w * 0.74, h * 0.82, w * 0.86, h);
  });
  double dashes[] = {26, 22};
  cairo_set_dash(cr, dashes, 2, 0);
  cairo_move_to(cr, w * 0.44, h);
  cairo_curve_to(cr, w * 0.5, h * 0.8, w * 0.55, h * 0.66, vx, vy);
  set_color(cr, hex(0xecfeff, 0.55));
  cairo_set_line_width(cr, 4);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);

  // Two racers with their trails.
  struct Racer {
    double x, y, s;
    std::uint32_t trail;
  };
  for (Racer r : {Racer{0.3, 0.9, 1.0, 0x22d3ee}, Racer{0.66, 0.88, 0.8, 0xe879f9}}) {
    double x = w * r.x, y = h * r.y, s = r.s;
    glow(cr, w, h, 16, [&](cairo_t* g) {
      cairo_move_to(g, x - 20 * s, y + 10 * s);
      cairo_line_to(g, x - 260 * s, y + 70 * s);
      set_color(g, hex(r.trail, 0.9));
      cairo_set_line_width(g, 26 * s);
      cairo_set_line_cap(g, CAIRO_LINE_CAP_ROUND);
      cairo_stroke(g);
    });
    rounded_rect(cr, x - 55 * s, y - 22 * s, 110 * s, 34 * s, 16 * s);
    set_color(cr, hex(0x0b1026));
    cairo_fill_preserve(cr);
    set_color(cr, hex(r.trail, 0.9));
    cairo_set_line_width(cr, 3 * s);
    cairo_stroke(cr);
    cairo_arc(cr, x + 8 * s, y - 30 * s, 15 * s, 0, 2 * M_PI);
    set_color(cr, hex(0x0b1026));
    cairo_fill(cr);
    cairo_move_to(cr, x - 62 * s, y + 18 * s);
    cairo_line_to(cr, x + 66 * s, y + 18 * s);
    cairo_curve_to(cr, x + 80 * s, y + 18 * s, x + 84 * s, y + 6 * s, x + 76 * s, y);
    set_color(cr, hex(0xe0f2fe, 0.9));
    cairo_set_line_width(cr, 4 * s);
    cairo_stroke(cr);
  }

  glow(cr, w, h, 8, [&](cairo_t* g) {
    for (int i = 0; i < 60; ++i) {
      double y = rnd.range(h * 0.55, h), x = rnd.range(0, w), len = rnd.range(80, 320);
      cairo_move_to(g, x, y);
      cairo_line_to(g, x + len, y - len * 0.08);
      set_color(g, hex(0xa5f3fc, rnd.range(0.2, 0.6)));
      cairo_set_line_width(g, rnd.range(2, 5));
      cairo_stroke(g);
    }
  });
  stars(cr, rnd, 260, 0, 0, w, h, hex(0xffffff, 0.8), 2.6);
}

// ---- talvero: a castle wall at sunset under a volley of arrows ------------

void talvero(cairo_t* cr, int w, int h) {
  Random rnd(0x7a1e);
  background(cr, w, h,
             {{0, hex(0x150a2b)},
              {0.35, hex(0x4a1747)},
              {0.55, hex(0x9a2f3a)},
              {0.66, hex(0xe0762b)},
              {0.74, hex(0xf59e0b)},
              {1, hex(0x1a0910)}});
  light(cr, w * 0.5, h * 0.68, h * 0.7, hex(0xfbbf24, 0.55));
  glow(
      cr, w, h, 40,
      [&](cairo_t* g) {
        for (int i = 0; i < 9; ++i) {
          ellipse(g, rnd.range(0, w), rnd.range(h * 0.18, h * 0.5), rnd.range(180, 420),
                  rnd.range(16, 34));
          set_color(g, hex(0x2a0d2e, 0.55));
          cairo_fill(g);
        }
      },
      CAIRO_OPERATOR_OVER);
  cairo_arc(cr, w * 0.5, h * 0.64, h * 0.13, 0, 2 * M_PI);
  set_color(cr, hex(0xfde68a, 0.95));
  cairo_fill(cr);

  // A volley in flight: faint arcs, an arrow along each.
  for (int i = 0; i < 16; ++i) {
    const Point p0{rnd.range(-0.1, 0.3) * w, rnd.range(0.55, 0.75) * h};
    const Point p3{rnd.range(0.62, 1.05) * w, rnd.range(0.35, 0.7) * h};
    const double apex = rnd.range(0.04, 0.3) * h, span = p3.x - p0.x, mx = (p0.x + p3.x) / 2;
    const Point p1{mx - span * 0.2, apex}, p2{mx + span * 0.2, apex};
    cairo_move_to(cr, p0.x, p0.y);
    cairo_curve_to(cr, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
    set_color(cr, hex(0xfef3c7, 0.12));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    const double t = rnd.range(0.35, 0.8);
    const Point at = bezier(p0, p1, p2, p3, t), ahead = bezier(p0, p1, p2, p3, t + 0.01);
    cairo_save(cr);
    cairo_translate(cr, at.x, at.y);
    cairo_rotate(cr, std::atan2(ahead.y - at.y, ahead.x - at.x));
    cairo_move_to(cr, -70, 0);
    cairo_line_to(cr, 0, 0);
    set_color(cr, hex(0x2a0f12));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    cairo_move_to(cr, 12, 0);
    cairo_line_to(cr, -4, -6);
    cairo_line_to(cr, -4, 6);
    cairo_close_path(cr);
    cairo_move_to(cr, -70, 0);
    cairo_line_to(cr, -84, -8);
    cairo_line_to(cr, -76, 0);
    cairo_line_to(cr, -84, 8);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_restore(cr);
  }

  // The wall with its merlons, two towers and the keep.
  const Color stone = hex(0x12060c);
  const double wall = h * 0.72;
  cairo_rectangle(cr, 0, wall, w, h - wall);
  for (double x = -10; x < w; x += 66) cairo_rectangle(cr, x, wall - 32, 40, 33);
  set_color(cr, stone);
  cairo_fill(cr);
  for (double tx : {w * 0.14, w * 0.86}) {
    const double top = h * 0.47, half = 80;
    cairo_rectangle(cr, tx - half, top, half * 2, h - top);
    for (int m = 0; m < 4; ++m) cairo_rectangle(cr, tx - half + m * 46, top - 30, 30, 31);
    set_color(cr, stone);
    cairo_fill(cr);
    for (double wy : {top + 70, top + 150}) {
      light(cr, tx, wy + 16, 50, hex(0xf59e0b, 0.45));
      rounded_rect(cr, tx - 9, wy, 18, 32, 8);
      set_color(cr, hex(0xfcd34d));
      cairo_fill(cr);
    }
  }
  {
    const double kx = w * 0.5, top = h * 0.40, half = 120;
    cairo_rectangle(cr, kx - half, top, half * 2, h - top);
    cairo_move_to(cr, kx - half - 24, top);
    cairo_line_to(cr, kx, top - h * 0.2);
    cairo_line_to(cr, kx + half + 24, top);
    cairo_close_path(cr);
    set_color(cr, stone);
    cairo_fill(cr);
    cairo_move_to(cr, kx, top - h * 0.2);
    cairo_line_to(cr, kx, top - h * 0.3);
    set_color(cr, stone);
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
    cairo_move_to(cr, kx + 2, top - h * 0.3);
    cairo_curve_to(cr, kx + 40, top - h * 0.31, kx + 60, top - h * 0.27, kx + 95, top - h * 0.275);
    cairo_line_to(cr, kx + 2, top - h * 0.24);
    cairo_close_path(cr);
    set_color(cr, hex(0xf59e0b));
    cairo_fill(cr);
  }
  glow(cr, w, h, 10, [&](cairo_t* g) {
    for (int i = 0; i < 170; ++i) {
      cairo_arc(g, rnd.range(0, w), rnd.range(h * 0.35, h), rnd.range(1.5, 4.5), 0, 2 * M_PI);
      set_color(g, hex(rnd.next() < 0.6 ? 0xfb923c : 0xfde047, rnd.range(0.5, 1)));
      cairo_fill(g);
    }
  });
}

// ---- kestrom: a fleet battle by a ringed planet ---------------------------

void ship(cairo_t* cr, int w, int h, double x, double y, double angle, double size, Color team) {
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
  cairo_restore(cr);
  set_color(cr, hex(0x0d0a1a));
  cairo_fill_preserve(cr);
  set_color(cr, hex(0xddd6fe, 0.9));
  cairo_set_line_width(cr, 1.8);
  cairo_stroke(cr);
}

void kestrom(cairo_t* cr, int w, int h) {
  Random rnd(0x4e57);
  background(cr, w, h, {{0, hex(0x05040c)}, {1, hex(0x140a28)}});
  glow(cr, w, h, 110, [&](cairo_t* g) {
    struct Blob {
      double x, y, rx, ry;
      std::uint32_t c;
      double a;
    };
    for (Blob b :
         {Blob{0.22, 0.32, 360, 200, 0x0f766e, 0.75}, Blob{0.46, 0.62, 420, 180, 0xbe185d, 0.55},
          Blob{0.66, 0.36, 380, 240, 0x6d28d9, 0.7}, Blob{0.10, 0.75, 300, 160, 0x7c3aed, 0.5},
          Blob{0.9, 0.8, 260, 200, 0x0e7490, 0.5}}) {
      ellipse(g, w * b.x, h * b.y, b.rx, b.ry);
      set_color(g, hex(b.c, b.a));
      cairo_fill(g);
    }
  });
  stars(cr, rnd, 650, 0, 0, w, h, hex(0xe0e7ff), 2.4);

  // The planet, its ring passing behind and in front of it.
  const double px = w * 0.8, py = h * 0.28, pr = h * 0.22;
  auto ring = [&](double from, double to) {
    cairo_save(cr);
    cairo_translate(cr, px, py);
    cairo_rotate(cr, -0.35);
    cairo_scale(cr, 1, 0.26);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, pr * 1.75, from, to);
    cairo_restore(cr);
    set_color(cr, hex(0xc4b5fd, 0.55));
    cairo_set_line_width(cr, 16);
    cairo_stroke(cr);
  };
  ring(M_PI, 2 * M_PI);
  light(cr, px, py, pr * 1.7, hex(0x2dd4bf, 0.22));
  cairo_arc(cr, px, py, pr, 0, 2 * M_PI);
  cairo_pattern_t* body =
      cairo_pattern_create_radial(px - pr * 0.4, py - pr * 0.45, pr * 0.05, px, py, pr);
  cairo_pattern_add_color_stop_rgb(body, 0, 0.62, 0.45, 0.98);
  cairo_pattern_add_color_stop_rgb(body, 0.45, 0.27, 0.08, 0.5);
  cairo_pattern_add_color_stop_rgb(body, 1, 0.04, 0.02, 0.09);
  fill_with(cr, body);
  glow(cr, w, h, 14, [&](cairo_t* g) {
    cairo_arc(g, px, py, pr, M_PI * 0.9, M_PI * 1.6);
    set_color(g, hex(0x5eead4, 0.9));
    cairo_set_line_width(g, 12);
    cairo_stroke(g);
  });
  ring(0, M_PI);

  // The asteroid belt across the lower half.
  for (int i = 0; i < 150; ++i) {
    double t = rnd.next();
    double x = t * w, y = h * (0.88 - 0.3 * t) + rnd.range(-1, 1) * h * 0.07;
    double r = 3 + 13 * std::pow(rnd.next(), 2);
    for (int k = 0; k < 7; ++k) {
      double a = k * 2 * M_PI / 7, rr = r * rnd.range(0.7, 1.2);
      if (k == 0)
        cairo_move_to(cr, x + std::cos(a) * rr, y + std::sin(a) * rr);
      else
        cairo_line_to(cr, x + std::cos(a) * rr, y + std::sin(a) * rr);
    }
    cairo_close_path(cr);
    set_color(cr, hex(0x2a2238));
    cairo_fill_preserve(cr);
    set_color(cr, hex(0x6d5a91, 0.7));
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
  }

  light(cr, w * 0.47, h * 0.5, 110, hex(0xfb923c, 0.85));
  light(cr, w * 0.47, h * 0.5, 40, hex(0xfff7ed, 1));
  const Color teal = hex(0x2dd4bf), pink = hex(0xf472b6);
  ship(cr, w, h, w * 0.20, h * 0.52, -0.12, 62, teal);
  ship(cr, w, h, w * 0.30, h * 0.74, -0.18, 44, teal);
  ship(cr, w, h, w * 0.12, h * 0.30, 0.06, 34, teal);
  ship(cr, w, h, w * 0.74, h * 0.64, M_PI + 0.12, 56, pink);
  ship(cr, w, h, w * 0.63, h * 0.82, M_PI - 0.08, 40, pink);
}

// ---- brunvik: a round shield on crossed axes in a stormy arena ------------

// An axe turned by `angle` around (cx, cy), its blade on the right; `side`
// -1 mirrors it so that the blade faces left.
void axe(cairo_t* cr, double cx, double cy, double angle, double length, int side) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, angle);
  cairo_scale(cr, side, 1);
  cairo_rectangle(cr, -13, -length / 2, 26, length);
  fill_with(cr,
            linear(-13, 0, 13, 0, {{0, hex(0x7a4425)}, {0.5, hex(0x9a5a33)}, {1, hex(0x3b1d0e)}}));
  const double top = -length / 2;
  cairo_move_to(cr, 10, top + 18);
  cairo_curve_to(cr, 70, top - 10, 120, top - 50, 150, top - 70);
  cairo_curve_to(cr, 175, top + 10, 175, top + 90, 150, top + 160);
  cairo_curve_to(cr, 120, top + 140, 70, top + 110, 10, top + 100);
  cairo_close_path(cr);
  cairo_path_t* blade = cairo_copy_path(cr);
  fill_with(cr, linear(10, top, 170, top + 80,
                       {{0, hex(0x4b5563)}, {0.55, hex(0xd1d5db)}, {1, hex(0xf9fafb)}}));
  cairo_append_path(cr, blade);
  cairo_path_destroy(blade);
  set_color(cr, hex(0x111827, 0.9));
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void brunvik_scene(cairo_t* cr, int w, int h) {
  Random rnd(0xb7a1);
  background(cr, w, h, {{0, hex(0x14040c)}, {0.6, hex(0x3b0a1c)}, {1, hex(0x0d0307)}});
  glow(
      cr, w, h, 70,
      [&](cairo_t* g) {
        for (int i = 0; i < 14; ++i) {
          ellipse(g, rnd.range(0, w), rnd.range(-h * 0.05, h * 0.3), rnd.range(160, 360),
                  rnd.range(50, 110));
          set_color(g, i % 3 == 0 ? hex(0x9f1239, 0.5) : hex(0x050104, 0.6));
          cairo_fill(g);
        }
      },
      CAIRO_OPERATOR_OVER);
  stroke_glowing(cr, w, h, hex(0xc4b5fd), 3, 26, [&](cairo_t* c) {
    double x = w * 0.8, y = -10;
    cairo_move_to(c, x, y);
    Random bolt(0x1abc);
    while (y < h * 0.42) {
      x += bolt.range(-50, 30);
      y += bolt.range(30, 60);
      cairo_line_to(c, x, y);
    }
    cairo_move_to(c, w * 0.77, h * 0.16);
    cairo_line_to(c, w * 0.82, h * 0.23);
    cairo_line_to(c, w * 0.86, h * 0.27);
  });

  const double cx = w * 0.5, cy = h * 0.4, r = h * 0.3;
  axe(cr, cx, cy + 40, -0.62, h * 0.78, -1);
  axe(cr, cx, cy + 40, 0.62, h * 0.78, 1);

  light(cr, cx, cy, r * 1.6, hex(0xef4444, 0.35));
  for (int i = 0; i < 10; ++i) {
    double a0 = i * 2 * M_PI / 10, a1 = (i + 1) * 2 * M_PI / 10;
    cairo_move_to(cr, cx, cy);
    cairo_arc(cr, cx, cy, r, a0, a1);
    cairo_close_path(cr);
    set_color(cr, hex(i % 2 ? 0x5a2222 : 0x481919));
    cairo_fill_preserve(cr);
    set_color(cr, hex(0x1c0808));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
  }
  cairo_arc(cr, cx, cy, r * 0.62, 0, 2 * M_PI);
  set_color(cr, hex(0xb91c1c, 0.85));
  cairo_set_line_width(cr, r * 0.1);
  cairo_stroke(cr);
  cairo_arc(cr, cx, cy, r * 0.965, 0, 2 * M_PI);
  cairo_set_line_width(cr, r * 0.08);
  cairo_set_source_rgb(cr, 0.55, 0.57, 0.62);
  cairo_stroke(cr);
  for (int i = 0; i < 18; ++i) {
    double a = i * 2 * M_PI / 18;
    cairo_arc(cr, cx + std::cos(a) * r * 0.965, cy + std::sin(a) * r * 0.965, 6, 0, 2 * M_PI);
    set_color(cr, hex(0xe5e7eb));
    cairo_fill(cr);
  }
  cairo_arc(cr, cx, cy, r * 0.2, 0, 2 * M_PI);
  cairo_pattern_t* boss =
      cairo_pattern_create_radial(cx - r * 0.07, cy - r * 0.07, 2, cx, cy, r * 0.2);
  cairo_pattern_add_color_stop_rgb(boss, 0, 0.97, 0.97, 0.98);
  cairo_pattern_add_color_stop_rgb(boss, 1, 0.28, 0.31, 0.36);
  fill_with(cr, boss);

  for (double tx : {w * 0.09, w * 0.91}) {
    cairo_rectangle(cr, tx - 8, h * 0.58, 16, h * 0.42);
    set_color(cr, hex(0x0a0305));
    cairo_fill(cr);
    light(cr, tx, h * 0.54, h * 0.32, hex(0xf97316, 0.55));
    cairo_move_to(cr, tx, h * 0.43);
    cairo_curve_to(cr, tx + 40, h * 0.5, tx + 30, h * 0.58, tx, h * 0.59);
    cairo_curve_to(cr, tx - 30, h * 0.58, tx - 40, h * 0.5, tx, h * 0.43);
    fill_with(cr, linear(0, h * 0.43, 0, h * 0.59, {{0, hex(0xfde047)}, {1, hex(0xea580c)}}));
  }
  ellipse(cr, cx, h * 1.02, w * 0.62, h * 0.2);
  set_color(cr, hex(0x070204));
  cairo_fill(cr);
  glow(cr, w, h, 10, [&](cairo_t* g) {
    for (int i = 0; i < 130; ++i) {
      cairo_arc(g, rnd.range(0, w), rnd.range(h * 0.3, h), rnd.range(1.5, 4), 0, 2 * M_PI);
      set_color(g, hex(0xfb923c, rnd.range(0.4, 1)));
      cairo_fill(g);
    }
  });
}

// ---- jolpen: a quiz stage under spotlights -------------------------------

void jolpen(cairo_t* cr, int w, int h) {
  Random rnd(0x10f3);
  background(
      cr, w, h,
      {{0, hex(0x12051c)}, {0.56, hex(0x2d0a3e)}, {0.565, hex(0x1a0624)}, {1, hex(0x0a0310)}});
  const std::uint32_t colors[] = {0xfde047, 0xf472b6, 0x67e8f9};
  for (int i = 0; i < 6; ++i) {
    double x0 = w * (0.08 + 0.168 * i), xt = w * (0.5 + (i - 2.5) * 0.06);
    Color c = hex(colors[i % 3]);
    cairo_move_to(cr, x0 - 14, -10);
    cairo_line_to(cr, x0 + 14, -10);
    cairo_line_to(cr, xt + 120, h * 0.9);
    cairo_line_to(cr, xt - 120, h * 0.9);
    cairo_close_path(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
    fill_with(cr, linear(0, 0, 0, h * 0.9, {{0, with_alpha(c, 0.32)}, {1, with_alpha(c, 0)}}));
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    light(cr, x0, 0, 50, with_alpha(c, 0.9));
  }
  light(cr, w * 0.5, h * 0.85, h * 0.45, hex(0xf472b6, 0.3));

  auto mark = [&](cairo_t* c, double x, double top, double size) {
    text_path(c, "?", "DejaVu Sans Bold", size, 0, x, top);
  };
  struct Mark {
    double x, top, size, angle;
  };
  for (Mark m :
       {Mark{0.5, 0.03, 0.40, 0}, Mark{0.17, 0.16, 0.2, -0.3}, Mark{0.83, 0.12, 0.22, 0.28},
        Mark{0.31, 0.05, 0.11, 0.2}, Mark{0.7, 0.04, 0.1, -0.2}}) {
    double x = w * m.x, top = h * m.top, size = h * m.size;
    auto draw = [&](cairo_t* c) {
      cairo_save(c);
      cairo_translate(c, x, top + size * 0.4);
      cairo_rotate(c, m.angle);
      mark(c, 0, -size * 0.4, size);
      cairo_restore(c);
    };
    glow(cr, w, h, size * 0.2, [&](cairo_t* g) {
      draw(g);
      set_color(g, hex(0xfacc15, 0.9));
      cairo_fill(g);
    });
    draw(cr);
    fill_with(cr, linear(0, top, 0, top + size, {{0, hex(0xfef9c3)}, {1, hex(0xf59e0b)}}));
  }

  struct Podium {
    double x, height;
    std::uint32_t c;
  };
  for (Podium p :
       {Podium{0.3, 100, 0xf472b6}, Podium{0.5, 140, 0xfde047}, Podium{0.7, 100, 0x67e8f9}}) {
    double x = w * p.x, top = h - p.height;
    light(cr, x, top, 150, hex(p.c, 0.35));
    cairo_rectangle(cr, x - 110, top, 220, p.height);
    set_color(cr, hex(0x1b0c2a));
    cairo_fill(cr);
    cairo_rectangle(cr, x - 110, top, 220, 10);
    set_color(cr, hex(p.c));
    cairo_fill(cr);
  }
  const std::uint32_t confetti[] = {0xf472b6, 0xfde047, 0x67e8f9, 0xa78bfa, 0x34d399, 0xfb923c};
  for (int i = 0; i < 280; ++i) {
    cairo_save(cr);
    cairo_translate(cr, rnd.range(0, w), rnd.range(0, h));
    cairo_rotate(cr, rnd.range(0, M_PI));
    cairo_rectangle(cr, -5, -2.5, rnd.range(6, 14), rnd.range(3, 6));
    set_color(cr, hex(confetti[rnd.below(6)], rnd.range(0.55, 0.95)));
    cairo_fill(cr);
    cairo_restore(cr);
  }
}

// ---- sarnith: sunken ruins in light shafts -------------------------------

void sarnith(cairo_t* cr, int w, int h) {
  Random rnd(0x5a27);
  background(
      cr, w, h,
      {{0, hex(0x0a4a66)}, {0.35, hex(0x07283f)}, {0.75, hex(0x041526)}, {1, hex(0x020810)}});
  light(cr, w * 0.5, -h * 0.2, h * 1.0, hex(0x67e8f9, 0.35));
  glow(cr, w, h, 30, [&](cairo_t* g) {
    for (int i = 0; i < 8; ++i) {
      double x = w * (0.12 + 0.1 * i) + rnd.range(-30, 30), top = rnd.range(40, 90);
      cairo_move_to(g, x - top / 2, 0);
      cairo_line_to(g, x + top / 2, 0);
      cairo_line_to(g, x + top * 2 + 160, h);
      cairo_line_to(g, x + 60, h);
      cairo_close_path(g);
      fill_with(g, linear(0, 0, 0, h, {{0, hex(0xa5f3fc, 0.35)}, {1, hex(0xa5f3fc, 0)}}));
    }
  });

  // The far arch, then the near columns.
  const Color far = hex(0x0b3145, 0.9), near = hex(0x03121c);
  for (double side : {-1.0, 1.0})
    cairo_rectangle(cr, w * 0.5 + side * w * 0.12 - 35, h * 0.32, 70, h);
  set_color(cr, far);
  cairo_fill(cr);
  cairo_arc(cr, w * 0.5, h * 0.32, w * 0.12 + 35, M_PI, 2 * M_PI);
  cairo_arc_negative(cr, w * 0.5, h * 0.32, w * 0.12 - 35, 2 * M_PI, M_PI);
  cairo_close_path(cr);
  set_color(cr, far);
  cairo_fill(cr);
  struct Column {
    double x, top;
    bool broken;
  };
  for (Column c : {Column{0.08, 0.18, false}, Column{0.2, 0.36, true}, Column{0.8, 0.3, true},
                   Column{0.93, 0.14, false}}) {
    double x = w * c.x, top = h * c.top;
    cairo_move_to(cr, x - 45, h);
    if (c.broken) {
      cairo_line_to(cr, x - 45, top + 30);
      cairo_line_to(cr, x - 15, top);
      cairo_line_to(cr, x + 5, top + 26);
      cairo_line_to(cr, x + 25, top + 8);
      cairo_line_to(cr, x + 45, top + 40);
    } else {
      cairo_line_to(cr, x - 45, top + 30);
      cairo_line_to(cr, x - 62, top + 30);
      cairo_line_to(cr, x - 62, top);
      cairo_line_to(cr, x + 62, top);
      cairo_line_to(cr, x + 62, top + 30);
      cairo_line_to(cr, x + 45, top + 30);
    }
    cairo_line_to(cr, x + 45, h);
    cairo_close_path(cr);
    set_color(cr, near);
    cairo_fill(cr);
    for (double fx : {-22.0, 0.0, 22.0}) {
      cairo_move_to(cr, x + fx, top + 50);
      cairo_line_to(cr, x + fx, h);
    }
    set_color(cr, hex(0x0e3a4f, 0.8));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
  }

  // The explorers' submarine and its headlight.
  const double sx = w * 0.62, sy = h * 0.34;
  cairo_move_to(cr, sx - 70, sy);
  cairo_line_to(cr, w * 0.28, sy - h * 0.16);
  cairo_line_to(cr, w * 0.28, sy + h * 0.2);
  cairo_close_path(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
  fill_with(cr, linear(sx - 70, 0, w * 0.28, 0, {{0, hex(0xfef08a, 0.35)}, {1, hex(0xfef08a, 0)}}));
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  rounded_rect(cr, sx - 80, sy - 28, 160, 56, 28);
  rounded_rect(cr, sx - 10, sy - 52, 50, 30, 10);
  set_color(cr, hex(0x1e293b));
  cairo_fill(cr);
  for (double wx : {-30.0, 0.0, 30.0}) {
    cairo_arc(cr, sx + wx, sy, 8, 0, 2 * M_PI);
    set_color(cr, hex(0xfde68a));
    cairo_fill(cr);
  }
  light(cr, sx - 74, sy, 30, hex(0xfffbeb, 1));

  for (int i = 0; i < 16; ++i) {
    double x = rnd.range(0, w), sway = rnd.range(-60, 60), height = rnd.range(0.2, 0.45) * h;
    cairo_move_to(cr, x, h);
    cairo_curve_to(cr, x + sway, h - height * 0.4, x - sway, h - height * 0.7, x + sway * 0.5,
                   h - height);
    set_color(cr, hex(i % 2 ? 0x065f46 : 0x0f766e, 0.9));
    cairo_set_line_width(cr, rnd.range(7, 14));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
  }
  for (int i = 0; i < 14; ++i) {
    double x = rnd.range(0.05, 0.95) * w, y = rnd.range(0.15, 0.6) * h, s = rnd.range(8, 18);
    ellipse(cr, x, y, s, s * 0.42);
    cairo_move_to(cr, x + s * 0.8, y);
    cairo_line_to(cr, x + s * 1.5, y - s * 0.4);
    cairo_line_to(cr, x + s * 1.5, y + s * 0.4);
    cairo_close_path(cr);
    set_color(cr, hex(0x042f3d, 0.95));
    cairo_fill(cr);
  }
  for (int i = 0; i < 160; ++i) {
    double x = rnd.range(0, w), y = rnd.range(0, h), r = 2 + 12 * std::pow(rnd.next(), 3);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    set_color(cr, hex(0xe0f2fe, 0.35));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_arc(cr, x - r * 0.35, y - r * 0.35, std::max(0.8, r * 0.22), 0, 2 * M_PI);
    set_color(cr, hex(0xffffff, 0.55));
    cairo_fill(cr);
  }
}

// ---- dreval: a rope bridge breaking over a glowing chasm ------------------

void dreval(cairo_t* cr, int w, int h) {
  Random rnd(0xd7e1);
  background(cr, w, h,
             {{0, hex(0x0c0918)}, {0.5, hex(0x1f1030)}, {0.8, hex(0x3a120a)}, {1, hex(0x7c2d12)}});
  stars(cr, rnd, 110, 0, 0, w, h * 0.4, hex(0xfde68a), 1.6);
  light(cr, w * 0.5, h * 1.05, h * 0.9, hex(0xf97316, 0.75));

  for (int side : {-1, 1}) {
    double edge = w * 0.5 + side * w * 0.3;
    double outer = side < 0 ? -10 : w + 10;
    cairo_move_to(cr, outer, h * 0.26);
    cairo_line_to(cr, edge, h * 0.3);
    double y = h * 0.3, x = edge;
    Random jag(side < 0 ? 0xa1 : 0xb2);
    while (y < h) {
      y += jag.range(30, 70);
      x = edge + side * jag.range(-10, 70) - side * (y - h * 0.3) * 0.12;
      cairo_line_to(cr, x, std::min(y, static_cast<double>(h) + 10));
    }
    cairo_line_to(cr, outer, h + 10);
    cairo_close_path(cr);
    set_color(cr, hex(0x08050d));
    cairo_fill(cr);
  }

  const Point a{w * 0.2, h * 0.3}, b{w * 0.38, h * 0.44}, c{w * 0.62, h * 0.44},
      d{w * 0.8, h * 0.3};
  const Point ha{a.x, a.y - 70}, hb{b.x, b.y - 70}, hc{c.x, c.y - 70}, hd{d.x, d.y - 70};
  auto rope = [&](Point p, Point q, Point r, Point s, double from, double to) {
    for (int i = 0; i <= 40; ++i) {
      Point pt = bezier(p, q, r, s, from + (to - from) * i / 40.0);
      if (i == 0)
        cairo_move_to(cr, pt.x, pt.y);
      else
        cairo_line_to(cr, pt.x, pt.y);
    }
  };
  const double gap0 = 0.5, gap1 = 0.64;
  for (auto [from, to] : {std::pair{0.0, gap0 - 0.02}, std::pair{gap1 + 0.02, 1.0}}) {
    rope(a, b, c, d, from, to);
    rope(ha, hb, hc, hd, from, to);
  }
  set_color(cr, hex(0x2a1a12));
  cairo_set_line_width(cr, 5);
  cairo_stroke(cr);
  for (int i = 0; i <= 30; ++i) {
    double t = i / 30.0;
    if (t > gap0 && t < gap1) continue;
    Point p = bezier(a, b, c, d, t), q = bezier(a, b, c, d, std::min(1.0, t + 0.01));
    double angle = std::atan2(q.y - p.y, q.x - p.x);
    cairo_save(cr);
    cairo_translate(cr, p.x, p.y);
    cairo_rotate(cr, angle);
    cairo_rectangle(cr, -15, -2, 30, 14);
    cairo_restore(cr);
    set_color(cr, hex(0x6b4328));
    cairo_fill_preserve(cr);
    set_color(cr, hex(0x1c0f08));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    if (i % 2 == 0) {
      Point top = bezier(ha, hb, hc, hd, t);
      cairo_move_to(cr, p.x, p.y);
      cairo_line_to(cr, top.x, top.y);
      set_color(cr, hex(0x2a1a12));
      cairo_set_line_width(cr, 2);
      cairo_stroke(cr);
    }
  }
  for (int i = 0; i < 6; ++i) {
    double x = w * rnd.range(0.45, 0.57), y = h * (0.5 + i * 0.07);
    cairo_move_to(cr, x, y - 70);
    cairo_line_to(cr, x, y - 20);
    set_color(cr, hex(0xfed7aa, 0.25));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, rnd.range(-1.2, 1.2));
    cairo_rectangle(cr, -15, -7, 30, 14);
    cairo_restore(cr);
    set_color(cr, hex(0x4a2d1a));
    cairo_fill(cr);
  }

  // The runner on the bridge, just before the gap.
  Point runner = bezier(a, b, c, d, 0.43);
  cairo_save(cr);
  cairo_translate(cr, runner.x, runner.y - 4);
  set_color(cr, hex(0x050308));
  cairo_arc(cr, 4, -62, 9, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 9);
  cairo_move_to(cr, 2, -50);
  cairo_line_to(cr, -4, -24);
  cairo_stroke(cr);
  cairo_set_line_width(cr, 6);
  cairo_move_to(cr, -4, -24);
  cairo_line_to(cr, -18, -4);
  cairo_move_to(cr, -4, -24);
  cairo_line_to(cr, 12, -10);
  cairo_line_to(cr, 14, 0);
  cairo_move_to(cr, 1, -46);
  cairo_line_to(cr, 18, -36);
  cairo_move_to(cr, 1, -46);
  cairo_line_to(cr, -16, -38);
  cairo_stroke(cr);
  cairo_restore(cr);

  glow(cr, w, h, 10, [&](cairo_t* g) {
    for (int i = 0; i < 220; ++i) {
      cairo_arc(g, rnd.range(w * 0.15, w * 0.85), rnd.range(h * 0.3, h), rnd.range(1.5, 4.5), 0,
                2 * M_PI);
      set_color(g, hex(rnd.next() < 0.7 ? 0xfb923c : 0xfde047, rnd.range(0.4, 1)));
      cairo_fill(g);
    }
  });
}

// ---- quintor: neon lasers over a grid floor ------------------------------

void quintor(cairo_t* cr, int w, int h) {
  Random rnd(0x9417);
  const double horizon = h * 0.58;
  auto sky = [&] {
    return linear(0, 0, 0, horizon, {{0, hex(0x0a0418)}, {0.6, hex(0x2e1065)}, {1, hex(0x6b1f8a)}});
  };
  cairo_rectangle(cr, 0, 0, w, horizon);
  fill_with(cr, sky());
  cairo_rectangle(cr, 0, horizon, w, h - horizon);
  fill_with(cr, linear(0, horizon, 0, h, {{0, hex(0x1a0638)}, {1, hex(0x05020c)}}));
  stars(cr, rnd, 170, 0, 0, w, horizon * 0.8, hex(0xf5d0fe), 1.8);

  const double sr = h * 0.3;
  light(cr, w * 0.5, horizon - sr * 0.4, sr * 1.9, hex(0xf472b6, 0.45));
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, w, horizon);
  cairo_clip(cr);
  cairo_arc(cr, w * 0.5, horizon, sr, 0, 2 * M_PI);
  fill_with(cr, linear(0, horizon - sr, 0, horizon,
                       {{0, hex(0xfde047)}, {0.5, hex(0xfb7185)}, {1, hex(0xc026d3)}}));
  for (int i = 0; i < 6; ++i) {
    double y = horizon - sr * 0.55 + i * sr * 0.1, band = 3 + i * 2.2;
    cairo_rectangle(cr, w * 0.5 - sr, y, sr * 2, band);
    fill_with(cr, sky());
  }
  cairo_restore(cr);

  ridge_path(cr, rnd, w, horizon + 2, h * 0.1, 6, 0.5, horizon + 2);
  set_color(cr, hex(0x1a0b33));
  cairo_fill(cr);

  auto grid = [&](cairo_t* c) {
    for (int k = -22; k <= 22; ++k) {
      cairo_move_to(c, w * 0.5 + k * 6, horizon);
      cairo_line_to(c, w * 0.5 + k * 150, h + 20);
    }
    for (int i = 1; i <= 14; ++i) {
      double y = horizon + (h - horizon) * std::pow(i / 14.0, 2.1);
      cairo_move_to(c, 0, y);
      cairo_line_to(c, w, y);
    }
  };
  cairo_save(cr);
  cairo_rectangle(cr, 0, horizon, w, h - horizon);
  cairo_clip(cr);
  glow(cr, w, h, 12, [&](cairo_t* g) {
    grid(g);
    set_color(g, hex(0xe879f9, 0.9));
    cairo_set_line_width(g, 5);
    cairo_stroke(g);
  });
  grid(cr);
  set_color(cr, hex(0xf5d0fe, 0.75));
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  cairo_restore(cr);

  struct Beam {
    double x0, y0, x1, y1;
    std::uint32_t c;
  };
  for (Beam b : {Beam{-0.05, 0.1, 0.42, 1.05, 0x22d3ee}, Beam{1.05, 0.08, 0.58, 1.05, 0xf472b6},
                 Beam{-0.05, 0.3, 1.05, 0.12, 0xa78bfa}}) {
    glow(cr, w, h, 26, [&](cairo_t* g) {
      cairo_move_to(g, w * b.x0, h * b.y0);
      cairo_line_to(g, w * b.x1, h * b.y1);
      set_color(g, hex(b.c, 0.95));
      cairo_set_line_width(g, 18);
      cairo_stroke(g);
    });
    cairo_move_to(cr, w * b.x0, h * b.y0);
    cairo_line_to(cr, w * b.x1, h * b.y1);
    set_color(cr, mix(hex(b.c), hex(0xffffff), 0.75));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
  }
}

// ---- wimbel: balloons rising at dusk --------------------------------------

void wimbel(cairo_t* cr, int w, int h) {
  Random rnd(0x3b1e);
  background(cr, w, h,
             {{0, hex(0x120a26)}, {0.5, hex(0x3b1a63)}, {0.85, hex(0x7a2f7f)}, {1, hex(0x2a0f35)}});
  stars(cr, rnd, 90, 0, 0, w, h * 0.35, hex(0xfdf4ff), 1.6);
  glow(
      cr, w, h, 45,
      [&](cairo_t* g) {
        for (int i = 0; i < 7; ++i) {
          double x = rnd.range(0, w), y = rnd.range(h * 0.55, h * 0.92);
          for (int k = 0; k < 5; ++k) {
            cairo_new_sub_path(g);
            cairo_arc(g, x + rnd.range(-150, 150), y + rnd.range(-30, 30), rnd.range(50, 110), 0,
                      2 * M_PI);
          }
          set_color(g, hex(0xfbcfe8, 0.22));
          cairo_fill(g);
        }
      },
      CAIRO_OPERATOR_OVER);

  struct Balloon {
    double x, y, r;
    std::uint32_t c;
  };
  const std::uint32_t palette[] = {0xf472b6, 0xfacc15, 0x60a5fa, 0xa78bfa,
                                   0x34d399, 0xfb923c, 0xe879f9};
  std::vector<Balloon> balloons;
  for (int i = 0; i < 26; ++i) {
    double x = rnd.range(0.04, 0.96) * w, y = rnd.range(0.1, 0.86) * h;
    if (std::abs(x - w * 0.5) < w * 0.26 && y > h * 0.34 && y < h * 0.76)
      y = y < h * 0.55 ? y - h * 0.24 : y + h * 0.14;
    balloons.push_back({x, y, rnd.range(26, 100), palette[rnd.below(7)]});
  }
  std::sort(balloons.begin(), balloons.end(),
            [](const Balloon& a, const Balloon& b) { return a.r < b.r; });
  for (const Balloon& b : balloons) {
    const Color c = hex(b.c);
    if (b.r > 60) light(cr, b.x, b.y, b.r * 2, with_alpha(c, 0.22));
    cairo_move_to(cr, b.x, b.y + b.r * 1.22);
    cairo_curve_to(cr, b.x - b.r * 0.3, b.y + b.r * 1.9, b.x + b.r * 0.3, b.y + b.r * 2.4, b.x,
                   b.y + b.r * 3.0);
    set_color(cr, hex(0xe5e7eb, 0.45));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_move_to(cr, b.x, b.y + b.r * 1.16);
    cairo_line_to(cr, b.x - b.r * 0.12, b.y + b.r * 1.32);
    cairo_line_to(cr, b.x + b.r * 0.12, b.y + b.r * 1.32);
    cairo_close_path(cr);
    set_color(cr, mix(c, hex(0x000000), 0.3));
    cairo_fill(cr);
    ellipse(cr, b.x, b.y, b.r, b.r * 1.2);
    cairo_pattern_t* skin = cairo_pattern_create_radial(b.x - b.r * 0.35, b.y - b.r * 0.45,
                                                        b.r * 0.05, b.x, b.y, b.r * 1.25);
    Color light_c = mix(c, hex(0xffffff), 0.65), dark = mix(c, hex(0x1e0b36), 0.35);
    cairo_pattern_add_color_stop_rgb(skin, 0, light_c.r, light_c.g, light_c.b);
    cairo_pattern_add_color_stop_rgb(skin, 0.4, c.r, c.g, c.b);
    cairo_pattern_add_color_stop_rgb(skin, 1, dark.r, dark.g, dark.b);
    fill_with(cr, skin);
    ellipse(cr, b.x - b.r * 0.38, b.y - b.r * 0.5, b.r * 0.16, b.r * 0.26);
    set_color(cr, hex(0xffffff, 0.45));
    cairo_fill(cr);
  }
  for (int i = 0; i < 3; ++i) {
    double x = rnd.range(0.15, 0.85) * w, y = rnd.range(0.12, 0.4) * h;
    light(cr, x, y, 60, hex(0xfef3c7, 0.7));
    for (int k = 0; k < 12; ++k) {
      double a = k * 2 * M_PI / 12;
      cairo_move_to(cr, x + std::cos(a) * 22, y + std::sin(a) * 22);
      cairo_line_to(cr, x + std::cos(a) * 46, y + std::sin(a) * 46);
    }
    set_color(cr, hex(0xfef9c3, 0.85));
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
  }
}

// ---- fostrel: a forest path lit by fireflies -----------------------------

void pine(cairo_t* cr, double x, double base, double height) {
  const double width = height * 0.42;
  cairo_rectangle(cr, x - width * 0.06, base - height * 0.2, width * 0.12, height * 0.2 + 4);
  for (int tier = 0; tier < 4; ++tier) {
    double bottom = base - height * (0.12 + 0.2 * tier), top = bottom - height * 0.38;
    double half = width * (0.5 - 0.1 * tier);
    cairo_move_to(cr, x - half, bottom);
    cairo_line_to(cr, x, top);
    cairo_line_to(cr, x + half, bottom);
    cairo_close_path(cr);
  }
}

void fostrel(cairo_t* cr, int w, int h) {
  Random rnd(0xf057);
  background(cr, w, h,
             {{0, hex(0x0d0a24)}, {0.45, hex(0x1a1838)}, {0.7, hex(0x10261f)}, {1, hex(0x040a07)}});
  stars(cr, rnd, 120, 0, 0, w, h * 0.4, hex(0xf5f3ff), 1.6);
  light(cr, w * 0.8, h * 0.16, h * 0.5, hex(0xe9d5ff, 0.35));
  cairo_arc(cr, w * 0.8, h * 0.16, h * 0.065, 0, 2 * M_PI);
  set_color(cr, hex(0xf5f3ff));
  cairo_fill(cr);

  struct Layer {
    double base, lo, hi;
    int count;
    std::uint32_t c;
    bool open_middle;
  };
  for (Layer l :
       {Layer{0.6, 0.18, 0.3, 44, 0x1f3a3a, false}, Layer{0.7, 0.26, 0.42, 28, 0x0f2420, false},
        Layer{0.86, 0.45, 0.75, 14, 0x030806, true}}) {
    for (int i = 0; i < l.count; ++i) {
      double x = rnd.range(-0.02, 1.02) * w;
      if (l.open_middle && x > w * 0.3 && x < w * 0.7)
        x = x < w * 0.5 ? x - w * 0.25 : x + w * 0.25;
      pine(cr, x, h * l.base + rnd.range(0, 20), h * rnd.range(l.lo, l.hi));
    }
    set_color(cr, hex(l.c));
    cairo_fill(cr);
    ridge_path(cr, rnd, w, h * l.base + 12, 26, 5, 0.5, h + 2);
    set_color(cr, hex(l.c));
    cairo_fill(cr);
    glow(
        cr, w, h, 40,
        [&](cairo_t* g) {
          ellipse(g, w * 0.5, h * l.base, w * 0.6, 26);
          set_color(g, hex(0xd1fae5, 0.1));
          cairo_fill(g);
        },
        CAIRO_OPERATOR_OVER);
  }

  light(cr, w * 0.5, h * 0.24, h * 0.22, hex(0xbef264, 0.6));
  light(cr, w * 0.5, h * 0.24, h * 0.05, hex(0xf7fee7, 1));
  glow(cr, w, h, 14, [&](cairo_t* g) {
    for (int i = 0; i < 230; ++i) {
      cairo_arc(g, rnd.range(0, w), rnd.range(h * 0.2, h), rnd.range(2, 6), 0, 2 * M_PI);
      set_color(g, hex(0xd9f99d, rnd.range(0.5, 1)));
      cairo_fill(g);
    }
  });
  stars(cr, rnd, 120, 0, h * 0.25, w, h, hex(0xf7fee7), 2.2);
}

// ---- ombrith (retired): a hooded shadow before the moon -------------------

void branch(cairo_t* cr, Random& rnd, double x, double y, double angle, double length, double width,
            int depth) {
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

void ombrith(cairo_t* cr, int w, int h) {
  Random rnd(0x0b71);
  background(cr, w, h, {{0, hex(0x06060a)}, {0.6, hex(0x171322)}, {1, hex(0x050407)}});
  stars(cr, rnd, 120, 0, 0, w, h * 0.5, hex(0xe2e8f0), 1.5);
  const double mx = w * 0.5, my = h * 0.3, mr = h * 0.24;
  light(cr, mx, my, h * 0.7, hex(0xa78bfa, 0.32));
  cairo_arc(cr, mx, my, mr, 0, 2 * M_PI);
  fill_with(
      cr, radial(mx - mr * 0.2, my - mr * 0.2, mr * 1.3, {{0, hex(0xf1f5f9)}, {1, hex(0x8b93a7)}}));
  for (int i = 0; i < 7; ++i) {
    double a = rnd.range(0, 2 * M_PI), d = rnd.range(0, mr * 0.75);
    cairo_arc(cr, mx + std::cos(a) * d, my + std::sin(a) * d, rnd.range(8, 30), 0, 2 * M_PI);
    set_color(cr, hex(0x475569, 0.18));
    cairo_fill(cr);
  }
  set_color(cr, hex(0x030205));
  for (int side : {-1, 1}) {
    Random twig(side < 0 ? 0x51 : 0x52);
    branch(cr, twig, side < 0 ? 0 : w, h * 0.95, side < 0 ? -1.0 : -M_PI + 1.0, h * 0.32, 30, 8);
  }

  // The cloaked figure: a round cowl over wide shoulders, its eyes lit.
  auto figure = [&](cairo_t* c) {
    cairo_move_to(c, mx - w * 0.2, h + 10);
    cairo_curve_to(c, mx - w * 0.15, h * 0.72, mx - w * 0.13, h * 0.5, mx - 118, h * 0.43);
    cairo_curve_to(c, mx - 160, h * 0.26, mx - 96, h * 0.1, mx, h * 0.1);
    cairo_curve_to(c, mx + 96, h * 0.1, mx + 160, h * 0.26, mx + 118, h * 0.43);
    cairo_curve_to(c, mx + w * 0.13, h * 0.5, mx + w * 0.15, h * 0.72, mx + w * 0.2, h + 10);
    cairo_close_path(c);
  };
  figure(cr);
  set_color(cr, hex(0x030205));
  cairo_fill(cr);
  glow(cr, w, h, 12, [&](cairo_t* g) {
    figure(g);
    set_color(g, hex(0xc4b5fd, 0.35));
    cairo_set_line_width(g, 6);
    cairo_stroke(g);
  });
  ellipse(cr, mx, h * 0.28, 70, 82);
  fill_with(cr, radial(mx, h * 0.3, 90, {{0, hex(0x0b0714)}, {1, hex(0x030205)}}));
  glow(cr, w, h, 18, [&](cairo_t* g) {
    for (int side : {-1, 1}) ellipse(g, mx + side * 24, h * 0.27, 12, 6);
    set_color(g, hex(0xa78bfa));
    cairo_fill(g);
  });
  for (int side : {-1, 1}) ellipse(cr, mx + side * 24, h * 0.27, 8, 3.5);
  set_color(cr, hex(0xede9fe));
  cairo_fill(cr);
  for (int i = 0; i < 5; ++i) {
    double x = rnd.range(0.15, 0.85) * w, y = rnd.range(0.08, 0.3) * h, s = rnd.range(10, 22);
    cairo_move_to(cr, x - s, y);
    cairo_curve_to(cr, x - s * 0.5, y - s * 0.5, x - s * 0.2, y - s * 0.2, x, y + s * 0.15);
    cairo_curve_to(cr, x + s * 0.2, y - s * 0.2, x + s * 0.5, y - s * 0.5, x + s, y);
    set_color(cr, hex(0x030205));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
  }
  glow(
      cr, w, h, 60,
      [&](cairo_t* g) {
        for (int i = 0; i < 8; ++i) {
          ellipse(g, rnd.range(0, w), rnd.range(h * 0.7, h), rnd.range(200, 400),
                  rnd.range(30, 60));
          set_color(g, hex(0xc4b5fd, 0.12));
          cairo_fill(g);
        }
      },
      CAIRO_OPERATOR_OVER);
}

}  // namespace

TitleStyle CoverArt::style() const {
  return TitleStyle{accent, hex(0xffffff), mix(accent, hex(0xffffff), 0.35), kicker};
}

const std::vector<CoverArt>& cover_art() {
  static const std::vector<CoverArt> all = {
      {"zerlin", "Zerlin Ostrune", "DUELO DE RUNAS", hex(0xc084fc), zerlin},
      {"movask", "Movask Prell", "CORRIDA NO GELO", hex(0x67e8f9), movask},
      {"talvero", "Talvero Gundar", "DEFESA DAS MURALHAS", hex(0xfbbf24), talvero},
      {"kestrom", "Kestrom Vailen", "BATALHA NO CINTURÃO", hex(0x2dd4bf), kestrom},
      {"brunvik", "Brunvik Odarel", "ARENA DOS VIKINGS", hex(0xf87171), brunvik_scene},
      {"jolpen", "Jolpen Trask", "QUIZ RELÂMPAGO", hex(0xfacc15), jolpen},
      {"sarnith", "Sarnith Melor", "RUÍNAS SUBMERSAS", hex(0x5eead4), sarnith},
      {"dreval", "Dreval Pontrin", "A PONTE QUE DESABA", hex(0xfb923c), dreval},
      {"quintor", "Quintor Laskev", "BATALHA DE LASERS", hex(0xf0abfc), quintor, 0.78},
      {"wimbel", "Wimbel Rusk", "FESTA DOS BALÕES", hex(0xf9a8d4), wimbel},
      {"fostrel", "Fostrel Nimadu", "FLORESTA DOS VAGA-LUMES", hex(0xbef264), fostrel},
      {"ombrith", "Ombrith", "SOMBRAS DA NOITE", hex(0xa78bfa), ombrith},
  };
  return all;
}

void draw_cover(cairo_t* cr, const CoverArt& art, int width, int height) {
  art.scene(cr, width, height);
  vignette(cr, width, height, 0.75);
  title(cr, width, height, art.title, art.style(), width * 0.5, height * art.title_y,
        height * 0.19);
}

void draw_banner(cairo_t* cr, int width, int height) {
  // The arena scene at the cover's proportions, cropped at the sides.
  constexpr int kSceneW = 1774, kSceneH = 887;
  const double scale = static_cast<double>(height) / kSceneH;
  cairo_save(cr);
  cairo_translate(cr, (width - kSceneW * scale) / 2, 0);
  cairo_scale(cr, scale, scale);
  brunvik_scene(cr, kSceneW, kSceneH);
  cairo_restore(cr);
  vignette(cr, width, height, 0.8);

  const CoverArt& brunvik = cover_art()[4];
  TitleStyle style = brunvik.style();
  style.kicker = "HOJE NA LIVE";
  title(cr, width, height, brunvik.title, style, width * 0.5, height * 0.66, height * 0.18);

  // "AO VIVO" in the upper left corner.
  const double px = 48, py = 44, pw = 250, ph = 64;
  glow(cr, width, height, 24, [&](cairo_t* g) {
    rounded_rect(g, px, py, pw, ph, ph / 2);
    set_color(g, hex(0xef4444, 0.9));
    cairo_fill(g);
  });
  rounded_rect(cr, px, py, pw, ph, ph / 2);
  fill_with(cr, linear(0, py, 0, py + ph, {{0, hex(0xf87171)}, {1, hex(0xdc2626)}}));
  cairo_arc(cr, px + 34, py + ph / 2, 11, 0, 2 * M_PI);
  set_color(cr, hex(0xffffff));
  cairo_fill(cr);
  text_path(cr, "AO VIVO", "DejaVu Sans Bold", 30, 4, px + 58 + (pw - 58) / 2, py + ph / 2 - 11);
  set_color(cr, hex(0xffffff));
  cairo_fill(cr);

  text_path(cr, "O chat escolhe o lado. Os presentes decidem a batalha.", "DejaVu Sans Bold", 30, 1,
            width * 0.5, height * 0.89);
  set_color(cr, hex(0xfee2e2, 0.92));
  cairo_fill(cr);
}

std::string kestrom_prompt_note() {
  return "Capa de Kestrom Vailen: descrição da cena usada para desenhar a arte do jogo.\n"
         "A wide 2:1 cover for a space battle game played by a live audience: a deep violet "
         "starfield with soft teal and magenta nebula clouds, a ringed purple planet with a teal "
         "rim light in the upper right, a diagonal asteroid belt across the lower half, an orange "
         "explosion at the centre, three teal fighters on the left trading laser fire with two "
         "pink fighters on the right, and the title \"KESTROM VAILEN\" in bold white capitals "
         "with a teal glow, under the small kicker line \"BATALHA NO CINTURÃO\".\n";
}

}  // namespace art
