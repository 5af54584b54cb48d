#include "main/commands/help_command.hpp"

#include "main/manual_text.hpp"
#include "platform/file_ops.hpp"
#include "platform/open_with_default.hpp"

namespace velmora {

CommandResult help(const std::filesystem::path& data_dir) {
  (void)create_dirs(data_dir);
  const std::filesystem::path manual = data_dir / "LEIA-ME.txt";
  if (Status written = write_file(manual, manual_text()); !written) return written.failure();
  if (Status opened = open_with_default_program(manual); !opened) return opened.failure();
  return nlohmann::ordered_json(nullptr);
}

CommandResult help_command(const CommandInputs& inputs) {
  return help(inputs.state->data_dir);
}

}  // namespace velmora
