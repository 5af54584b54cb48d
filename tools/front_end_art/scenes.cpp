/*
 * Paints twelve separate pictures, each by one function that fills a w by h area of the given
 * cairo context. A scene works from back to front: backdrop, distant lights, props, then sparks or
 * confetti, so the order of the steps decides what covers what. Positions are mostly fractions of
 * w and h, while many prop sizes and offsets are plain pixels. Scenes share no state; each seeds
 * its own Random with a constant and feeds it through its steps. Within a scene the context's
 * path, matrix, clip and operator are the shared state, which is why shapes are painted before the
 * next path starts and changes are undone at once.
 */
#include "scenes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "canvas.hpp"
#include "scene_shapes.hpp"

namespace art {

// ---- zerlin: an obstacle race on a neon track, gifts dropping obstacles --

// A point on a track running from the bottom edge to (cx, horizon): `u`
// across it (-1 to 1), `t` into the distance (0 near, 1 at the horizon).
static Point on_track(double cx, double horizon, double bottom, double half_width, double u,
                      double t) {
  // The power squeezes distance towards the horizon: k is 1 at t = 0, about 0.29 at t = 0.5 and 0
  // at t = 1. Keep t at or below 1, since a negative base with a fractional exponent gives NaN.
  const double k = std::pow(1 - t, 1.8);
  return {cx + u * half_width * k, horizon + (bottom - horizon) * k};
}

// Everything on the track is placed through `at` and scaled by the same 1.8 power of (1 - t), so
// objects shrink at the rate the track narrows. Changing the exponent in on_track means changing
// it in the dashes, barriers, cones and karts as well.
void obstacle_race(cairo_t* cr, int w, int h) {
  Random rnd(0x2e71);
  background(cr, w, h,
             {{0, hex(0x0d0620)}, {0.45, hex(0x2a0f52)}, {0.5, hex(0x150828)}, {1, hex(0x07030f)}});
  stars(cr, rnd, 150, 0, 0, w, h * 0.42, hex(0xf5d0fe), 1.8);
  // The near edge lies below the picture and reaches from -0.12w to 1.12w, so the track runs off
  // the bottom and both sides without showing an end.
  const double cx = w * 0.5, horizon = h * 0.46, bottom = h * 1.05, half = w * 0.62;
  auto at = [&](double u, double t) { return on_track(cx, horizon, bottom, half, u, t); };

  // The finish gate at the far end, and a glow behind it.
  light(cr, cx, horizon - 20, h * 0.45, hex(0xc026d3, 0.55));
  stroke_glowing(cr, w, h, hex(0xe879f9), 5, 22, [&](cairo_t* c) {
    cairo_move_to(c, cx - 150, horizon + 4);
    cairo_line_to(c, cx - 150, horizon - 130);
    cairo_curve_to(c, cx - 150, horizon - 200, cx + 150, horizon - 200, cx + 150, horizon - 130);
    cairo_line_to(c, cx + 150, horizon + 4);
  });

  // The track's surface and its glowing edges and lanes.
  Point a = at(-1, 0), b = at(-1, 1), c = at(1, 1), d = at(1, 0);
  cairo_move_to(cr, a.x, a.y);
  cairo_line_to(cr, b.x, b.y);
  cairo_line_to(cr, c.x, c.y);
  cairo_line_to(cr, d.x, d.y);
  cairo_close_path(cr);
  fill_with(cr, linear(0, horizon, 0, h, {{0, hex(0x1e0b3b)}, {1, hex(0x2d1157)}}));
  // The loop steps from -1 straight to 1: these are the two outer edges, in u, while the dashed
  // lines between lanes come next.
  for (int lane = -1; lane <= 1; lane += 2)
    stroke_glowing(cr, w, h, hex(lane < 0 ? 0x22d3ee : 0xf472b6), 3, 16, [&](cairo_t* g) {
      Point p = at(lane, 0), q = at(lane, 1);
      cairo_move_to(g, p.x, p.y);
      cairo_line_to(g, q.x, q.y);
    });
  for (double u : {-0.33, 0.33})
    for (double t = 0.02; t < 0.95; t += 0.09) {
      // Dashes cover 0.04 of every 0.09 in t, the last from 0.92 to 0.96, so t stays below 1. Each
      // is stroked alone because its width differs, from about 6.8 pixels near the viewer to about
      // 1.1 far away.
      Point p = at(u, t), q = at(u, t + 0.04);
      cairo_move_to(cr, p.x, p.y);
      cairo_line_to(cr, q.x, q.y);
      set_color(cr, hex(0xf5d0fe, 0.45));
      cairo_set_line_width(cr, 6 * std::pow(1 - t, 1.8) + 1);
      cairo_stroke(cr);
    }

  // Barriers with hazard stripes and cones across the lanes.
  struct Barrier {
    // u0 and u1 are the left and right ends across the track, t the distance along it.
    double u0, u1, t;
  };
  // Listed from far to near, so a closer barrier would paint over one behind it.
  for (Barrier bar :
       {Barrier{-0.95, -0.4, 0.62}, Barrier{0.1, 0.75, 0.45}, Barrier{-0.6, 0.05, 0.28}}) {
    Point l = at(bar.u0, bar.t), r = at(bar.u1, bar.t);
    // The fixed 6 pixels keep distant barriers visible: the height is about 18 at t = 0.62 and
    // about 45 at t = 0.28.
    const double height = 70 * std::pow(1 - bar.t, 1.8) + 6;
    cairo_save(cr);
    cairo_rectangle(cr, l.x, l.y - height, r.x - l.x, height);
    // The rectangle serves twice, as the clip that trims the slanted stripes and as the white
    // base. Clips can only shrink, so the surrounding save and restore are what lift it again for
    // the next barrier.
    cairo_clip_preserve(cr);
    set_color(cr, hex(0xfdf4ff));
    cairo_fill(cr);
    // Starting one height to the left lets a slanted stripe already cover the lower left corner. A
    // stripe is 0.45 heights wide in a period of 0.9, so stripes and gaps are equal.
    for (double x = l.x - height; x < r.x; x += height * 0.9) {
      cairo_move_to(cr, x, l.y);
      cairo_line_to(cr, x + height * 0.45, l.y);
      cairo_line_to(cr, x + height * 0.9, l.y - height);
      cairo_line_to(cr, x + height * 0.45, l.y - height);
      cairo_close_path(cr);
    }
    set_color(cr, hex(0xc026d3));
    cairo_fill(cr);
    cairo_restore(cr);
    light(cr, (l.x + r.x) / 2, l.y - height / 2, (r.x - l.x) * 0.8, hex(0xe879f9, 0.25));
  }
  for (auto [u, t] :
       {std::pair{0.6, 0.2}, std::pair{0.75, 0.2}, std::pair{-0.2, 0.55}, std::pair{0.45, 0.7}}) {
    Point p = at(u, t);
    // The cone stands with its base centred on the track point, s wide and 1.3 s tall; at t = 0.2
    // s comes to about 31 pixels.
    const double s = 40 * std::pow(1 - t, 1.8) + 4;
    cairo_move_to(cr, p.x - s * 0.5, p.y);
    cairo_line_to(cr, p.x, p.y - s * 1.3);
    cairo_line_to(cr, p.x + s * 0.5, p.y);
    cairo_close_path(cr);
    fill_with(cr, linear(0, p.y - s * 1.3, 0, p.y, {{0, hex(0xfdba74)}, {1, hex(0xea580c)}}));
  }

  // Two karts seen from behind, their trails glowing.
  struct Kart {
    // Track position as in on_track, and the colour as 0xRRGGBB.
    double u, t;
    std::uint32_t c;
  };
  for (Kart k : {Kart{-0.45, 0.12, 0x22d3ee}, Kart{0.35, 0.33, 0xf472b6}}) {
    Point p = at(k.u, k.t);
    // The kart is designed around a 90-unit body. At t = 0.12 the scale is about 1.9, which makes
    // it some 172 pixels wide; at t = 0.33 it is about 105.
    const double s = 2.4 * std::pow(1 - k.t, 1.8);
    glow(cr, w, h, 18, [&](cairo_t* g) {
      // The trail runs back towards the viewer. For the kart at t = 0.12 the value would be -0.08,
      // so it is held at 0, the near edge of the track.
      Point q = at(k.u, std::max(0.0, k.t - 0.2));
      cairo_move_to(g, p.x, p.y);
      cairo_line_to(g, q.x, q.y + 40);
      set_color(g, hex(k.c, 0.9));
      cairo_set_line_width(g, 40 * s);
      cairo_stroke(g);
    });
    rounded_rect(cr, p.x - 45 * s, p.y - 40 * s, 90 * s, 34 * s, 10 * s);
    set_color(cr, hex(0x0b0716));
    cairo_fill_preserve(cr);
    set_color(cr, hex(k.c));
    cairo_set_line_width(cr, 3 * s);
    cairo_stroke(cr);
    for (int side : {-1, 1}) {
      // Wheels are centred 46 units out on a body that ends at 45, so half of each sticks out at
      // the side.
      rounded_rect(cr, p.x + side * 46 * s - 12 * s, p.y - 22 * s, 24 * s, 24 * s, 6 * s);
      set_color(cr, hex(0x050308));
      cairo_fill(cr);
    }
    cairo_arc(cr, p.x, p.y - 52 * s, 15 * s, 0, 2 * M_PI);
    set_color(cr, hex(k.c));
    cairo_fill(cr);
  }

  // Gifts from the chat tumbling onto the track.
  struct Gift {
    // x and y are fractions of the picture, s the size in pixels and a the tilt in radians.
    double x, y, s, a;
    std::uint32_t paper, ribbon;
  };
  for (Gift g : {Gift{0.18, 0.16, 90, -0.3, 0xa855f7, 0xfde047},
                 Gift{0.82, 0.2, 80, 0.25, 0x22d3ee, 0xf472b6},
                 Gift{0.66, 0.07, 52, -0.15, 0xf472b6, 0xfdf4ff},
                 Gift{0.33, 0.05, 44, 0.4, 0xfde047, 0xa855f7}}) {
    light(cr, w * g.x, h * g.y, g.s * 1.5, hex(g.paper, 0.45));
    gift_box(cr, w * g.x, h * g.y, g.s, g.a, hex(g.paper), hex(g.ribbon));
    // Three streaks above the gift, at -0.2, 0 and 0.2 sizes from its centre, each 0.6 sizes long
    // and starting a quarter size higher than the last. They ignore the gift's tilt, so they stay
    // vertical and read as falling.
    for (int k = 1; k <= 3; ++k) {
      cairo_move_to(cr, w * g.x - g.s * 0.4 + k * g.s * 0.2, h * g.y - g.s * (0.9 + 0.25 * k));
      cairo_line_to(cr, w * g.x - g.s * 0.4 + k * g.s * 0.2, h * g.y - g.s * (1.5 + 0.25 * k));
    }
    set_color(cr, hex(0xfdf4ff, 0.35));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
  }
}

// ---- kestrom: enchanted fishing on a moonlit lake -------------------------

static void fish(cairo_t* cr, double x, double y, double size, int facing) {
  // `facing` is 1 for a fish looking right and -1 for left; the tail goes on the opposite side,
  // from 0.85 to 1.6 sizes behind the centre. Adds to the path without painting, so the caller can
  // use the shape for both the glow and the body.
  ellipse(cr, x, y, size, size * 0.42);
  cairo_move_to(cr, x - facing * size * 0.85, y);
  cairo_line_to(cr, x - facing * size * 1.6, y - size * 0.45);
  cairo_line_to(cr, x - facing * size * 1.6, y + size * 0.45);
  cairo_close_path(cr);
}

// The waterline at half the height is the reference for the scene: sky and shore are measured up
// from it, the moon's path, ripples and specks down from it. Sky and water are two rectangles with
// a gradient each, which gives a hard edge between them.
void enchanted_fishing(cairo_t* cr, int w, int h) {
  Random rnd(0x4e57);
  const double water = h * 0.5;
  cairo_rectangle(cr, 0, 0, w, water);
  fill_with(cr, linear(0, 0, 0, water, {{0, hex(0x070b1e)}, {1, hex(0x24184f)}}));
  cairo_rectangle(cr, 0, water, w, h - water);
  fill_with(cr,
            linear(0, water, 0, h, {{0, hex(0x0b3b4f)}, {0.5, hex(0x072233)}, {1, hex(0x020a12)}}));
  stars(cr, rnd, 220, 0, 0, w, water * 0.9, hex(0xe0f2fe), 2.0);
  const double mx = w * 0.8, my = h * 0.15;
  light(cr, mx, my, h * 0.4, hex(0xc4b5fd, 0.4));
  cairo_arc(cr, mx, my, h * 0.065, 0, 2 * M_PI);
  set_color(cr, hex(0xf5f3ff));
  cairo_fill(cr);

  // The far shore with its pines, and the moon's path on the water.
  ridge_path(cr, rnd, w, water - 6, h * 0.05, 6, 0.5, water + 2);
  set_color(cr, hex(0x0a0b1f));
  cairo_fill(cr);
  // pine only extends the path, so all forty trees collect here and the single fill below paints
  // them together. Their base sits at the lower edge of the shore, level with the ridge.
  for (int i = 0; i < 40; ++i) pine(cr, rnd.range(0, w), water + 2, h * rnd.range(0.05, 0.12));
  set_color(cr, hex(0x0a0b1f));
  cairo_fill(cr);
  for (int i = 0; i < 26; ++i) {
    // Streak i lies 9 pixels below the one before and may reach 6 pixels further to each side,
    // from 20 up to 170. Random ends break up the outline, and the opacity falls from 0.5 to about
    // 0.02, so every streak needs its own stroke.
    double y = water + 8 + i * 9, spread = 20 + i * 6;
    cairo_move_to(cr, mx - spread * rnd.range(0.3, 1), y);
    cairo_line_to(cr, mx + spread * rnd.range(0.3, 1), y);
    set_color(cr, hex(0xe9d5ff, 0.5 * (1 - i / 26.0)));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
  }

  // The fisher's boat, the rod and the line down to a glowing lure.
  const double bx = w * 0.26, lure_x = w * 0.52, lure_y = h * 0.74;
  cairo_move_to(cr, bx - 170, water - 18);
  cairo_curve_to(cr, bx - 120, water + 40, bx + 120, water + 40, bx + 190, water - 26);
  cairo_close_path(cr);
  set_color(cr, hex(0x05060f));
  cairo_fill(cr);
  ellipse(cr, bx - 10, water - 60, 32, 44);
  cairo_arc(cr, bx - 6, water - 118, 20, 0, 2 * M_PI);
  cairo_move_to(cr, bx - 44, water - 128);
  cairo_line_to(cr, bx + 34, water - 128);
  cairo_line_to(cr, bx - 4, water - 160);
  cairo_close_path(cr);
  cairo_fill(cr);
  // Shared by the rod, which ends here, and the line, which starts here; moving it keeps the two
  // connected.
  const Point tip{w * 0.5, h * 0.1};
  cairo_move_to(cr, bx + 10, water - 70);
  cairo_curve_to(cr, bx + 120, water - 180, tip.x - 120, tip.y + 30, tip.x, tip.y);
  set_color(cr, hex(0x05060f));
  cairo_set_line_width(cr, 6);
  cairo_stroke(cr);
  cairo_move_to(cr, tip.x, tip.y);
  // Above the water the line slants from the rod's tip to the lure's x, then drops straight down
  // to the lure.
  cairo_line_to(cr, lure_x, water);
  cairo_line_to(cr, lure_x, lure_y);
  set_color(cr, hex(0xe0f2fe, 0.6));
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  // The ripples are ellipses of 40 by 8, 80 by 16 and 120 by 24 pixels, flat enough to lie on the
  // surface, with the opacity divided by the ring's number.
  for (int i = 1; i <= 3; ++i) {
    ellipse(cr, lure_x, water + 4, 40.0 * i, 8.0 * i);
    set_color(cr, hex(0xa5f3fc, 0.35 / i));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  }
  // A wide dim light and a small bright one over it make the halo and the core of the lure.
  light(cr, lure_x, lure_y, 120, hex(0xfde047, 0.7));
  light(cr, lure_x, lure_y, 22, hex(0xfffbeb, 1));

  // Enchanted fish drawn to the lure.
  struct Fish {
    // Position as fractions of the picture, size in pixels, direction as fish() takes it, colour
    // as 0xRRGGBB.
    double x, y, s;
    int facing;
    std::uint32_t c;
  };
  // The direction has to agree with the side: fish left of the lure at 0.52 have 1, those right of
  // it have -1, so all six look towards it.
  for (Fish f : {Fish{0.36, 0.7, 48, 1, 0x2dd4bf}, Fish{0.66, 0.66, 40, -1, 0xf472b6},
                 Fish{0.7, 0.86, 56, -1, 0xfacc15}, Fish{0.3, 0.9, 36, 1, 0xa78bfa},
                 Fish{0.86, 0.74, 30, -1, 0x2dd4bf}, Fish{0.14, 0.62, 28, 1, 0xf472b6}}) {
    glow(cr, w, h, f.s * 0.8, [&](cairo_t* g) {
      fish(g, w * f.x, h * f.y, f.s, f.facing);
      set_color(g, hex(f.c, 0.9));
      cairo_fill(g);
    });
    fish(cr, w * f.x, h * f.y, f.s, f.facing);
    set_color(cr, mix(hex(f.c), hex(0xffffff), 0.45));
    cairo_fill(cr);
    // The eye sits 0.55 sizes ahead of the centre; for the fish of size 48 that is about 26 pixels
    // forward, with a radius just under 4.
    cairo_arc(cr, w * f.x + f.facing * f.s * 0.55, h * f.y - f.s * 0.08, f.s * 0.08, 0, 2 * M_PI);
    set_color(cr, hex(0x0b1020));
    cairo_fill(cr);
  }
  glow(cr, w, h, 8, [&](cairo_t* g) {
    for (int i = 0; i < 120; ++i) {
      // Specks start 10 pixels under the surface, so the sky stays free of them.
      cairo_arc(g, rnd.range(0, w), rnd.range(water + 10, h), rnd.range(1.5, 4), 0, 2 * M_PI);
      set_color(g, hex(rnd.next() < 0.5 ? 0x99f6e4 : 0xf5d0fe, rnd.range(0.4, 1)));
      cairo_fill(g);
    }
  });
}

// ---- brunvik: two doll wrestlers on a sumo ring under paper lanterns ------

static void wrestler(cairo_t* cr, int w, int h, double x, double ground, double size, int facing,
                     Color skin, Color belt) {
  // Sizes hang on `size`, and `ground` is the level of the feet. For size 120 the body's centre is
  // 114 above the ground and its lower edge 8.4 above it; the legs, 60 tall, bridge that gap and
  // disappear into the body, which is painted after them.
  const double body_y = ground - size * 0.95;
  // Arms pushing forward, behind the body.
  for (double dy : {-0.35, 0.05}) {
    // An arm spans 0.35 to 1.35 sizes from the centre in the facing direction, so the body painted
    // later hides its inner part.
    ellipse(cr, x + facing * size * 0.85, body_y + dy * size, size * 0.5, size * 0.2);
    set_color(cr, mix(skin, hex(0x000000), 0.15));
    cairo_fill(cr);
  }
  for (int leg : {-1, 1}) {
    rounded_rect(cr, x + leg * size * 0.45 - size * 0.18, ground - size * 0.5, size * 0.36,
                 size * 0.5, size * 0.12);
    set_color(cr, mix(skin, hex(0x000000), 0.2));
    cairo_fill(cr);
  }
  ellipse(cr, x, body_y, size, size * 0.88);
  // The highlight lies to the upper left whichever way the doll faces, so both wrestlers appear
  // lit from the same side.
  cairo_pattern_t* body = cairo_pattern_create_radial(x - size * 0.35, body_y - size * 0.35,
                                                      size * 0.1, x, body_y, size * 1.1);
  Color lit = mix(skin, hex(0xffffff), 0.35), dark = mix(skin, hex(0x1e0b1a), 0.4);
  cairo_pattern_add_color_stop_rgb(body, 0, lit.r, lit.g, lit.b);
  cairo_pattern_add_color_stop_rgb(body, 0.5, skin.r, skin.g, skin.b);
  cairo_pattern_add_color_stop_rgb(body, 1, dark.r, dark.g, dark.b);
  fill_with(cr, body);
  cairo_save(cr);
  // The outline is built a second time as a clip, which cuts the straight belt rectangle to the
  // curve of the body. The restore below removes the clip before the head is drawn, as the head
  // lies mostly outside it.
  ellipse(cr, x, body_y, size, size * 0.88);
  cairo_clip(cr);
  cairo_rectangle(cr, x - size, body_y + size * 0.35, size * 2, size * 0.28);
  set_color(cr, belt);
  cairo_fill(cr);
  cairo_restore(cr);
  // The head's lower edge is 0.67 sizes above the body's centre while the body reaches 0.88, so
  // the two overlap and no neck is needed.
  const double head_y = body_y - size * 1.05;
  cairo_arc(cr, x + facing * size * 0.1, head_y, size * 0.38, 0, 2 * M_PI);
  set_color(cr, lit);
  cairo_fill(cr);
  ellipse(cr, x + facing * size * 0.05, head_y - size * 0.42, size * 0.16, size * 0.11);
  set_color(cr, hex(0x1e1b2e));
  cairo_fill(cr);
  // The eyes average 0.17 sizes off the centre line, the same offset the mouth uses below, which
  // turns the whole face towards the opponent.
  for (double ex : {0.08, 0.26}) {
    cairo_arc(cr, x + facing * size * ex, head_y - size * 0.02, size * 0.045, 0, 2 * M_PI);
    set_color(cr, hex(0x1e1b2e));
    cairo_fill(cr);
  }
  // With y pointing down, angles between 0 and pi run along the lower half of the circle, so this
  // arc is a smile.
  cairo_arc(cr, x + facing * size * 0.17, head_y + size * 0.12, size * 0.08, 0.2, M_PI - 0.2);
  set_color(cr, hex(0x1e1b2e));
  cairo_set_line_width(cr, size * 0.03);
  cairo_stroke(cr);
  (void)w;
  (void)h;
}

void sumo_arena(cairo_t* cr, int w, int h) {
  Random rnd(0xb7a1);
  background(cr, w, h, {{0, hex(0x16040b)}, {0.6, hex(0x3b0a1c)}, {1, hex(0x0d0307)}});
  // Blurred shapes of red and near-black over the upper part of the hall. The near-black ones need
  // the OVER operator: added to the backdrop they would change almost nothing instead of darkening
  // it.
  glow(
      cr, w, h, 70,
      [&](cairo_t* g) {
        for (int i = 0; i < 10; ++i) {
          ellipse(g, rnd.range(0, w), rnd.range(-h * 0.05, h * 0.3), rnd.range(160, 360),
                  rnd.range(50, 110));
          set_color(g, i % 3 == 0 ? hex(0x9f1239, 0.5) : hex(0x050104, 0.55));
          cairo_fill(g);
        }
      },
      CAIRO_OPERATOR_OVER);

  // Paper lanterns on a sagging string.
  const Point s0{-20, h * 0.06}, s1{w * 0.3, h * 0.2}, s2{w * 0.7, h * 0.2}, s3{w + 20.0, h * 0.06};
  cairo_move_to(cr, s0.x, s0.y);
  cairo_curve_to(cr, s1.x, s1.y, s2.x, s2.y, s3.x, s3.y);
  set_color(cr, hex(0x1a0508));
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  for (int i = 1; i < 9; ++i) {
    // Evaluates the same curve that was just stroked, so the lanterns hang exactly on the string.
    // Parameters 1/9 to 8/9 leave the two ends outside the picture empty.
    Point p = bezier(s0, s1, s2, s3, i / 9.0);
    const Color c = hex(i % 2 ? 0xef4444 : 0xf97316);
    light(cr, p.x, p.y + 40, 120, with_alpha(c, 0.45));
    rounded_rect(cr, p.x - 26, p.y + 8, 52, 66, 22);
    fill_with(cr, linear(p.x - 26, 0, p.x + 26, 0,
                         {{0, mix(c, hex(0x000000), 0.3)},
                          {0.5, mix(c, hex(0xfff7ed), 0.35)},
                          {1, mix(c, hex(0x000000), 0.3)}}));
    cairo_rectangle(cr, p.x - 14, p.y + 2, 28, 8);
    cairo_rectangle(cr, p.x - 14, p.y + 72, 28, 8);
    set_color(cr, hex(0x1a0508));
    cairo_fill(cr);
  }

  // The raised ring with its straw border.
  const double cx = w * 0.5, ring_y = h * 0.62;
  // The side of the platform comes first and its top edge is as wide as the ellipse painted next,
  // so the ellipse's front half hides the straight edge.
  cairo_move_to(cr, cx - w * 0.4, ring_y);
  cairo_line_to(cr, cx - w * 0.46, h);
  cairo_line_to(cr, cx + w * 0.46, h);
  cairo_line_to(cr, cx + w * 0.4, ring_y);
  cairo_close_path(cr);
  fill_with(cr, linear(0, ring_y, 0, h, {{0, hex(0x5a2e18)}, {1, hex(0x1f0d06)}}));
  ellipse(cr, cx, ring_y, w * 0.4, h * 0.1);
  fill_with(cr, radial(cx, ring_y, w * 0.4, {{0, hex(0xc08552)}, {1, hex(0x7a4a28)}}));
  ellipse(cr, cx, ring_y, w * 0.3, h * 0.072);
  set_color(cr, hex(0xf3e2b3));
  cairo_set_line_width(cr, 12);
  cairo_stroke(cr);

  // The two dolls pushing, the clash between them, likes rising.
  light(cr, cx, h * 0.32, h * 0.3, hex(0xfde047, 0.45));
  // Each doll stands 150 from the middle and its arms reach 1.35 * 120 = 162, so the hands overlap
  // by 12 pixels on either side of the centre. Changing the size or the distance alone would part
  // them or push them through each other.
  wrestler(cr, w, h, cx - 150, ring_y + 10, 120, 1, hex(0x60a5fa), hex(0x1d4ed8));
  wrestler(cr, w, h, cx + 150, ring_y + 10, 120, -1, hex(0xf9a8d4), hex(0xbe185d));
  glow(cr, w, h, 12, [&](cairo_t* g) {
    // Twelve rays, 30 degrees apart, from 18 to 60 pixels out; the empty centre keeps the burst
    // from clotting. All rays share one colour and one stroke.
    for (int k = 0; k < 12; ++k) {
      double a = k * 2 * M_PI / 12;
      cairo_move_to(g, cx + std::cos(a) * 18, h * 0.34 + std::sin(a) * 18);
      cairo_line_to(g, cx + std::cos(a) * 60, h * 0.34 + std::sin(a) * 60);
    }
    set_color(g, hex(0xfef08a));
    cairo_set_line_width(g, 6);
    cairo_stroke(g);
  });
  for (int i = 0; i < 16; ++i) {
    double x = rnd.range(0.06, 0.94) * w, y = rnd.range(0.22, 0.6) * h, s = rnd.range(18, 42);
    // Hearts that land near the wrestlers are moved outwards by 0.2w. With w = 1000 a heart at 450
    // goes to 250 and one at 300 to 100; the closest case on the left ends just above 80, still
    // inside the picture.
    if (std::abs(x - cx) < w * 0.22) x += x < cx ? -w * 0.2 : w * 0.2;
    heart(cr, x, y, s);
    set_color(cr, hex(i % 3 ? 0xf472b6 : 0xfb7185, rnd.range(0.55, 0.95)));
    cairo_fill(cr);
  }
}

// ---- jolpen: the streamer's drawing on an easel, the chat guessing ---------

static void speech_bubble(cairo_t* cr, double x, double y, const std::string& text, double size,
                          Color fill, Color ink) {
  // The text is laid out twice. The first pass only measures it, and clearing the path on both
  // sides keeps older path data out and throws away the measured outline. The bubble is then sized
  // and filled, and the second pass puts the text on top of it.
  cairo_new_path(cr);
  const TextBox box = text_path(cr, text, "DejaVu Sans Bold", size, 0, x, y);
  cairo_new_path(cr);
  // At size 36 the padding is 19.8, so the bubble is 39.6 wider and about 31.7 taller than its
  // text. The upward shift by 0.8 of the padding splits the extra height evenly.
  const double pad = size * 0.55, bw = box.width + pad * 2, bh = box.height + pad * 1.6;
  rounded_rect(cr, x - bw / 2, y - pad * 0.8, bw, bh, bh * 0.35);
  cairo_move_to(cr, x - bw * 0.2, y - pad * 0.8 + bh - 2);
  cairo_line_to(cr, x - bw * 0.32, y - pad * 0.8 + bh + size * 0.6);
  cairo_line_to(cr, x - bw * 0.05, y - pad * 0.8 + bh - 2);
  cairo_close_path(cr);
  set_color(cr, fill);
  cairo_fill(cr);
  text_path(cr, text, "DejaVu Sans Bold", size, 0, x, y);
  set_color(cr, ink);
  cairo_fill(cr);
}

void drawing_guess(cairo_t* cr, int w, int h) {
  Random rnd(0x10f3);
  background(cr, w, h, {{0, hex(0x140a24)}, {0.7, hex(0x2d1150)}, {1, hex(0x0c0616)}});
  light(cr, w * 0.5, h * 0.25, h * 0.6, hex(0xf472b6, 0.35));
  const std::uint32_t paint[] = {0xf472b6, 0xfde047, 0x67e8f9, 0xa78bfa, 0x34d399};
  for (int i = 0; i < 9; ++i) {
    // A coin toss picks the left or the right fifth of the picture, which leaves the middle free
    // for the easel.
    double x = rnd.next() < 0.5 ? rnd.range(0, 0.2) * w : rnd.range(0.8, 1) * w,
           y = rnd.range(0, h);
    Color c = hex(paint[rnd.below(5)], 0.5);
    for (int k = 0; k < 6; ++k) {
      // The new sub-path stops cairo from joining one blob to the next with a line. Filling the
      // six as one path also keeps the half-transparent colour even where blobs overlap.
      cairo_new_sub_path(cr);
      cairo_arc(cr, x + rnd.range(-50, 50), y + rnd.range(-40, 40), rnd.range(8, 40), 0, 2 * M_PI);
    }
    set_color(cr, c);
    cairo_fill(cr);
  }

  // The easel and its canvas.
  const double cx = w * 0.5, top = h * 0.05, cw = w * 0.3, ch = h * 0.36;
  set_color(cr, hex(0x3b2414));
  cairo_set_line_width(cr, 16);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  // The legs run past the bottom of the picture, and the centre post begins 20 pixels above the
  // canvas. The canvas is painted afterwards and hides the post's middle, leaving its head showing
  // at the top.
  cairo_move_to(cr, cx - cw * 0.3, top + ch);
  cairo_line_to(cr, cx - cw * 0.45, h * 1.02);
  cairo_move_to(cr, cx + cw * 0.3, top + ch);
  cairo_line_to(cr, cx + cw * 0.45, h * 1.02);
  cairo_move_to(cr, cx, top - 20);
  cairo_line_to(cr, cx, h * 1.02);
  cairo_stroke(cr);
  glow(cr, w, h, 40, [&](cairo_t* g) {
    cairo_rectangle(g, cx - cw / 2, top, cw, ch);
    set_color(g, hex(0xf0abfc, 0.6));
    cairo_fill(g);
  });
  cairo_rectangle(cr, cx - cw / 2, top, cw, ch);
  fill_with(cr, linear(0, top, 0, top + ch, {{0, hex(0xfdfbff)}, {1, hex(0xede4fb)}}));
  cairo_rectangle(cr, cx - cw / 2 - 14, top + ch, cw + 28, 16);
  set_color(cr, hex(0x4a2e1a));
  cairo_fill(cr);

  // The doodle: a cat's face in marker, still being drawn.
  const double fx = cx - cw * 0.08, fy = top + ch * 0.52, r = ch * 0.28;
  set_color(cr, hex(0x6d28d9));
  cairo_set_line_width(cr, 9);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // The arc covers 1.8 pi, or 324 degrees. The missing 36 degrees are at the lower left and make
  // the outline look unfinished.
  cairo_arc(cr, fx, fy, r, M_PI * 0.95, M_PI * 2.75);
  cairo_stroke(cr);
  // One pass draws one half of the face: ear, eye, two whiskers. The ear is left open at the
  // bottom, where the outline of the head runs.
  for (int side : {-1, 1}) {
    cairo_move_to(cr, fx + side * r * 0.75, fy - r * 0.6);
    cairo_line_to(cr, fx + side * r * 0.85, fy - r * 1.35);
    cairo_line_to(cr, fx + side * r * 0.25, fy - r * 0.95);
    cairo_stroke(cr);
    cairo_arc(cr, fx + side * r * 0.35, fy - r * 0.15, r * 0.08, 0, 2 * M_PI);
    cairo_fill(cr);
    for (double dy : {0.2, 0.38}) {
      cairo_move_to(cr, fx + side * r * 0.3, fy + r * dy);
      cairo_line_to(cr, fx + side * r * 1.05, fy + r * (dy - 0.1));
    }
    cairo_stroke(cr);
  }
  cairo_arc(cr, fx, fy + r * 0.28, r * 0.25, 0.3, M_PI - 0.3);
  cairo_stroke(cr);
  // The pencil finishing the outline.
  cairo_save(cr);
  // From here the pencil is drawn along its own x axis with the tip at the origin: 26 pixels of
  // tip, 170 of barrel and 30 of end piece. The negative angle raises the far end up and to the
  // right, since y points down.
  cairo_translate(cr, fx + r * 0.95, fy + r * 0.45);
  cairo_rotate(cr, -0.75);
  cairo_move_to(cr, 0, 0);
  cairo_line_to(cr, 26, -12);
  cairo_line_to(cr, 26, 12);
  cairo_close_path(cr);
  set_color(cr, hex(0xfde68a));
  cairo_fill(cr);
  cairo_rectangle(cr, 26, -12, 170, 24);
  set_color(cr, hex(0xfacc15));
  cairo_fill(cr);
  cairo_rectangle(cr, 196, -12, 30, 24);
  set_color(cr, hex(0xf472b6));
  cairo_fill(cr);
  cairo_restore(cr);

  // The chat's guesses.
  struct Guess {
    // The position is a fraction of the picture, fill a 0xRRGGBB colour.
    double x, y;
    const char* text;
    std::uint32_t fill;
  };
  for (Guess g : {Guess{0.17, 0.12, "um gato?", 0xfdf4ff}, Guess{0.82, 0.1, "raposa!", 0x67e8f9},
                  Guess{0.12, 0.36, "?", 0xfde047}, Guess{0.87, 0.34, "coruja?", 0xfdf4ff},
                  Guess{0.26, 0.24, "GATO!", 0xf472b6}, Guess{0.74, 0.24, "?", 0xa78bfa}}) {
    speech_bubble(cr, w * g.x, h * g.y, g.text, 36, hex(g.fill, 0.95), hex(0x2e1065));
  }
  const std::uint32_t confetti[] = {0xf472b6, 0xfde047, 0x67e8f9, 0xa78bfa, 0x34d399};
  for (int i = 0; i < 120; ++i) {
    // The save and restore around each piece matter: without them every shift and turn would add
    // to those before it. The bound passed to below() has to match the length of the colour array.
    cairo_save(cr);
    cairo_translate(cr, rnd.range(0, w), rnd.range(0, h));
    cairo_rotate(cr, rnd.range(0, M_PI));
    cairo_rectangle(cr, -5, -2.5, rnd.range(6, 12), rnd.range(3, 5));
    set_color(cr, hex(confetti[rnd.below(5)], rnd.range(0.5, 0.9)));
    cairo_fill(cr);
    cairo_restore(cr);
  }
}

// ---- sarnith: a night maze, torches lit along the way ----------------------

void night_maze(cairo_t* cr, int w, int h) {
  Random rnd(0x5a27);
  // The stops at 0.3 and 0.31 are so close that they form an edge, which lies at the horizon the
  // floor is projected to below.
  background(cr, w, h,
             {{0, hex(0x070716)}, {0.3, hex(0x1c1438)}, {0.31, hex(0x0c0f1c)}, {1, hex(0x05060d)}});
  stars(cr, rnd, 120, 0, 0, w, h * 0.28, hex(0xe0e7ff), 1.6);
  light(cr, w * 0.5, h * 0.3, h * 0.5, hex(0x7c3aed, 0.35));

  // A maze carved by a seeded depth-first walk, drawn on a floor that
  // recedes to the horizon.
  constexpr int cols = 16, rows = 11;
  // Cells are numbered row by row, y * 16 + x, so a neighbour is one step or `cols` steps away.
  // Every cell starts fully walled.
  std::vector<int> walls(cols * rows, 0xf);  // bits: 1 north, 2 east, 4 south, 8 west
  std::vector<char> seen(cols * rows, 0);
  std::vector<int> stack{0};
  seen[0] = 1;
  // The carving has its own generator, so changing the number of stars or other random details
  // does not rearrange the maze.
  Random carve(0x3a2e);
  // The top of the stack is the current cell. If it has unvisited neighbours, one is opened and
  // pushed; if not, it is popped and the walk backs up to an earlier cell. A cell is marked when
  // it is pushed and so enters once, which ends the loop after all 176 cells have been pushed and
  // popped.
  while (!stack.empty()) {
    int cell = stack.back(), x = cell % cols, y = cell / cols;
    int options[4], count = 0;
    // The edge test must come before the lookup. It keeps the index inside the vector and stops
    // the walk from wrapping: cell 15 ends the first row, and 15 + 1 would be the start of the
    // second.
    if (y > 0 && !seen[cell - cols]) options[count++] = 0;
    if (x < cols - 1 && !seen[cell + 1]) options[count++] = 1;
    if (y < rows - 1 && !seen[cell + cols]) options[count++] = 2;
    if (x > 0 && !seen[cell - 1]) options[count++] = 3;
    if (!count) {
      stack.pop_back();
      continue;
    }
    int dir = options[carve.below(count)];
    int next = dir == 0 ? cell - cols : dir == 1 ? cell + 1 : dir == 2 ? cell + cols : cell - 1;
    // A wall is recorded in both cells beside it, so both bits are cleared together. Going east,
    // dir 1 clears bit 2 here and (1 + 2) % 4 = 3 clears bit 8 in the next cell.
    walls[cell] &= ~(1 << dir);
    walls[next] &= ~(1 << ((dir + 2) % 4));
    seen[next] = 1;
    stack.push_back(next);
  }
  const double horizon = h * 0.31, cx = w * 0.5;
  auto project = [&](double gx, double gy) {  // gx 0..cols across, gy 0..rows from near to far
    // k is the perspective scale, 1 at the near edge and 1/3.6 at the far one. The formula for y
    // stretches that range so that the near edge lands at 1.08h and the far edge on the horizon;
    // the 3.6 is 1 + 2.6 and has to change with it. Halfway in, at gy = 5.5, k is about 0.43 and
    // the point is just 22 percent of the way down from the horizon.
    const double depth = gy / rows, k = 1 / (1 + 2.6 * depth);
    const double y = horizon + (h * 1.08 - horizon) * (k - 1 / 3.6) / (1 - 1 / 3.6);
    // A cell is 0.09w wide at the near edge, so the 16 columns span 1.44w there and run out of the
    // picture on both sides, but only 0.4w at the far edge.
    return Point{cx + (gx - cols / 2.0) * (w * 0.09) * k, y};
  };
  auto segment = [&](cairo_t* c, double x0, double y0, double x1, double y1) {
    Point a = project(x0, y0), b = project(x1, y1);
    cairo_move_to(c, a.x, a.y);
    cairo_line_to(c, b.x, b.y);
  };
  auto maze = [&](cairo_t* c) {
    for (int cell = 0; cell < cols * rows; ++cell) {
      int x = cell % cols, y = cell / cols;
      if (walls[cell] & 4 || y == 0) segment(c, x, y, x + 1, y);
      if (walls[cell] & 8 || x == 0) segment(c, x, y, x, y + 1);
      if (x == cols - 1) segment(c, x + 1, y, x + 1, y + 1);
      if (y == rows - 1) segment(c, x, y + 1, x + 1, y + 1);
    }
  };
  glow(cr, w, h, 14, [&](cairo_t* g) {
    maze(g);
    set_color(g, hex(0x2dd4bf, 0.7));
    cairo_set_line_width(g, 10);
    cairo_stroke(g);
  });
  // The glow was stroked on the context handed to the lambda, so the lines are built again here
  // for the thin, crisp pass on top.
  maze(cr);
  set_color(cr, hex(0x99f6e4, 0.8));
  cairo_set_line_width(cr, 3);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);

