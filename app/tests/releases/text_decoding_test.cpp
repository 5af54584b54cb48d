/*
 * Pins down how a response body becomes UTF-8 text from its bytes and its Content-Type header. The
 * first test runs the whole path; the others take its parts singly: looking up an encoding label,
 * reading the charset parameter and validating UTF-8. A last table-like loop makes sure that
 * supported labels lead to a decoder that works.
 */
#include "platform/text_decoding.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

// U+FFFD, the replacement character, as UTF-8; malformed input turns into it instead of failing
// the decode.
const std::string fffd = "\xEF\xBF\xBD";

struct DecodeCase {
  std::string name;
  std::string body;
  std::string content_type;
  std::string text;
};

TEST(TextDecoding, DecodesAsBrowsersDo) {
  // Bodies with a NUL byte are built with an explicit length, as a plain literal would end at the
  // first NUL. The number of U+FFFD depends on where a sequence breaks: F0 9F 98 is a valid
  // beginning cut short and gives one, while ED may not be followed by A0, so ED, A0 and 80 give
  // one each. In x-user-defined, bytes from 80 up move to U+F780 onwards, so FF becomes U+F7FF.
  const DecodeCase cases[] = {
      {"plain UTF-8", "{\"a\":\"\xC3\xA7\"}", "application/json", "{\"a\":\"\xC3\xA7\"}"},
      {"no content type", "abc", "", "abc"},
      {"UTF-8 BOM removed", "\xEF\xBB\xBF{}", "", "{}"},
      {"only the first BOM removed", "\xEF\xBB\xBF\xEF\xBB\xBF{}", "", "\xEF\xBB\xBF{}"},
      {"UTF-16LE BOM", std::string("\xFF\xFE{\0\xE7\0}\0", 8), "", "{\xC3\xA7}"},
      {"UTF-16BE BOM", std::string("\xFE\xFF\0{\0\xE7\0}", 8), "", "{\xC3\xA7}"},
      {"BOM wins over the label", "\xEF\xBB\xBF\xC3\xA7", "text/plain; charset=latin1", "\xC3\xA7"},
      {"UTF-16 BOM wins over a UTF-8 label", std::string("\xFF\xFEx\0", 4),
       "application/json; charset=utf-8", "x"},
      {"utf-16 label means little-endian", std::string("x\0y\0", 4),
       "application/json; charset=utf-16", "xy"},
      {"utf-16be label", std::string("\0x\0y", 4), "application/json;charset=UTF-16BE", "xy"},
      {"latin1 label is windows-1252", "\xE7\x80", "text/plain; charset=latin1",
       "\xC3\xA7\xE2\x82\xAC"},
      {"quoted label", "\xE7", "text/plain; charset=\"ISO-8859-1\"", "\xC3\xA7"},
      {"label among other parameters", "\xE7", "text/plain; format=flowed; charset=latin1; x=y",
       "\xC3\xA7"},
      {"blanks around the label", "\xE7", "text/plain; charset=\" latin1\t\"", "\xC3\xA7"},
      {"unknown label falls back to UTF-8", "\xC3\xA7", "text/plain; charset=klingon", "\xC3\xA7"},
      {"utf-32 is not a web label", "\xC3\xA7", "text/plain; charset=utf-32", "\xC3\xA7"},
      {"malformed UTF-8 byte", "a\xC3(b", "", "a" + fffd + "(b"},
      {"lone continuation byte", "\x80", "", fffd},
      {"truncated four-byte form is one U+FFFD", "\xF0\x9F\x98", "", fffd},
      {"encoded surrogate", "\xED\xA0\x80", "", fffd + fffd + fffd},
      {"overlong form", "\xC0\xAF", "", fffd + fffd},
      {"odd UTF-16 length", std::string("\xFF\xFEx\0y", 5), "", "x" + fffd},
      {"lone UTF-16 surrogate", std::string("\xFF\xFE\x00\xD8x\0", 6), "", fffd + "x"},
      {"replacement encoding", "anything", "text/plain; charset=iso-2022-kr", fffd},
      {"replacement encoding, empty body", "", "text/plain; charset=hz-gb-2312", ""},
      {"x-user-defined", "a\x80\xFF", "text/plain; charset=x-user-defined",
       "a\xEF\x9E\x80\xEF\x9F\xBF"},
      {"iso-8859-16", "\xA4\xAA\xFE", "text/plain; charset=iso-8859-16",
       "\xE2\x82\xAC\xC8\x98\xC8\x9B"},
      {"shift_jis", "\x82\xA0", "text/plain; charset=sjis", "\xE3\x81\x82"},
      {"empty body", "", "application/json", ""},
  };
  for (const auto& c : cases) {
    // Prints the case's name, because many bodies are not printable.
    EXPECT_EQ(decode_body_text(c.body, c.content_type), c.text) << c.name;
  }
}

