#include "main/game_start.hpp"

#include <system_error>

#include "main/events.hpp"
#include "main/game_start_claim.hpp"
#include "main/installed_game.hpp"
#include "main/runner_settings.hpp"
#include "main/streamer_setting.hpp"
#include "releases/builtin_games.hpp"

namespace velmora {

namespace {

constexpr const char* kAlreadyOpen =
    "Este jogo já está aberto. Use sua janela na barra de tarefas.";
constexpr const char* kNotInstalled = "Baixe este jogo antes de jogar.";
constexpr const char* kNeedsRepair =
    "Os arquivos deste jogo precisam de reparo. Clique em Atualizar antes de jogar.";
constexpr const char* kStartFailed = "Não foi possível iniciar o jogo: ";

PlayResponse refused(std::string message) {
  return PlayResponse{false, std::move(message)};
}

std::string display_name(const std::string& id) {
  const BuiltinGame* game = find_builtin_game(id);
  return game != nullptr ? std::string(game->title) : id;
}

}  // namespace

ProcessSpec runner_process_spec(const std::filesystem::path& executable, std::string_view id,
                                const std::string& username) {
  // The child changes into its folder before the program is looked up, so a
  // path relative to the launcher's folder (a data folder under ".") would
  // miss: both are made absolute first.
  std::error_code error;
  std::filesystem::path program = std::filesystem::absolute(executable, error);
  if (error) program = executable;

  ProcessSpec spec;
  spec.program = program;
  spec.argument = "--velmora-game=" + std::string(id);
  spec.working_dir = program.parent_path();
  spec.set_env = {
      {"VELMORA_TIKTOK_USER", username},
      {"TIKTOK_USER", username},
      {"TIKTOK_USERNAME", username},
  };
  spec.remove_env = {"ELECTRON_RUN_AS_NODE", "VELMORA_SMOKE_DIR", "VELMORA_LAUNCHER_TEST"};
  return spec;
}

PlayResponse play_game(AppState& state, const AppHandle& app, const std::string& id,
                       const GameStartSteps& steps) {
  // Held from this test until the process is in the map (or the start gives
  // up), so that a second play of the id meanwhile answers as for an open game
  // instead of starting a second runner.
  std::optional<GameStartClaim> claim = GameStartClaim::take(state.running_games, id);
  if (!claim) return refused(kAlreadyOpen);

  const std::string name = display_name(id);

  std::optional<InstalledGame> installed = read_installed_game(state.data_dir, id);
  if (!installed) return refused(kNotInstalled);
  if (!installed->valid) return refused(kNeedsRepair);

  Result<std::filesystem::path> executable = steps.locate_runner();
  if (!executable) return refused(executable.error());

  const std::string username = read_streamer_username(state.data_dir);
  if (!username.empty()) update_runner_settings(username);

  Result<std::uint32_t> pid = spawn_process(runner_process_spec(*executable, id, username));
  if (!pid) return refused(kStartFailed + pid.error());

  claim->record_started(*pid);
  start_game_exit_watch(GameExitWatch{*pid, app, id, state.running_games}, steps.start_thread,
                        steps.start_task);
  emit_signal(app, kCatalogChangedEvent);
  return PlayResponse{true, "Abrindo " + name + "…"};
}

}  // namespace velmora