  // Torches that gifts have lit.
  for (auto [gx, gy] :
       {std::pair{2.5, 1.5}, std::pair{13.5, 2.5}, std::pair{5.5, 4.5}, std::pair{10.5, 6.5},
        std::pair{3.5, 8.5}, std::pair{12.5, 9.5}, std::pair{8.5, 0.5}}) {
    Point p = project(gx, gy);
    // Projecting the point one cell further right gives the width of a cell at this depth, and the
    // light, pole and flame all take their size from it.
    const double s = (project(gx + 1, gy).x - p.x);
    light(cr, p.x, p.y - s * 0.5, s * 2.4, hex(0xf97316, 0.6));
    cairo_move_to(cr, p.x, p.y);
    cairo_line_to(cr, p.x, p.y - s * 0.5);
    set_color(cr, hex(0x1c1008));
    // The minimum of 2 pixels matters far away: with w = 800 the torch at gy = 9.5 has s of about
    // 22, and 0.08 of that would be only 1.8.
    cairo_set_line_width(cr, std::max(2.0, s * 0.08));
    cairo_stroke(cr);
    cairo_move_to(cr, p.x, p.y - s * 0.95);
    // Two mirrored curves form the drop-shaped flame. It ends at 0.48 s above the floor, slightly
    // under the pole's top at 0.5 s, so no gap shows between them.
    cairo_curve_to(cr, p.x + s * 0.2, p.y - s * 0.7, p.x + s * 0.15, p.y - s * 0.5, p.x,
                   p.y - s * 0.48);
    cairo_curve_to(cr, p.x - s * 0.15, p.y - s * 0.5, p.x - s * 0.2, p.y - s * 0.7, p.x,
                   p.y - s * 0.95);
    fill_with(
        cr, linear(0, p.y - s * 0.95, 0, p.y - s * 0.48, {{0, hex(0xfef08a)}, {1, hex(0xea580c)}}));
  }

