#include "main/commands/clean_cache_command.hpp"

#include "main/directory_size.hpp"
#include "platform/file_ops.hpp"
#include "releases/package_names.hpp"

namespace velmora {

CommandResult clean_cache_command(const CommandInputs& inputs) {
  const std::filesystem::path folder = downloads_folder(inputs.state->data_dir);
  const std::uint64_t size = directory_size(folder);
  // Clean-up: what cannot be deleted or made again is left as it is.
  (void)remove_tree(folder);
  (void)create_dirs(folder);
  return nlohmann::ordered_json(size);
}

}  // namespace velmora
