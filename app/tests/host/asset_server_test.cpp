#include "platform/webview/asset_server.hpp"

#include <gtest/gtest.h>

#include <string>

#include "test_table.hpp"

namespace velmora::host {
namespace {

using testing::TestTable;

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "cover";
const std::string kJpeg = std::string("\xff\xd8\xff\xe0", 4) + "banner";

// Keys in sorted order, as the build step writes them.
TestTable front_end() {
  TestTable fixture;
  fixture.add("/about.html", "about")
      .add("/app.ico", std::string("\0\0\1\0", 4))
      .add("/bridge.js", "bridge")
      .add("/caf\xc3\xa9.txt", "cafe")
      .add("/covers/banner-brunvik-live.jpg", kJpeg)
      .add("/covers/kestrom-prompt.txt", "prompt")
      .add("/covers/zerlin.png", kPng)
      .add("/data.bin", "data")
      .add("/docs/index.html", "docs")
      .add("/index.html", "<!DOCTYPE html>\r\n")
      .add("/logo.txt", kPng)
      .add("/renderer.js", "renderer")
      .add("/style.css", "body{}")
      .add("/\xef\xbf\xbd.txt", "replacement")
      .add_stream("/zz-broken.js", {0xff, 0x00, 0xff});
  return fixture;
}

struct Case {
  const char* uri;
  const char* key;
  const char* type;
};

class ServeAsset : public ::testing::TestWithParam<Case> {};

TEST_P(ServeAsset, FindsTheAssetAndItsType) {
  TestTable fixture = front_end();
  const Case& c = GetParam();
  auto served = serve_asset(fixture.table(), c.uri);
  ASSERT_TRUE(served) << c.uri;
  EXPECT_EQ(served->key, c.key) << c.uri;
  EXPECT_EQ(served->content_type, c.type) << c.uri;
  auto bytes = fixture.table().get(c.key);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(served->bytes, *bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ServeAsset,
    ::testing::Values(
        // the start page
        Case{"velmora://app/", "/index.html", "text/html"},
        Case{"velmora://app", "/index.html", "text/html"}, Case{"", "/index.html", "text/html"},
        Case{"/", "/index.html", "text/html"},
        Case{"velmora://app/index.html", "/index.html", "text/html"},
        Case{"velmora://app/?page=1#top", "/index.html", "text/html"},
        // query and fragment are not part of the key
        Case{"velmora://app/style.css?v=2", "/style.css", "text/css"},
        Case{"velmora://app/style.css#section", "/style.css", "text/css"},
        Case{"velmora://app/style.css?v=2#section", "/style.css", "text/css"},
        // types by extension
        Case{"velmora://app/bridge.js", "/bridge.js", "text/javascript"},
        Case{"velmora://app/app.ico", "/app.ico", "image/vnd.microsoft.icon"},
        Case{"velmora://app/covers/kestrom-prompt.txt", "/covers/kestrom-prompt.txt", "text/plain"},
        Case{"velmora://app/data.bin", "/data.bin", "application/octet-stream"},
        // types by content for PNG and JPEG
        Case{"velmora://app/covers/zerlin.png", "/covers/zerlin.png", "image/png"},
        Case{"velmora://app/covers/banner-brunvik-live.jpg", "/covers/banner-brunvik-live.jpg",
             "image/jpeg"},
        Case{"velmora://app/logo.txt", "/logo.txt", "image/png"},
        // a missing cover and a wrong letter case fall back to the start page,
        // with the type of what was asked for
        Case{"velmora://app/covers/ombrith.png", "/index.html", "image/png"},
        Case{"velmora://app/Covers/zerlin.png", "/index.html", "image/png"},
        Case{"velmora://app/covers/Zerlin.png", "/index.html", "image/png"},
        Case{"velmora://app/missing.txt", "/index.html", "text/plain"},
        Case{"velmora://app/missing.CSS", "/index.html", "text/css"},
        // an address without a known extension takes the answering file's type
        Case{"velmora://app/library", "/index.html", "text/html"},
        Case{"velmora://app/missing.bin", "/index.html", "text/html"},
        // percent-escapes are decoded before the look-up, as UTF-8
        Case{"velmora://app/covers%2Fzerlin.png", "/covers/zerlin.png", "image/png"},
        Case{"velmora://app/covers%2fzerlin.png", "/covers/zerlin.png", "image/png"},
        Case{"velmora://app/caf%C3%A9.txt", "/caf\xc3\xa9.txt", "text/plain"},
        Case{"velmora://app/%FF.txt", "/\xef\xbf\xbd.txt", "text/plain"},
        // one trailing "/" is dropped
        Case{"velmora://app/style.css/", "/style.css", "text/css"},
        // the ".html" and "/index.html" tries
        Case{"velmora://app/about", "/about.html", "text/html"},
        Case{"velmora://app/docs", "/docs/index.html", "text/html"},
        Case{"velmora://app/docs/", "/docs/index.html", "text/html"},
        // empty and "." components do not change the key
        Case{"velmora://app/covers//zerlin.png", "/covers/zerlin.png", "image/png"},
        Case{"velmora://app/./style.css", "/style.css", "text/css"},
        // a row whose stream does not decode counts as absent
        Case{"velmora://app/zz-broken.js", "/index.html", "text/javascript"}));

TEST(ServeAssetWithoutStartPage, FailsWhenNothingMatches) {
  TestTable fixture;
  fixture.add("/style.css", "body{}");
  EXPECT_FALSE(serve_asset(fixture.table(), "velmora://app/missing.png"));
  EXPECT_FALSE(serve_asset(fixture.table(), "velmora://app/"));
  EXPECT_TRUE(serve_asset(fixture.table(), "velmora://app/style.css"));
}

TEST(RequestPath, KeepsOnlyThePath) {
  EXPECT_EQ(request_path("velmora://app/a/b.png?x=1#y"), "/a/b.png");
  EXPECT_EQ(request_path("velmora://app?x"), "");
  EXPECT_EQ(request_path("velmora://app"), "");
  EXPECT_EQ(request_path("/a#b"), "/a");
}

TEST(PercentDecode, DecodesEscapesAndRepairsInvalidUtf8) {
  EXPECT_EQ(percent_decode("a%20b"), "a b");
  EXPECT_EQ(percent_decode("%e2%82%ac"), "\xe2\x82\xac");
  EXPECT_EQ(percent_decode("%C3"), "\xef\xbf\xbd");
  EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
  EXPECT_EQ(percent_decode("100%"), "100%");
}

}  // namespace
}  // namespace velmora::host