  // The chat's vote: arrows floating over the maze.
  struct Arrow {
    // x and y are fractions of the picture and size is in pixels. An angle of 0 points right, pi
    // points left and -pi / 2 points up.
    double x, y, angle, size;
  };
  for (Arrow a :
       {Arrow{0.2, 0.16, M_PI, 60}, Arrow{0.5, 0.1, -M_PI / 2, 76}, Arrow{0.8, 0.16, 0, 60}}) {
    // Builds the path and restores the matrix before anything is painted. It is used once for the
    // glow and once for the bright arrow, so both have the same outline.
    auto arrow = [&](cairo_t* c) {
      cairo_save(c);
      cairo_translate(c, w * a.x, h * a.y);
      cairo_rotate(c, a.angle);
      cairo_move_to(c, a.size * 0.6, 0);
      cairo_line_to(c, 0, -a.size * 0.5);
      cairo_line_to(c, 0, -a.size * 0.2);
      cairo_line_to(c, -a.size * 0.6, -a.size * 0.2);
      cairo_line_to(c, -a.size * 0.6, a.size * 0.2);
      cairo_line_to(c, 0, a.size * 0.2);
      cairo_line_to(c, 0, a.size * 0.5);
      cairo_close_path(c);
      cairo_restore(c);
    };
    glow(cr, w, h, 20, [&](cairo_t* g) {
      arrow(g);
      set_color(g, hex(0x22d3ee, 0.9));
      cairo_fill(g);
    });
    arrow(cr);
    set_color(cr, hex(0xecfeff));
    cairo_fill(cr);
  }
}

