#pragma once

// Handing a file to the desktop's default program for its type.

#include <filesystem>

#include "platform/result.hpp"

namespace velmora {

// Asks the desktop (GIO's default application for the file's type) to open
// the file. Succeeds once the program has been launched; does not wait for it.
// Fails with GIO's own error text (a missing file, no program for the type).
Status open_with_default_program(const std::filesystem::path& file);

}  // namespace velmora
