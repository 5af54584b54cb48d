/*
 * Composes finished covers and the live banner from a scene, a darkening pass and lettering.
 * cover_art is the table that drives it: each entry pairs its texts and accent colour with a scene
 * function, which draw_cover calls through a pointer before laying the vignette and title over it.
 * draw_banner reuses one entry's name and colours but draws its scene itself, scaled and cropped.
 * Later layers cover earlier ones, so the call order matters.
 */
#include "covers.hpp"

#include <cmath>

#include "scene_shapes.hpp"
#include "scenes.hpp"

namespace art {

// The letters run from white at the top to a tint 35% of the way from the accent to white, so each
// cover keeps its own hue.
TitleStyle CoverArt::style() const {
  return TitleStyle{accent, hex(0xffffff), mix(accent, hex(0xffffff), 0.35), kicker};
}

const std::vector<CoverArt>& cover_art() {
  // Built once on first use, which the language makes safe across threads, and then only read.
  // Values follow the member order of CoverArt; entries without a last number keep title_y at 0.6.
  // draw_banner picks an entry by position, so reordering affects it.
  static const std::vector<CoverArt> all = {
      {"zerlin", "Zerlin Ostrune", "CORRIDA DE OBSTÁCULOS", hex(0xe879f9), obstacle_race},
      {"movask", "Movask Prell", "QUIZ RELÂMPAGO", hex(0xfacc15), quiz_show},
      {"talvero", "Talvero Gundar", "BATALHA DE CASTELOS", hex(0xfbbf24), castle_battle},
      {"kestrom", "Kestrom Vailen", "PESCARIA ENCANTADA", hex(0x2dd4bf), enchanted_fishing},
      {"brunvik", "Brunvik Odarel", "ARENA DE SUMÔ", hex(0xf87171), sumo_arena, 0.8},
      {"jolpen", "Jolpen Trask", "ADIVINHE O DESENHO", hex(0xf472b6), drawing_guess},
      {"sarnith", "Sarnith Melor", "LABIRINTO NOTURNO", hex(0x5eead4), night_maze},
      {"dreval", "Dreval Pontrin", "TORRE DE BLOCOS", hex(0xfb923c), block_tower},
      {"quintor", "Quintor Laskev", "ROLETA DE DESAFIOS", hex(0xf0abfc), challenge_wheel, 0.8},
      {"wimbel", "Wimbel Rusk", "FAZENDA COOPERATIVA", hex(0x86efac), farm, 0.74},
      {"fostrel", "Fostrel Nimadu", "CORRIDA ESPACIAL", hex(0x67e8f9), space_race},
      {"ombrith", "Ombrith", "CAÇA ÀS SOMBRAS", hex(0xa78bfa), shadow_hunt},
  };
  return all;
}

void draw_cover(cairo_t* cr, const CoverArt& art, int width, int height) {
  // At a height of 887 with title_y 0.6, the large word is about 169 units in size and centred at
  // y = 532.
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
  // At 1376 x 768 the scene scales to 1536 wide, so it shifts by -80 and loses 80 pixels on each
  // side.
  cairo_translate(cr, (width - kSceneW * scale) / 2, 0);
  cairo_scale(cr, scale, scale);
  sumo_arena(cr, kSceneW, kSceneH);
  cairo_restore(cr);
  // Runs after the restore, so the darkening follows the banner's own edges and not those of the
  // cropped scene.
  vignette(cr, width, height, 0.8);

  // Index 4 is the fifth entry of the table and must remain the one whose scene is drawn above.
  const CoverArt& brunvik = cover_art()[4];
  TitleStyle style = brunvik.style();
  style.kicker = "HOJE NA LIVE";
  title(cr, width, height, brunvik.title, style, width * 0.5, height * 0.755, height * 0.15);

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
  // Centres the words in the part of the pill right of the dot: 48 + 58 + 192 / 2 = 202.
  text_path(cr, "AO VIVO", "DejaVu Sans Bold", 30, 4, px + 58 + (pw - 58) / 2, py + ph / 2 - 11);
  set_color(cr, hex(0xffffff));
  cairo_fill(cr);

  text_path(cr, "Curtidas dão força. Presentes empurram o rival.", "DejaVu Sans Bold", 28, 1,
            width * 0.5, height * 0.915);
  set_color(cr, hex(0xfee2e2, 0.92));
  cairo_fill(cr);
}

std::string kestrom_prompt_note() {
  // The adjacent literals join into one string with just two line breaks, so each English piece
  // needs its trailing space.
  return "Capa de Kestrom Vailen: descrição da cena usada para desenhar a arte do jogo.\n"
         "A wide 2:1 cover for an enchanted fishing game played by a live audience: a moonlit "
         "lake at night under a violet starry sky, a far shore of dark pines, the moon's light "
         "broken into ripples on the water, a small boat on the left with a fisher whose long "
         "rod bends over the lake, the line running down to a glowing golden lure deep under the "
         "surface, and six luminous fish in teal, pink, gold and lilac swimming towards it among "
         "drifting sparks; the title \"KESTROM VAILEN\" in bold white capitals with a teal glow, "
         "under the small kicker line \"PESCARIA ENCANTADA\".\n";
}

}  // namespace art
