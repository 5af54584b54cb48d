#pragma once

#include <cstdint>
#include <filesystem>

namespace velmora {

// The bytes below a folder, as its listings report them: every entry that is
// not a real folder counts its own size (a symbolic link counts the link, not
// its target, and is never entered); every real folder counts what is below
// it. A folder that cannot be listed counts 0, at any depth, and its siblings
// are still counted. Reads only the listings, never the files; never fails.
std::uint64_t directory_size(const std::filesystem::path& folder);

}  // namespace velmora
