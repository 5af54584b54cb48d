#include "main/directory_size.hpp"

#include "platform/file_ops.hpp"

namespace velmora {

std::uint64_t directory_size(const std::filesystem::path& folder) {
  Result<std::vector<DirEntry>> entries = list_dir(folder);
  if (!entries) return 0;
  std::uint64_t total = 0;
  for (const DirEntry& entry : *entries) {
    // The listing reports links as themselves, so a link to a folder is never a
    // real folder here and is not walked into.
    total += entry.is_dir ? directory_size(folder / entry.name) : entry.size;
  }
  return total;
}

}  // namespace velmora
