#pragma once

// The scenes behind the covers' titles, one per game, each drawn over a
// whole `width` x `height` surface.

#include <cairo.h>

namespace art {

void obstacle_race(cairo_t* cr, int width, int height);      // zerlin
void quiz_show(cairo_t* cr, int width, int height);          // movask
void castle_battle(cairo_t* cr, int width, int height);      // talvero
void enchanted_fishing(cairo_t* cr, int width, int height);  // kestrom
void sumo_arena(cairo_t* cr, int width, int height);         // brunvik, and its live banner
void drawing_guess(cairo_t* cr, int width, int height);      // jolpen
void night_maze(cairo_t* cr, int width, int height);         // sarnith
void block_tower(cairo_t* cr, int width, int height);        // dreval
void challenge_wheel(cairo_t* cr, int width, int height);    // quintor
void farm(cairo_t* cr, int width, int height);               // wimbel
void space_race(cairo_t* cr, int width, int height);         // fostrel
void shadow_hunt(cairo_t* cr, int width, int height);        // ombrith, retired

}  // namespace art
