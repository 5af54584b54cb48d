#include "main/commands/pending_commands.hpp"

namespace velmora {

CommandResult pending_command(const CommandInputs&) {
  return fail(
      "Esta fun\u00e7\u00e3o ainda n\u00e3o est\u00e1 dispon\u00edvel nesta vers\u00e3o do "
      "launcher.");
}

}  // namespace velmora