// ---- dreval: a tower of blocks, one gift-piece too many -------------------

void block_tower(cairo_t* cr, int w, int h) {
  Random rnd(0xd7e1);
  background(cr, w, h, {{0, hex(0x0c0918)}, {0.55, hex(0x24103a)}, {1, hex(0x3b1230)}});
  stars(cr, rnd, 140, 0, 0, w, h * 0.6, hex(0xfde68a), 1.6);
  light(cr, w * 0.5, h * 1.0, h * 0.7, hex(0xf97316, 0.5));
  ellipse(cr, w * 0.5, h * 0.97, w * 0.3, h * 0.06);
  set_color(cr, hex(0x07040c));
  cairo_fill(cr);

  const std::uint32_t colours[] = {0xa855f7, 0xf472b6, 0x22d3ee, 0xfbbf24, 0x34d399};
  const double bh = h * 0.055, ground = h * 0.96;
  // `lean` is the sum of the sideways steps so far, so each layer starts from where the one below
  // it ended.
  double x = w * 0.5, lean = 0;
  // The origin is the middle of the block's lower edge: by is the level the block rests on, and
  // the tilt turns it about that point. Shading, outline and highlight are drawn in the turned
  // frame and tilt with the block.
  auto block = [&](double bx, double by, double bw, double angle, Color c) {
    cairo_save(cr);
    cairo_translate(cr, bx, by);
    cairo_rotate(cr, angle);
    rounded_rect(cr, -bw / 2, -bh, bw, bh, 6);
    fill_with(cr, linear(0, -bh, 0, 0,
                         {{0, mix(c, hex(0xffffff), 0.35)}, {1, mix(c, hex(0x000000), 0.25)}}));
    rounded_rect(cr, -bw / 2, -bh, bw, bh, 6);
    set_color(cr, mix(c, hex(0x000000), 0.55));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    cairo_rectangle(cr, -bw / 2 + 8, -bh + 6, bw - 16, 5);
    set_color(cr, hex(0xffffff, 0.35));
    cairo_fill(cr);
    cairo_restore(cr);
  };
  for (int layer = 0; layer < 11; ++layer) {
    const double by = ground - layer * bh;
    // Blocks get narrower towards the top, from 0.16w to 0.12w at layer 10, with up to 12 pixels
    // of random variation.
    const double bw = w * (0.16 - layer * 0.004) + rnd.range(-12, 12);
    // The range reaches further right than left, so the tower tends to drift to the right; eleven
    // layers can add up to 99 pixels at most.
    lean += rnd.range(-4, 9);
    block(x + lean, by, bw, rnd.range(-0.02, 0.02), hex(colours[layer % 5]));
  }
  // The last piece slipping off the top, and a gift bringing the next one.
  const double top = ground - 11 * bh;
  stroke_glowing(cr, w, h, hex(0xfed7aa, 0.7), 2, 6, [&](cairo_t* c) {
    for (int k = 0; k < 3; ++k) {
      cairo_move_to(c, x + lean + 40 + k * 30, top - bh * 1.7 - k * 12);
      cairo_line_to(c, x + lean + 10 + k * 30, top - bh * 2.8 - k * 12);
    }
  });
  // The loose piece is 110 pixels right of the top block's centre and turned by 0.42 radians, far
  // more than the 0.02 allowed within the stack, so it reads as falling.
  block(x + lean + 110, top - bh * 0.4, w * 0.12, 0.42, hex(0xfbbf24));
  light(cr, x + lean - 30, top - bh * 2.6, 130, hex(0xf472b6, 0.5));
  gift_box(cr, x + lean - 30, top - bh * 2.6, 90, -0.12, hex(0xf472b6), hex(0xfde047));
  glow(cr, w, h, 10, [&](cairo_t* g) {
    for (int i = 0; i < 140; ++i) {
      cairo_arc(g, rnd.range(0, w), rnd.range(h * 0.3, h), rnd.range(1.5, 4), 0, 2 * M_PI);
      set_color(g, hex(rnd.next() < 0.6 ? 0xfb923c : 0xfde047, rnd.range(0.3, 0.9)));
      cairo_fill(g);
    }
  });
}

