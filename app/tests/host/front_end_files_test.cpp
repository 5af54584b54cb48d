// The front-end files as the page and the executable rely on them: the
// pictures' formats and sizes, and the line ends of the page and the bridge.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kFrontEnd = VELMORA_FRONT_END_DIR;

// A missing file reads as an empty string, which the size checks in the tests below then report.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Takes the highest byte first: 06 EE gives 6 * 256 + 238 = 1774. The cast matters because char
// may be signed, and a byte such as EE would otherwise set all the higher bits. The caller makes
// sure that the bytes are there.
std::uint32_t big_endian(const std::string& d, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<unsigned char>(d[at + i]);
  return v;
}

// Starts from the last byte, which is the highest here, so 01 00 gives 1.
std::uint32_t little_endian(const std::string& d, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(d[at + i]);
  return v;
}

struct PngHeader {
  std::uint32_t width, height;
  int bit_depth, color_type, interlace;
};

// The IHDR chunk, which a PNG file must carry first.
std::optional<PngHeader> png_header(const std::string& d) {
  // 33 bytes are the 8-byte signature plus the whole IHDR chunk: length 4, type 4, data 13 and
  // checksum 4. The data therefore starts at offset 16, with width, height, depth and colour type
  // in a row and the interlace byte at 28.
  if (d.size() < 33 || d.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || d.compare(12, 4, "IHDR") != 0)
    return std::nullopt;
  return PngHeader{big_endian(d, 16, 4), big_endian(d, 20, 4), static_cast<unsigned char>(d[24]),
                   static_cast<unsigned char>(d[25]), static_cast<unsigned char>(d[28])};
}

// The PNG colour types for colour without and with an alpha channel.
constexpr int kRgb = 2, kRgba = 6;

TEST(FrontEndPictures, EveryCoverIs1774By887EightBitRgb) {
  for (const char* id : {"zerlin", "movask", "talvero", "kestrom", "brunvik", "jolpen", "sarnith",
                         "dreval", "quintor", "wimbel", "fostrel", "ombrith"}) {
    auto header = png_header(read_file(kFrontEnd / "covers" / (std::string(id) + ".png")));
    ASSERT_TRUE(header) << id;
    EXPECT_EQ(header->width, 1774u) << id;
    EXPECT_EQ(header->height, 887u) << id;
    EXPECT_EQ(header->bit_depth, 8) << id;
    EXPECT_EQ(header->color_type, kRgb) << id;
    EXPECT_EQ(header->interlace, 0) << id;
  }
}

TEST(FrontEndPictures, TheLogoIs1303By1207Rgba) {
  auto header = png_header(read_file(kFrontEnd / "logo-velmora.png"));
  ASSERT_TRUE(header);
  EXPECT_EQ(header->width, 1303u);
  EXPECT_EQ(header->height, 1207u);
  EXPECT_EQ(header->bit_depth, 8);
  EXPECT_EQ(header->color_type, kRgba);
}

TEST(FrontEndPictures, TheIconHoldsSixThirtyTwoBitPngImagesLargestFirst) {
  const std::string ico = read_file(kFrontEnd / "app.ico");
  // The 6-byte header and six 16-byte records must be there before the fields are read by offset.
  ASSERT_GE(ico.size(), 6u + 6 * 16);
  EXPECT_EQ(little_endian(ico, 0, 2), 0u);
  EXPECT_EQ(little_endian(ico, 2, 2), 1u);  // an icon, not a cursor
  ASSERT_EQ(little_endian(ico, 4, 2), 6u);
  const std::uint32_t sizes[] = {256, 128, 64, 48, 32, 16};
  for (int i = 0; i < 6; ++i) {
    const std::size_t record = 6 + 16 * i;
    // A side is stored in one byte, which cannot hold 256; the format writes 0 for it.
    const std::uint32_t side = sizes[i] == 256 ? 0 : sizes[i];
    EXPECT_EQ(static_cast<unsigned char>(ico[record]), side) << sizes[i];
    EXPECT_EQ(static_cast<unsigned char>(ico[record + 1]), side) << sizes[i];
    EXPECT_EQ(little_endian(ico, record + 4, 2), 1u) << sizes[i];   // planes
    EXPECT_EQ(little_endian(ico, record + 6, 2), 32u) << sizes[i];  // bits per pixel
    const std::uint32_t bytes = little_endian(ico, record + 8, 4);
    const std::uint32_t offset = little_endian(ico, record + 12, 4);
    // Added in 64 bits, because two large 32-bit values could wrap round and seem to fit. It has
    // to hold before substr, which throws when the offset lies beyond the end.
    ASSERT_LE(static_cast<std::uint64_t>(offset) + bytes, ico.size()) << sizes[i];
    auto header = png_header(ico.substr(offset, bytes));
    ASSERT_TRUE(header) << sizes[i];
    EXPECT_EQ(header->width, sizes[i]);
    EXPECT_EQ(header->height, sizes[i]);
    EXPECT_EQ(header->bit_depth, 8);
    EXPECT_EQ(header->color_type, kRgba);
  }
}

