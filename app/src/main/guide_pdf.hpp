#pragma once

// The PDF guide that `download_guide` saves into the Downloads folder.

#include <string_view>

namespace velmora {

// The file's exact bytes: the guide drawn at build time by tools/guide_pdf.
std::string_view guide_pdf_bytes();

}  // namespace velmora