// ---- quintor: a wheel of challenges over a neon grid ----------------------

void challenge_wheel(cairo_t* cr, int w, int h) {
  Random rnd(0x9417);
  const double horizon = h * 0.66;
  cairo_rectangle(cr, 0, 0, w, horizon);
  fill_with(
      cr, linear(0, 0, 0, horizon, {{0, hex(0x0a0418)}, {0.6, hex(0x2e1065)}, {1, hex(0x6b1f8a)}}));
  cairo_rectangle(cr, 0, horizon, w, h - horizon);
  fill_with(cr, linear(0, horizon, 0, h, {{0, hex(0x1a0638)}, {1, hex(0x05020c)}}));
  stars(cr, rnd, 170, 0, 0, w, horizon * 0.8, hex(0xf5d0fe), 1.8);
  ridge_path(cr, rnd, w, horizon + 2, h * 0.08, 6, 0.5, horizon + 2);
  set_color(cr, hex(0x1a0b33));
  cairo_fill(cr);
  auto grid = [&](cairo_t* c) {
    for (int k = -22; k <= 22; ++k) {
      // The lines fan out from the centre: neighbours are 6 pixels apart at the horizon and 150 at
      // the bottom. With k up to 22 they reach 3300 pixels to each side there.
      cairo_move_to(c, w * 0.5 + k * 6, horizon);
      cairo_line_to(c, w * 0.5 + k * 150, h + 20);
    }
    for (int i = 1; i <= 10; ++i) {
      double y = horizon + (h - horizon) * std::pow(i / 10.0, 2.1);
      cairo_move_to(c, 0, y);
      cairo_line_to(c, w, y);
    }
  };
  cairo_save(cr);
  // The clip holds both passes of the grid to the floor, so the blurred one cannot spill over the
  // horizon into the sky.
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

  // Spotlights behind the wheel.
  for (int side : {-1, 1}) {
    cairo_move_to(cr, w * 0.5 + side * w * 0.45, h + 10);
    cairo_line_to(cr, w * 0.5 + side * w * 0.12, -10);
    cairo_line_to(cr, w * 0.5 + side * w * 0.28, -10);
    cairo_close_path(cr);
    // Adding the light lets the beams brighten what is behind them instead of covering it. The
    // operator is put back right after the fill, because everything drawn later has to cover
    // normally.
    cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
    fill_with(cr, linear(0, h, 0, 0,
                         {{0, hex(side < 0 ? 0x22d3ee : 0xf472b6, 0.3)},
                          {1, hex(side < 0 ? 0x22d3ee : 0xf472b6, 0)}}));
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  }

  const double cx = w * 0.5, cy = h * 0.36, r = h * 0.3;
  // The legs meet at the hub, and the wheel painted next hides their upper part.
  cairo_move_to(cr, cx - r * 0.5, horizon + 20);
  cairo_line_to(cr, cx, cy);
  cairo_line_to(cr, cx + r * 0.5, horizon + 20);
  set_color(cr, hex(0x12061f));
  cairo_set_line_width(cr, 22);
  cairo_stroke(cr);
  light(cr, cx, cy, r * 1.6, hex(0xc026d3, 0.45));
  const std::uint32_t segments[] = {0xf472b6, 0x7c3aed, 0x22d3ee, 0xfbbf24, 0xa855f7, 0x34d399};
  const char* signs[] = {"\u2605", "?", "\u266a", "!", "\u2726", "\u2665"};
  constexpr int kSegments = 12;
  for (int i = 0; i < kSegments; ++i) {
    // Segment 0 starts at the top and covers 30 degrees clockwise. The colours and signs repeat
    // after six, which divides twelve evenly, so the last segment also differs from the first one
    // beside it.
    const double a0 = -M_PI / 2 + i * 2 * M_PI / kSegments, a1 = a0 + 2 * M_PI / kSegments;
    const Color c = hex(segments[i % 6]);
    cairo_move_to(cr, cx, cy);
    // With the centre as current point, cairo adds the line to the arc's start itself, and closing
    // the path adds the one back.
    cairo_arc(cr, cx, cy, r, a0, a1);
    cairo_close_path(cr);
    fill_with(
        cr, radial(cx, cy, r, {{0, mix(c, hex(0xffffff), 0.3)}, {1, mix(c, hex(0x000000), 0.2)}}));
    cairo_move_to(cr, cx, cy);
    cairo_line_to(cr, cx + std::cos(a0) * r, cy + std::sin(a0) * r);
    set_color(cr, hex(0xfdf4ff, 0.9));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    const double mid = (a0 + a1) / 2;
    cairo_save(cr);
    cairo_translate(cr, cx + std::cos(mid) * r * 0.7, cy + std::sin(mid) * r * 0.7);
    // The extra quarter turn points the top of each sign outwards. For the first segment, whose
    // middle is 15 degrees past the top, the sign is turned by just those 15 degrees.
    cairo_rotate(cr, mid + M_PI / 2);
    text_path(cr, signs[i % 6], "DejaVu Sans Bold", r * 0.2, 0, 0, -r * 0.1);
    cairo_restore(cr);
    set_color(cr, hex(0xffffff, 0.95));
    cairo_fill(cr);
  }
  // The rim is stroked after the segments, so it covers the outer ends of the wedges and dividing
  // lines.
  cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
  set_color(cr, hex(0x1e0b3b));
  cairo_set_line_width(cr, r * 0.09);
  cairo_stroke(cr);
  for (int i = 0; i < 24; ++i) {
    // Bulbs are 15 degrees apart, two for each segment: one on its dividing line, one at its
    // middle.
    const double a = i * 2 * M_PI / 24;
    const double bx = cx + std::cos(a) * r, by = cy + std::sin(a) * r;
    light(cr, bx, by, 22, hex(0xfde047, 0.7));
    cairo_arc(cr, bx, by, 6, 0, 2 * M_PI);
    set_color(cr, hex(0xfffbeb));
    cairo_fill(cr);
  }
  cairo_arc(cr, cx, cy, r * 0.16, 0, 2 * M_PI);
  fill_with(
      cr, radial(cx - r * 0.05, cy - r * 0.05, r * 0.16, {{0, hex(0xfdf4ff)}, {1, hex(0x7c3aed)}}));
  // The pointer at the top.
  cairo_move_to(cr, cx - 30, cy - r - 40);
  cairo_line_to(cr, cx + 30, cy - r - 40);
  // The tip reaches 20 pixels inside the wheel's radius and points at the boundary between the
  // last and the first segment. It comes last so that the rim and the bulb at the top lie under
  // it.
  cairo_line_to(cr, cx, cy - r + 20);
  cairo_close_path(cr);
  set_color(cr, hex(0xfdf4ff));
  cairo_fill_preserve(cr);
  set_color(cr, hex(0x1e0b3b));
  cairo_set_line_width(cr, 4);
  cairo_stroke(cr);
}