TEST(TextDecoding, LabelTable) {
  struct LabelCase {
    std::string label;
    // std::nullopt stands for a label that names no encoding.
    std::optional<std::string> encoding;
  };
  // Case and surrounding blanks do not matter, but a blank inside does: " unicode-1-1-utf-8\n" is
  // found, "utf 8" is not. Several labels lead to a wider encoding than they name, such as
  // "us-ascii" to windows-1252.
  const LabelCase cases[] = {
      {"utf-8", "UTF-8"},
      {"UTF8", "UTF-8"},
      {" unicode-1-1-utf-8\n", "UTF-8"},
      {"latin1", "windows-1252"},
      {"us-ascii", "windows-1252"},
      {"iso-8859-9", "windows-1254"},
      {"tis-620", "windows-874"},
      {"gb2312", "GBK"},
      {"ks_c_5601-1987", "EUC-KR"},
      {"ucs-2", "UTF-16LE"},
      {"unicodefffe", "UTF-16BE"},
      {"iso-2022-cn-ext", "replacement"},
      {"logical", "ISO-8859-8-I"},
      {"x-mac-ukrainian", "x-mac-cyrillic"},
      {"utf-32", std::nullopt},
      {"utf 8", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto found = encoding_for_label(c.label);
    // The found name is copied into a std::string so that both sides compare as the same optional
    // type.
    EXPECT_EQ(found ? std::optional<std::string>(std::string(*found)) : std::nullopt, c.encoding)
        << '"' << c.label << '"';
  }
}

// UTF-16 and the replacement encoding are left out on purpose: UTF-16 would join each two ASCII
// bytes into one character, and replacement turns a whole non-empty body into a single U+FFFD.
TEST(TextDecoding, EveryEncodingDecodesAscii) {
  // One label of each encoding of the table: each must have a working decoder.
  for (const char* label :
       {"utf-8",        "ibm866",        "iso-8859-2",   "iso-8859-3",     "iso-8859-4",
        "iso-8859-5",   "iso-8859-6",    "iso-8859-7",   "iso-8859-8",     "iso-8859-8-i",
        "iso-8859-10",  "iso-8859-13",   "iso-8859-14",  "iso-8859-15",    "iso-8859-16",
        "koi8-r",       "koi8-u",        "macintosh",    "windows-874",    "windows-1250",
        "windows-1251", "windows-1252",  "windows-1253", "windows-1254",   "windows-1255",
        "windows-1256", "windows-1257",  "windows-1258", "x-mac-cyrillic", "gbk",
        "gb18030",      "big5",          "euc-jp",       "iso-2022-jp",    "shift_jis",
        "euc-kr",       "x-user-defined"}) {
    EXPECT_EQ(decode_body_text("{\"a\":1}", std::string("text/plain; charset=") + label),
              "{\"a\":1}")
        << label;
  }
}

TEST(TextDecoding, ContentTypeCharset) {
  EXPECT_EQ(charset_of_content_type("application/json; charset=utf-8"), "utf-8");
  // The parameter name is matched in any case, and a backslash inside quotes is dropped while the
  // character after it is kept.
  EXPECT_EQ(charset_of_content_type("application/json;CHARSET=\"a\\\"b\""), "a\"b");
  EXPECT_EQ(charset_of_content_type("application/json"), std::nullopt);
  EXPECT_EQ(charset_of_content_type(""), std::nullopt);
  // A parameter without "=" is passed over and does not end the search.
  EXPECT_EQ(charset_of_content_type("text/plain; format; charset=koi8-r"), "koi8-r");
}

// Refused in turn are a sequence cut short, the surrogate U+D800, "/" in an overlong two-byte
// form, and U+110000, one past the last code point.
TEST(TextDecoding, Utf8Validity) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("a\xC3\xA7\xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("\xC3"));
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));
}

}  // namespace
}  // namespace velmora
