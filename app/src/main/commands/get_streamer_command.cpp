#include "main/commands/get_streamer_command.hpp"

#include "main/streamer_setting.hpp"

namespace velmora {

CommandResult get_streamer_command(const CommandInputs& inputs) {
  return nlohmann::ordered_json(read_streamer_username(inputs.state->data_dir));
}

}  // namespace velmora
