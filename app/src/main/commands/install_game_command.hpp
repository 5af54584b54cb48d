#pragma once

#include "main/command_inputs.hpp"

namespace velmora {

inline constexpr const char* kCloseGameBeforeUpdate = "Feche este jogo antes de atualizar.";
inline constexpr const char* kGameNotInCatalog = "Jogo não encontrado no catálogo.";

// `install_game` {id}: installs or reinstalls one game from a freshly fetched
// catalog, then makes sure the game runner is installed, and answers the
// installed version. Refused before any request while the game runs; a
// catalog without the game is dropped and the cached one kept; once the
// game's package is known the new catalog stays cached whatever follows.
// `catalog-changed` only on success; the runner's outcome does not change
// the answer.
CommandResult install_game_command(const CommandInputs& inputs);

}  // namespace velmora
