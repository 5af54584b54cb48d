// The build step itself, run on a small folder of its own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/temporary_folder.hpp"

namespace {

namespace fs = std::filesystem;

// Creates the folders on the way to the file, so a test can name a nested path directly. The
// temporary stream closes at the end of the statement, so the text is on disk before the tool
// runs.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Passes the source folder, the C++ output and the binary output, in that order. Each is quoted
// for the shell, so a path with spaces stays one argument. The result is 0 when the tool
// succeeded.
int run_tool(const velmora::testing::TemporaryFolder& dir) {
  std::string command = std::string("'") + VELMORA_EMBED_ASSETS_TOOL + "' '" +
                        (dir.path() / "src").string() + "' '" + (dir.path() / "out.cpp").string() +
                        "' '" + (dir.path() / "out.bin").string() + "'";
  return std::system(command.c_str());
}

TEST(EmbedAssetsTool, HashesScriptsWithLineEndsMadeLfRendererFirst) {
  velmora::testing::TemporaryFolder dir;
  // SHA-256 of "a\nb\n" and of "x\n", in base64
  write(dir.path() / "src/bridge.js", "x\r\n");
  // One line ends in CR LF and the other in LF; both must be hashed as LF, giving "a\nb\n".
  write(dir.path() / "src/renderer.js", "a\r\nb\n");
  write(dir.path() / "src/covers/a b.png", "png");
  ASSERT_EQ(run_tool(dir), 0);
  std::string cpp = read(dir.path() / "out.cpp");
  auto renderer = cpp.find("'sha256-kRFp3arxRq/1OfWMJsSJrzuJLf8P4oPBwmTGWuWqWaI='");
  auto bridge = cpp.find("'sha256-c8s4WKaHqElMozIwUwFigvPa051Cz2LKTnndoqrH2aw='");
  EXPECT_NE(renderer, std::string::npos) << cpp;
  EXPECT_NE(bridge, std::string::npos) << cpp;
  // The hashes put the renderer first although "bridge.js" sorts before it, whereas the rows
  // checked below follow the order of their keys.
  EXPECT_LT(renderer, bridge);
  EXPECT_NE(cpp.find("\"/covers/a b.png\""), std::string::npos);
  EXPECT_LT(cpp.find("\"/bridge.js\""), cpp.find("\"/covers/a b.png\""));
  EXPECT_LT(cpp.find("\"/covers/a b.png\""), cpp.find("\"/renderer.js\""));
}

TEST(EmbedAssetsTool, LeavesOutTheHashOfAMissingScript) {
  velmora::testing::TemporaryFolder dir;
  write(dir.path() / "src/bridge.js", "x\r\n");
  write(dir.path() / "src/index.html", "<p>");
  ASSERT_EQ(run_tool(dir), 0);
  std::string cpp = read(dir.path() / "out.cpp");
  EXPECT_NE(cpp.find("'sha256-c8s4WKaHqElMozIwUwFigvPa051Cz2LKTnndoqrH2aw='"), std::string::npos);
  // With only the bridge present, the span over the hashes must have length 1, not a fixed 2.
  EXPECT_NE(cpp.find("std::span<const CspHash>(kScriptHashes, 1)"), std::string::npos) << cpp;
}

}  // namespace