TEST(FrontEndPictures, TheLiveBannerIsA1376By768ColourJpeg) {
  const std::string jpeg = read_file(kFrontEnd / "covers" / "banner-brunvik-live.jpg");
  ASSERT_GE(jpeg.size(), 4u);
  ASSERT_EQ(jpeg.compare(0, 3, "\xff\xd8\xff"), 0);
  // Walk the segments up to the frame header (baseline or progressive).
  std::size_t at = 2;
  // Nine bytes past the marker are needed, since the frame header is read up to its component
  // count at offset 9.
  while (at + 9 < jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xff) {
    const unsigned marker = static_cast<unsigned char>(jpeg[at + 1]);
    if (marker == 0xc0 || marker == 0xc2) {
      // After the marker come a 2-byte length and a 1-byte precision, so the height is at offset 5
      // and the width at 7. JPEG puts the height first.
      EXPECT_EQ(big_endian(jpeg, at + 5, 2), 768u);
      EXPECT_EQ(big_endian(jpeg, at + 7, 2), 1376u);
      // Three components mean colour; a grey picture has one.
      EXPECT_EQ(static_cast<unsigned char>(jpeg[at + 9]), 3);
      return;
    }
    // The length counts its own two bytes but not the marker's two. A segment of length 16 at
    // offset 2 is thus followed by one at offset 20.
    at += 2 + big_endian(jpeg, at + 2, 2);
  }
  FAIL() << "no frame header";
}

TEST(FrontEndPictures, ThePromptNoteIsAPortugueseLineThenTheEnglishDescription) {
  const std::string note = read_file(kFrontEnd / "covers" / "kestrom-prompt.txt");
  const std::size_t first_end = note.find('\n');
  ASSERT_NE(first_end, std::string::npos);
  EXPECT_NE(note.substr(0, first_end).find("Kestrom Vailen"), std::string::npos);
  // The bytes are the UTF-8 form of "descrição", so a note saved in another encoding fails.
  EXPECT_NE(note.substr(0, first_end).find("descri\xC3\xA7\xC3\xA3o"), std::string::npos);
  const std::string rest = note.substr(first_end + 1);
  // The first LF after the opening line must also be the last character of the file. If nothing
  // followed the opening line, both sides would be npos, and the next check fails instead.
  EXPECT_EQ(rest.find('\n'), rest.size() - 1);  // one line, ended
  // Searching backwards from position 0 can match only at the start, so this asks whether the text
  // begins with the phrase.
  EXPECT_EQ(rest.rfind("A wide 2:1 cover", 0), 0u);
}

TEST(FrontEndText, ThePageEndsItsLinesWithCrLfAndTheBridgeWithLf) {
  const std::string page = read_file(kFrontEnd / "index.html");
  ASSERT_FALSE(page.empty());
  std::size_t lines = 0;
  // Checks the pair from both sides: an LF needs a CR before it and a CR needs an LF after it. The
  // bounds tests cover the first and last byte of the page.
  for (std::size_t i = 0; i < page.size(); ++i)
    if (page[i] == '\n') {
      ++lines;
      EXPECT_TRUE(i > 0 && page[i - 1] == '\r') << "a bare LF at byte " << i;
    } else if (page[i] == '\r') {
      EXPECT_TRUE(i + 1 < page.size() && page[i + 1] == '\n') << "a bare CR at byte " << i;
    }
  // A page without any line ends would pass the loop unnoticed, so a minimum number of lines is
  // asked for.
  EXPECT_GT(lines, 100u);
  EXPECT_EQ(page.substr(page.size() - 2), "\r\n");

  const std::string bridge = read_file(kFrontEnd / "bridge.js");
  ASSERT_FALSE(bridge.empty());
  EXPECT_EQ(bridge.find('\r'), std::string::npos);
  EXPECT_EQ(bridge.back(), '\n');
}

}  // namespace
