#include "install_support.hpp"

#include <cstdlib>
#include <stdexcept>

namespace velmora::install_test {

std::string zip_with_tool(const fs::path& scratch, const std::map<std::string, std::string>& files,
                          const std::string& options) {
  const fs::path input = scratch / "zip-input";
  const fs::path archive = scratch / "zip-output.zip";
  for (const auto& [name, content] : files) write_bytes(input / name, content);
  fs::create_directories(input);
  // -X leaves out the Unix extra fields; -D leaves out folder entries, so the
  // archive holds only what the test names.
  const std::string command = "cd '" + input.string() + "' && zip -q -X -D -r " + options + " '" +
                              archive.string() + "' . 2>/dev/null";
  const int status = std::system(command.c_str());
  std::string bytes = read_bytes(archive);
  std::error_code ignored;
  fs::remove_all(input, ignored);
  fs::remove(archive, ignored);
  if (status != 0 || bytes.empty()) throw std::runtime_error("zip failed: " + command);
  return bytes;
}

}  // namespace velmora::install_test
