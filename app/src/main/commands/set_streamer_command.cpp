#include "main/commands/set_streamer_command.hpp"

#include "main/streamer_setting.hpp"

namespace velmora {

CommandResult set_streamer_command(const CommandInputs& inputs) {
  std::string username = clean_streamer_username(inputs.argument);
  if (Status saved = write_streamer_username(inputs.state->data_dir, username); !saved) {
    return saved.failure();
  }
  nlohmann::ordered_json answer = nlohmann::ordered_json::object();
  answer["username"] = std::move(username);
  return answer;
}

}  // namespace velmora
