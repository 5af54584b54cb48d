/*
 * Keeps the games in a constant table and scans it by id; results point into the table, so they
 * stay valid throughout the run.
 */
#include "releases/builtin_games.hpp"

namespace velmora {

namespace {

// With fewer rows than 11 the rest would be blank, and find_builtin_game would match an empty id.
constexpr std::array<BuiltinGame, 11> kBuiltinGames{{
    {"zerlin", "Zerlin Ostrune"},
    {"movask", "Movask Prell"},
    {"talvero", "Talvero Gundar"},
    {"kestrom", "Kestrom Vailen"},
    {"brunvik", "Brunvik Odarel"},
    {"jolpen", "Jolpen Trask"},
    {"sarnith", "Sarnith Melor"},
    {"dreval", "Dreval Pontrin"},
    {"quintor", "Quintor Laskev"},
    {"wimbel", "Wimbel Rusk"},
    {"fostrel", "Fostrel Nimadu"},
}};

}  // namespace

const std::array<BuiltinGame, 11>& builtin_games() {
  return kBuiltinGames;
}

const BuiltinGame* find_builtin_game(std::string_view id) {
  for (const BuiltinGame& game : kBuiltinGames) {
    if (game.id == id) return &game;
  }
  return nullptr;
}

}  // namespace velmora
