#pragma once

// One start of a game at a time. `play` claims the id before its checks and
// keeps the claim across the wait for the game runner, until the started
// process is in the running-games map; a second `play` of the same id in
// between finds the claim and answers as for a running game. So two quick
// clicks start one process, and the map never holds a process id that a later
// start has overwritten.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "main/app_state.hpp"

namespace velmora {

class GameStartClaim {
 public:
  // The claim on `id`, or nothing when the game runs or another start holds it.
  static std::optional<GameStartClaim> take(std::shared_ptr<RunningGames> running, std::string id);

  GameStartClaim(GameStartClaim&& other) noexcept;
  GameStartClaim& operator=(GameStartClaim&&) = delete;
  GameStartClaim(const GameStartClaim&) = delete;
  GameStartClaim& operator=(const GameStartClaim&) = delete;
  // A start that gave up (any failure) leaves the id free again.
  ~GameStartClaim();

  // Records the started process under the id and gives the claim up, in one
  // hold of the lock, so that the id is never free in between.
  void record_started(std::uint32_t pid);

 private:
  GameStartClaim(std::shared_ptr<RunningGames> running, std::string id);

  std::shared_ptr<RunningGames> running_;
  std::string id_;
};

// The id is in the running-games map or claimed by a start under way.
bool is_game_running_or_starting(RunningGames& running, const std::string& id);

}  // namespace velmora
