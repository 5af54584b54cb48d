/*
 * Checks the context the launcher starts from and the decoder for its icon file. The first tests
 * hand app_context a table, either the embedded one or a small one built in the test, and compare
 * the fields of the result with literal values. The decoder tests go round the table and give
 * decode_icon raw bytes, read from the front-end folder or put together by hand. Each test makes
 * its own input, so none depends on another having run.
 */
#include "config/app_context.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "platform/webview/script_interface.hpp"
#include "test_table.hpp"

namespace velmora {
namespace {

// A path that cannot be opened gives an empty vector, not an error, so a missing file shows up
// only when the caller's decoding fails.
std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(AppContext, DescribesTheLauncherAndItsOneWindow) {
  host::AppContext context = app_context(host::embedded_assets());
  EXPECT_EQ(context.identity.product_name, "Velmora Games");
  EXPECT_EQ(context.identity.version, "1.15.0");
  EXPECT_EQ(context.identity.identifier, "com.velmora.launcher");

  // The size is asserted, not just expected, because windows[0] is read right after and must
  // exist.
  ASSERT_EQ(context.windows.size(), 1u);
  const host::WindowConfig& window = context.windows[0];
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.title, "Velmora Games");
  EXPECT_EQ(window.width, 1280);
  EXPECT_EQ(window.height, 850);
  EXPECT_EQ(window.min_width, 960);
  EXPECT_EQ(window.min_height, 680);
  EXPECT_TRUE(window.resizable && window.maximizable && window.minimizable && window.closable);
  EXPECT_TRUE(window.decorations && window.visible && window.focus && window.drag_drop_enabled);
  EXPECT_FALSE(window.zoom_hotkeys_enabled);

  EXPECT_EQ(context.package.name, "Velmora Games");
  EXPECT_EQ(context.package.major, 1u);
  EXPECT_EQ(context.package.minor, 15u);
  EXPECT_EQ(context.package.patch, 0u);
  EXPECT_EQ(context.package.authors, "");
  EXPECT_EQ(context.package.description, "");
  EXPECT_EQ(context.package.package_name, "velmora-games-launcher");

  EXPECT_EQ(context.permissions.window_label, "main");
  EXPECT_TRUE(context.permissions.local_content_only);
  // The whole set is compared, so a permission added later fails here just as a missing one does.
  EXPECT_EQ(context.permissions.allowed, (std::set<std::string>{"event:listen", "event:unlisten"}));

  ASSERT_EQ(context.global_scripts.size(), 1u);
  EXPECT_EQ(context.global_scripts[0], host::script_interface_source());
  // Keys of the table start with "/", while the window's url above is written without it.
  EXPECT_TRUE(context.assets.get("/index.html"));
}

TEST(AppContext, TakesTheLargestImageOfTheIconAsTheWindowIcon) {
  host::AppContext context = app_context(host::embedded_assets());
  ASSERT_TRUE(context.default_icon);
  EXPECT_EQ(context.default_icon->width, 256);
  EXPECT_EQ(context.default_icon->height, 256);
  EXPECT_EQ(context.default_icon->rgba.size(), 256u * 256u * 4u);
}

TEST(AppContext, AnIconThatDoesNotDecodeLeavesNone) {
  host::testing::TestTable fixture;
  // Here the row exists and decompresses, but its eleven bytes are no icon; further down the row
  // is missing altogether. Both cases must end in an empty icon, not in a failed context.
  fixture.add("/app.ico", "not an icon").add("/index.html", "<p>");
  EXPECT_FALSE(app_context(fixture.table()).default_icon);

  host::testing::TestTable without;
  without.add("/index.html", "<p>");
  EXPECT_FALSE(app_context(without.table()).default_icon);
}

TEST(DecodeIcon, ReadsPngEntriesAndRefusesBrokenDirectories) {
  auto ico = read_bytes(std::string(VELMORA_FRONT_END_DIR) + "/app.ico");
  auto icon = decode_icon(ico);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 256);

  // The six-record directory of app.ico needs 6 + 6 * 16 = 102 bytes. Forty bytes end two bytes
  // into the third record, so the directory promises more than is there.
  auto truncated = std::vector<std::uint8_t>(ico.begin(), ico.begin() + 40);
  EXPECT_FALSE(decode_icon(truncated));
  // These four bytes stop before the image count, which is at offset 4.
  EXPECT_FALSE(decode_icon(std::vector<std::uint8_t>{0, 0, 1, 0}));
}

// An icon file with a 1 x 1 bitmap entry beside a larger 2 x 2 one: the
// larger wins, and bitmap entries decode too.
TEST(DecodeIcon, ReadsBitmapEntriesAndPicksTheLargest) {
  // Builds one bitmap image as an icon stores it, with a 40-byte header and little-endian fields.
  // The height field counts the colour rows and the mask rows together, so side 2 is written as
  // height 4.
  auto bitmap = [](std::uint8_t side, std::uint8_t blue, std::uint8_t red) {
    std::vector<std::uint8_t> dib = {40, 0, 0, 0, side, 0,  0, 0, std::uint8_t(side * 2),
                                     0,  0, 0, 1, 0,    32, 0, 0, 0,
                                     0,  0, 0, 0, 0,    0,  0, 0, 0,
                                     0,  0, 0, 0, 0,    0,  0, 0, 0,
                                     0,  0, 0, 0};
    // Pixels are stored blue, green, red, alpha. The large image's 00 00 ff ff must therefore come
    // out as ff 00 00 ff in RGBA, which the last checks rely on.
    for (int i = 0; i < side * side; ++i) dib.insert(dib.end(), {blue, 0, red, 0xff});
    for (int row = 0; row < side; ++row) dib.insert(dib.end(), {0, 0, 0, 0});  // mask rows
    return dib;
  };
  auto small = bitmap(1, 0xff, 0x00);
  auto large = bitmap(2, 0x00, 0xff);
  std::vector<std::uint8_t> ico = {0, 0, 1, 0, 2, 0};
  // Appends one 16-byte directory record. The size and the offset go in lowest byte first, which
  // is what the shifts by 0, 8, 16 and 24 do.
  auto record = [&](std::uint8_t side, std::size_t size, std::size_t offset) {
    ico.insert(ico.end(), {side, side, 0, 0, 1, 0, 32, 0});
    for (int b = 0; b < 4; ++b) ico.push_back(std::uint8_t(size >> (8 * b)));
    for (int b = 0; b < 4; ++b) ico.push_back(std::uint8_t(offset >> (8 * b)));
  };
  // Offsets count from the start of the file, after the 6-byte header and two records. The small
  // image is 40 + 4 + 4 = 48 bytes, so it starts at 38 and the large one at 86; the images must be
  // appended in that order.
  record(1, small.size(), 6 + 32);
  record(2, large.size(), 6 + 32 + small.size());
  ico.insert(ico.end(), small.begin(), small.end());
  ico.insert(ico.end(), large.begin(), large.end());

  auto icon = decode_icon(ico);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 2);
  EXPECT_EQ(icon->height, 2);
  ASSERT_EQ(icon->rgba.size(), 16u);
  EXPECT_EQ(icon->rgba[0], 0xff);  // red, in RGBA order
  EXPECT_EQ(icon->rgba[2], 0x00);
  EXPECT_EQ(icon->rgba[3], 0xff);
}

}  // namespace
}  // namespace velmora