// ---- wimbel: a cooperative farm at dusk -----------------------------------

void farm(cairo_t* cr, int w, int h) {
  Random rnd(0x3b1e);
  // The stops at 0.48 and 0.5 stand close together and form the skyline between the bright dusk
  // and the dark land.
  background(cr, w, h,
             {{0, hex(0x140b2c)},
              {0.3, hex(0x4c1d6b)},
              {0.48, hex(0xc2607f)},
              {0.5, hex(0x2a1233)},
              {1, hex(0x0c0710)}});
  stars(cr, rnd, 90, 0, 0, w, h * 0.25, hex(0xfdf4ff), 1.6);
  light(cr, w * 0.62, h * 0.47, h * 0.35, hex(0xfbbf24, 0.6));
  // From pi to 2 pi is the upper half of the circle, as y points down; the sun is drawn as already
  // half set.
  cairo_arc(cr, w * 0.62, h * 0.47, h * 0.07, M_PI, 2 * M_PI);
  set_color(cr, hex(0xfde68a));
  cairo_fill(cr);

  // Rolling hills.
  struct Hill {
    // Mean level and wave height, both as fractions of the picture's height.
    double base, amp;
    std::uint32_t c;
  };
  for (Hill hill : {Hill{0.5, 0.06, 0x3b1d4a}, Hill{0.56, 0.05, 0x28183a}}) {
    cairo_move_to(cr, -10, h);
    for (int i = 0; i <= 40; ++i) {
      double x = w * i / 40.0;
      // The phase depends on the hill's base, 5 for the first and 5.6 for the second, so the two
      // crests do not run in parallel. The path begins and ends 10 pixels outside the picture to
      // hide its upright sides.
      cairo_line_to(cr, x, h * hill.base - std::sin(i * 0.35 + hill.base * 10) * h * hill.amp);
    }
    cairo_line_to(cr, w + 10, h);
    cairo_close_path(cr);
    set_color(cr, hex(hill.c));
    cairo_fill(cr);
  }

  // The barn and the windmill on the skyline.
  const double bx = w * 0.18, by = h * 0.52;
  cairo_move_to(cr, bx - 120, by);
  cairo_line_to(cr, bx - 120, by - 110);
  cairo_line_to(cr, bx - 70, by - 170);
  cairo_line_to(cr, bx + 70, by - 170);
  cairo_line_to(cr, bx + 120, by - 110);
  cairo_line_to(cr, bx + 120, by);
  cairo_close_path(cr);
  set_color(cr, hex(0x7f1d1d));
  cairo_fill(cr);
  cairo_rectangle(cr, bx - 40, by - 80, 80, 80);
  set_color(cr, hex(0x3f0d0d));
  cairo_fill(cr);
  cairo_move_to(cr, bx - 40, by - 80);
  cairo_line_to(cr, bx + 40, by);
  cairo_move_to(cr, bx + 40, by - 80);
  cairo_line_to(cr, bx - 40, by);
  set_color(cr, hex(0xfde2e2, 0.8));
  cairo_set_line_width(cr, 5);
  cairo_stroke(cr);
  light(cr, bx, by - 135, 60, hex(0xfbbf24, 0.7));
  rounded_rect(cr, bx - 16, by - 150, 32, 30, 6);
  set_color(cr, hex(0xfde68a));
  cairo_fill(cr);
  const double mx = w * 0.84, my = h * 0.5;
  cairo_move_to(cr, mx - 40, my);
  cairo_line_to(cr, mx - 18, my - 200);
  cairo_line_to(cr, mx + 18, my - 200);
  cairo_line_to(cr, mx + 40, my);
  cairo_close_path(cr);
  set_color(cr, hex(0x1c1024));
  cairo_fill(cr);
  // The four sails are 90 degrees apart, starting at 0.3 radians. Each keeps its rotation after
  // the restore because cairo has already transformed its points, so one fill afterwards paints
  // all four.
  for (int k = 0; k < 4; ++k) {
    cairo_save(cr);
    cairo_translate(cr, mx, my - 200);
    cairo_rotate(cr, 0.3 + k * M_PI / 2);
    cairo_rectangle(cr, 8, -12, 130, 24);
    cairo_restore(cr);
  }
  set_color(cr, hex(0x2a1836));
  cairo_fill(cr);

  // The field's rows running to the skyline, sprouts and watering drops.
  const double vx = w * 0.5, vy = h * 0.56;
  for (int row = -9; row < 9; ++row) {
    // Every stripe is 14 pixels wide at the skyline and 0.11w at the bottom, which makes the rows
    // run together in the distance. Eighteen stripes span 1.98w at the bottom, more than the
    // picture's width.
    const double x0 = vx + row * w * 0.11, x1 = vx + (row + 1) * w * 0.11;
    cairo_move_to(cr, vx + row * 14, vy);
    cairo_line_to(cr, x0, h + 10);
    cairo_line_to(cr, x1, h + 10);
    cairo_line_to(cr, vx + (row + 1) * 14, vy);
    cairo_close_path(cr);
    // The lowest bit also works for negative rows: -9 & 1 is 1, so odd rows are green on both
    // sides of the centre.
    set_color(cr, hex((row & 1) ? 0x2f5a2e : 0x3b2414));
    cairo_fill(cr);
  }
  // Starting at -9 in steps of 2 visits the odd rows, the green ones, so the sprouts stand in them
  // and not on the bare soil.
  for (int row = -9; row < 9; row += 2) {
    for (double t = 0.15; t < 1; t += 0.12) {
      // Squaring t bunches the sprouts towards the skyline and drives their size too: t = 0.15
      // gives k of about 0.02 and s of about 4.6, t = 0.99 gives about 0.98 and 29.5.
      const double k = t * t;
      // The width is interpolated between the same 14 and 0.11w that shape the stripes, and the
      // added 0.5 aims at the stripe's middle.
      const double x = vx + (row + 0.5) * (14 + (w * 0.11 - 14) * k), y = vy + (h - vy) * k;
      const double s = 4 + 26 * k;
      cairo_move_to(cr, x, y);
      cairo_curve_to(cr, x - s, y - s * 0.4, x - s * 0.8, y - s * 1.2, x, y - s * 0.6);
      cairo_move_to(cr, x, y);
      cairo_curve_to(cr, x + s, y - s * 0.4, x + s * 0.8, y - s * 1.2, x, y - s * 0.6);
      set_color(cr, hex(0x86efac));
      cairo_set_line_width(cr, std::max(1.5, s * 0.25));
      cairo_stroke(cr);
    }
  }
  glow(cr, w, h, 10, [&](cairo_t* g) {
    for (int i = 0; i < 90; ++i) {
      double x = rnd.range(0.6, 0.95) * w, y = rnd.range(0.62, 0.95) * h;
      // Taller than wide, so these read as falling drops; they stay in the right part of the
      // field. The round yellow specks of the next loop float across the full width above it.
      ellipse(g, x, y, 3, 7);
      set_color(g, hex(0x7dd3fc, rnd.range(0.5, 1)));
      cairo_fill(g);
    }
    for (int i = 0; i < 60; ++i) {
      cairo_arc(g, rnd.range(0, w), rnd.range(h * 0.1, h * 0.5), rnd.range(2, 4), 0, 2 * M_PI);
      set_color(g, hex(0xfde68a, rnd.range(0.4, 0.9)));
      cairo_fill(g);
    }
  });
  light(cr, w * 0.22, h * 0.86, 120, hex(0xf472b6, 0.45));
  gift_box(cr, w * 0.22, h * 0.86, 90, 0.1, hex(0xf472b6), hex(0xfde047));
}

