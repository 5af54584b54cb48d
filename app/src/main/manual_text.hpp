#pragma once

// The manual that `help` writes into the data folder as "LEIA-ME.txt".

#include <string_view>

namespace velmora {

// The file's exact bytes: UTF-8 without a byte-order mark, every line ended by
// CR LF (the last one too), so that it reads the same in any text editor.
std::string_view manual_text();

}  // namespace velmora
