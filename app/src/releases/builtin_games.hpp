#pragma once

// The eleven games this launcher knows. The release catalog only supplies
// versions and packages for them; an id from the page is trusted as a file or
// folder name only when it is one of these. Their ids are the games' package
// ids, so the table sits beside the installer's name rules.

#include <array>
#include <string_view>

namespace velmora {

struct BuiltinGame {
  std::string_view id;     // lower-case ASCII; key of the catalog's games and folder name
  std::string_view title;  // display title
};

// The table, in the order of the game list.
const std::array<BuiltinGame, 11>& builtin_games();

// The row whose id equals `id` byte for byte, or nullptr.
const BuiltinGame* find_builtin_game(std::string_view id);

inline bool is_builtin_game_id(std::string_view id) {
  return find_builtin_game(id) != nullptr;
}

}  // namespace velmora