// ---- fostrel: a space race, one ship for each new follower ----------------

void space_race(cairo_t* cr, int w, int h) {
  Random rnd(0xf057);
  background(cr, w, h, {{0, hex(0x05040c)}, {1, hex(0x140a28)}});
  glow(cr, w, h, 110, [&](cairo_t* g) {
    struct Blob {
      // The centre is a fraction of the picture, the radii are pixels, and a is the opacity.
      double x, y, rx, ry;
      std::uint32_t c;
      double a;
    };
    for (Blob b :
         {Blob{0.2, 0.3, 380, 200, 0x6d28d9, 0.7}, Blob{0.5, 0.7, 420, 160, 0x0e7490, 0.55},
          Blob{0.8, 0.35, 340, 220, 0xbe185d, 0.55}}) {
      ellipse(g, w * b.x, h * b.y, b.rx, b.ry);
      set_color(g, hex(b.c, b.a));
      cairo_fill(g);
    }
  });
  stars(cr, rnd, 600, 0, 0, w, h, hex(0xe0e7ff), 2.4);
  const double px = w * 0.12, py = h * 0.82, pr = h * 0.2;
  cairo_arc(cr, px, py, pr, 0, 2 * M_PI);
  // The bright centre is shifted up and to the right, towards the portal, and the far side of the
  // planet fades to nearly black.
  fill_with(cr, radial(px + pr * 0.4, py - pr * 0.4, pr * 1.2,
                       {{0, hex(0x38bdf8)}, {0.5, hex(0x1e3a8a)}, {1, hex(0x020617)}}));

  // The finish portal the racers head for.
  const double gx = w * 0.86, gy = h * 0.34;
  light(cr, gx, gy, h * 0.4, hex(0xa855f7, 0.5));
  for (int ring = 0; ring < 3; ++ring)
    stroke_glowing(cr, w, h, hex(ring == 1 ? 0x22d3ee : 0xe879f9), 4, 20,
                   [&](cairo_t* c) { ellipse(c, gx, gy, 70 + ring * 26, 150 + ring * 40); });

  struct Racer {
    double x, y, size;
    std::uint32_t c;
  };
  for (Racer r : {Racer{0.62, 0.3, 46, 0x22d3ee}, Racer{0.5, 0.44, 40, 0xf472b6},
                  Racer{0.36, 0.24, 34, 0xfbbf24}, Racer{0.28, 0.5, 38, 0x34d399},
                  Racer{0.16, 0.36, 30, 0xa78bfa}, Racer{0.7, 0.54, 34, 0xfb923c},
                  Racer{0.44, 0.12, 28, 0xe879f9}}) {
    const double x = w * r.x, y = h * r.y;
    // Each racer steers for the portal's centre from wherever it is, so moving either needs no new
    // angle. In a 1920 by 1080 picture the first racer gets about 0.09 radians, slightly downwards
    // because y points down.
    const double angle = std::atan2(gy - y, gx - x);
    glow(cr, w, h, r.size * 0.5, [&](cairo_t* g) {
      cairo_move_to(g, x - std::cos(angle) * r.size * 0.4, y - std::sin(angle) * r.size * 0.4);
      // The trail runs nine sizes back along the heading, 414 pixels for the racer of size 46.
      // Drawing the ship afterwards covers the place where it starts.
      cairo_line_to(g, x - std::cos(angle) * r.size * 9, y - std::sin(angle) * r.size * 9);
      set_color(g, hex(r.c, 0.85));
      cairo_set_line_width(g, r.size * 0.5);
      cairo_set_line_cap(g, CAIRO_LINE_CAP_ROUND);
      cairo_stroke(g);
    });
    ship(cr, w, h, x, y, angle, r.size, hex(r.c), false);
  }
}

