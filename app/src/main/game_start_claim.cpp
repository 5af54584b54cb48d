#include "main/game_start_claim.hpp"

#include <mutex>
#include <utility>

namespace velmora {

std::optional<GameStartClaim> GameStartClaim::take(std::shared_ptr<RunningGames> running,
                                                   std::string id) {
  {
    std::lock_guard lock(running->mutex);
    if (running->by_id.contains(id) || !running->starting.insert(id).second) return std::nullopt;
  }
  return GameStartClaim(std::move(running), std::move(id));
}

GameStartClaim::GameStartClaim(std::shared_ptr<RunningGames> running, std::string id)
    : running_(std::move(running)), id_(std::move(id)) {}

GameStartClaim::GameStartClaim(GameStartClaim&& other) noexcept
    : running_(std::move(other.running_)), id_(std::move(other.id_)) {}

GameStartClaim::~GameStartClaim() {
  if (!running_) return;
  std::lock_guard lock(running_->mutex);
  running_->starting.erase(id_);
}

void GameStartClaim::record_started(std::uint32_t pid) {
  if (!running_) return;
  {
    std::lock_guard lock(running_->mutex);
    running_->by_id[id_] = pid;
    running_->starting.erase(id_);
  }
  running_.reset();
}

bool is_game_running_or_starting(RunningGames& running, const std::string& id) {
  std::lock_guard lock(running.mutex);
  return running.by_id.contains(id) || running.starting.contains(id);
}

}  // namespace velmora
