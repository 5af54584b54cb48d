// Body decoding in every encoding of the label table: the text it yields is
// always well-formed UTF-8. The first byte picks the Content-Type's label.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text_decoding.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* const labels[] = {
      "utf-8",  "ibm866",      "iso-8859-2",  "iso-8859-6",   "iso-8859-8-i",   "iso-8859-16",
      "koi8-u", "macintosh",   "windows-874", "windows-1252", "windows-1258",   "x-mac-cyrillic",
      "gbk",    "gb18030",     "big5",        "euc-jp",       "iso-2022-jp",    "shift_jis",
      "euc-kr", "iso-2022-kr", "utf-16be",    "utf-16le",     "x-user-defined", "unknown"};
  if (size == 0) return 0;
  std::string content_type = std::string("application/json; charset=") +
                             labels[data[0] % (sizeof labels / sizeof *labels)];
  std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!velmora::is_valid_utf8(velmora::decode_body_text(body, content_type))) std::abort();
  return 0;
}