// ---- talvero: a castle at sunset under the rival's volley -----------------

void castle_battle(cairo_t* cr, int w, int h) {
  Random rnd(0x7a1e);
  background(cr, w, h,
             {{0, hex(0x150a2b)},
              {0.35, hex(0x4a1747)},
              {0.55, hex(0x9a2f3a)},
              {0.66, hex(0xe0762b)},
              {0.74, hex(0xf59e0b)},
              {1, hex(0x1a0910)}});
  light(cr, w * 0.5, h * 0.68, h * 0.7, hex(0xfbbf24, 0.55));
  // Dark, flat clouds blurred across the sky; OVER lets them dim the sunset, which adding a colour
  // could not do.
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
  // The sun reaches down to 0.77h, and the wall starting at 0.72h is painted later, so the sun
  // seems to sink behind the castle.
  cairo_arc(cr, w * 0.5, h * 0.64, h * 0.13, 0, 2 * M_PI);
  set_color(cr, hex(0xfde68a, 0.95));
  cairo_fill(cr);

  // A volley in flight: faint arcs, an arrow along each.
  for (int i = 0; i < 16; ++i) {
    const Point p0{rnd.range(-0.1, 0.3) * w, rnd.range(0.55, 0.75) * h};
    const Point p3{rnd.range(0.62, 1.05) * w, rnd.range(0.35, 0.7) * h};
    // `apex` is the level of the two inner control points, not the height the arc reaches. With
    // ends at 600 and 500 and apex at 100, the curve's midpoint is at 75 + 75 + 62.5 = 212.5.
    const double apex = rnd.range(0.04, 0.3) * h, span = p3.x - p0.x, mx = (p0.x + p3.x) / 2;
    const Point p1{mx - span * 0.2, apex}, p2{mx + span * 0.2, apex};
    cairo_move_to(cr, p0.x, p0.y);
    cairo_curve_to(cr, p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
    set_color(cr, hex(0xfef3c7, 0.12));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    const double t = rnd.range(0.35, 0.8);
    // A second point a hundredth further along gives the direction of flight; the angle between
    // the two turns the arrow along its arc, so it climbs or dives as the curve does.
    const Point at = bezier(p0, p1, p2, p3, t), ahead = bezier(p0, p1, p2, p3, t + 0.01);
    cairo_save(cr);
    cairo_translate(cr, at.x, at.y);
    cairo_rotate(cr, std::atan2(ahead.y - at.y, ahead.x - at.x));
    // In the turned frame the arrow lies on the x axis: the tip at 12, the shaft back to -70 and
    // the feathers out to -84.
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
  // The battlements are 40 wide every 66 pixels. They are 33 tall but rise 32, and the shared
  // pixel prevents a thin seam along the top of the wall.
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
    // The keep is painted after the wall and towers. Its roof juts out 24 pixels on both sides and
    // peaks at 0.2h, and the flagpole continues to 0.1h.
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
      // Embers come last so that they drift in front of the dark stone, where they stand out most.
      cairo_arc(g, rnd.range(0, w), rnd.range(h * 0.35, h), rnd.range(1.5, 4.5), 0, 2 * M_PI);
      set_color(g, hex(rnd.next() < 0.6 ? 0xfb923c : 0xfde047, rnd.range(0.5, 1)));
      cairo_fill(g);
    }
  });
}

// ---- movask: a quiz stage under spotlights ---------------------------------

void quiz_show(cairo_t* cr, int w, int h) {
  Random rnd(0x10f3);
  // The two stops at 0.56 and 0.565 draw the line where the back wall meets the stage floor.
  background(
      cr, w, h,
      {{0, hex(0x12051c)}, {0.56, hex(0x2d0a3e)}, {0.565, hex(0x1a0624)}, {1, hex(0x0a0310)}});
  const std::uint32_t colors[] = {0xfde047, 0xf472b6, 0x67e8f9};
  for (int i = 0; i < 6; ++i) {
    // Lamps are spread from 0.08w to 0.92w, but their beams aim between 0.35w and 0.65w, so they
    // converge on the middle. A beam widens from 28 pixels at the lamp to 240 at the floor.
    double x0 = w * (0.08 + 0.168 * i), xt = w * (0.5 + (i - 2.5) * 0.06);
    Color c = hex(colors[i % 3]);
    cairo_move_to(cr, x0 - 14, -10);
    cairo_line_to(cr, x0 + 14, -10);
    cairo_line_to(cr, xt + 120, h * 0.9);
    cairo_line_to(cr, xt - 120, h * 0.9);
    cairo_close_path(cr);
    // The beams cross, and adding them makes the crossings brighter. OVER must be restored before
    // the marks and podiums, which have to cover what is behind them.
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
    // x is a fraction of the width, top and size are fractions of the height, and angle is in
    // radians.
    double x, top, size, angle;
  };
  for (Mark m :
       {Mark{0.5, 0.03, 0.40, 0}, Mark{0.17, 0.16, 0.2, -0.3}, Mark{0.83, 0.12, 0.22, 0.28},
        Mark{0.31, 0.05, 0.11, 0.2}, Mark{0.7, 0.04, 0.1, -0.2}}) {
    double x = w * m.x, top = h * m.top, size = h * m.size;
    auto draw = [&](cairo_t* c) {
      cairo_save(c);
      // The mark turns about a point 0.4 sizes below its top, and the drawing offset takes the
      // same distance off again. With h = 1000 the big mark moves to 30 + 160 = 190 and is drawn
      // at -160, which puts its top back at 30.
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
    // The matrix has been restored by now, so the gradient runs straight down the picture even
    // across a tilted mark.
    fill_with(cr, linear(0, top, 0, top + size, {{0, hex(0xfef9c3)}, {1, hex(0xf59e0b)}}));
  }

  struct Podium {
    // x is a fraction of the width, but height is in pixels, measured up from the bottom edge.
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
  // Confetti falls in front of everything, podiums included. Each piece turns inside its own save
  // and restore, and the bound of 6 has to match the colour array.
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

// ---- ombrith (retired): a cloaked shadow before the moon ------------------

void shadow_hunt(cairo_t* cr, int w, int h) {
  Random rnd(0x0b71);
  background(cr, w, h, {{0, hex(0x06060a)}, {0.6, hex(0x171322)}, {1, hex(0x050407)}});
  stars(cr, rnd, 120, 0, 0, w, h * 0.5, hex(0xe2e8f0), 1.5);
  const double mx = w * 0.5, my = h * 0.3, mr = h * 0.24;
  light(cr, mx, my, h * 0.7, hex(0xa78bfa, 0.32));
  cairo_arc(cr, mx, my, mr, 0, 2 * M_PI);
  fill_with(
      cr, radial(mx - mr * 0.2, my - mr * 0.2, mr * 1.3, {{0, hex(0xf1f5f9)}, {1, hex(0x8b93a7)}}));
  for (int i = 0; i < 7; ++i) {
    // The marks stay within 0.75 of the moon's radius. With a radius of up to 30 pixels each, they
    // keep inside the disc as long as the picture is at least 500 high.
    double a = rnd.range(0, 2 * M_PI), d = rnd.range(0, mr * 0.75);
    cairo_arc(cr, mx + std::cos(a) * d, my + std::sin(a) * d, rnd.range(8, 30), 0, 2 * M_PI);
    set_color(cr, hex(0x475569, 0.18));
    cairo_fill(cr);
  }
  // branch() strokes with the current source, so the colour is set once here for both trees.
  set_color(cr, hex(0x030205));
  for (int side : {-1, 1}) {
    // Each tree has its own generator, so the two differ and neither takes numbers from the one
    // the rest of the scene uses.
    Random twig(side < 0 ? 0x51 : 0x52);
    // The angles -1 and -pi + 1 mirror each other, so the trees lean in from opposite edges. The
    // trunk is 30 wide, and after seven forks the twigs are about 2.
    branch(cr, twig, side < 0 ? 0 : w, h * 0.95, side < 0 ? -1.0 : -M_PI + 1.0, h * 0.32, 30, 8);
  }

  // The cloaked figure: a round cowl over wide shoulders, its eyes lit.
  auto figure = [&](cairo_t* c) {
    // The outline runs up the left side, over the cowl and down the right with mirrored offsets.
    // It starts and ends below the picture, so the closing edge stays out of view.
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
  // The rim light follows the fill, as the black shape would otherwise cover its inner half. The
  // dark oval painted next then clears the face for the eyes.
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
  // The same two eyes as in the glow, at the same centres but smaller and brighter, so each has a
  // sharp core in a coloured halo.
  for (int side : {-1, 1}) ellipse(cr, mx + side * 24, h * 0.27, 8, 3.5);
  set_color(cr, hex(0xede9fe));
  cairo_fill(cr);
  for (int i = 0; i < 5; ++i) {
    double x = rnd.range(0.15, 0.85) * w, y = rnd.range(0.08, 0.3) * h, s = rnd.range(10, 22);
    cairo_move_to(cr, x - s, y);
    // Each shape is two mirrored wing strokes that arch upwards and meet in a dip slightly below
    // the wing tips.
    cairo_curve_to(cr, x - s * 0.5, y - s * 0.5, x - s * 0.2, y - s * 0.2, x, y + s * 0.15);
    cairo_curve_to(cr, x + s * 0.2, y - s * 0.2, x + s * 0.5, y - s * 0.5, x + s, y);
    set_color(cr, hex(0x030205));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
  }
  // Mist over the lowest 30 percent, painted last so that it veils the figure's hem and the foot
  // of the trees. With an opacity of 0.12 a patch barely shows alone; the overlaps build it up.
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

}  // namespace art
